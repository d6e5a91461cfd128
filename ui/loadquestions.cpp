/*
 * Shows the user what came of loading a batch, in boxes that block until answered.
 * windowDecision() ties the two together: the report always comes first, and the question follows
 * only if the batch held invoices back.
 */
#include "ui/loadquestions.h"

#include "loading/loadoutcome.h"
#include "loading/loadreport.h"

#include <QMessageBox>
#include <QPushButton>

void showLoadReport(QWidget *window, const LoadReport &report)
{
    if (report.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, report.title(), report.text(), QMessageBox::Ok, window);
    box.setTextFormat(Qt::PlainText); // it names files
    box.setInformativeText(report.informativeText());
    box.setDetailedText(report.detailedText());
    box.exec();
}

bool askToAddHeldBack(QWidget *window, const LoadOutcome &outcome, const InvoiceList &invoices)
{
    const BoxLines shown = fitToBox(outcome.heldBackLines(invoices));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("重复的发票"), shown.text, QMessageBox::NoButton, window);
    box.setTextFormat(Qt::PlainText); // it names files
    box.setDetailedText(shown.details);
    QPushButton *skip = box.addButton(QStringLiteral("跳过重复"), QMessageBox::RejectRole);
    QPushButton *add = box.addButton(QStringLiteral("仍然添加"), QMessageBox::AcceptRole);
    // Enter and Esc both lead to skipping, so adding duplicates takes a deliberate choice.
    box.setDefaultButton(skip);
    box.setEscapeButton(skip);
    box.exec();
    // Closed any other way, the box skips them too.
    return box.clickedButton() == add;
}

// The function returned keeps the bare window pointer and a reference to invoices, so both must
// outlive it. It returns true only if the user chose to add.
InvoiceLoader::HeldBackDecision windowDecision(QWidget *window, const InvoiceList &invoices)
{
    return [window, &invoices](const LoadOutcome &outcome) {
        showLoadReport(window, outcome.report);
        return outcome.holdsBack() && askToAddHeldBack(window, outcome, invoices);
    };
}
