/*
 * Keeps a checkbox and a count list in step with the sheet options: both start from the stored
 * arrangement, and later changes are written straight back.
 */
#include "ui/kindchoice.h"

#include "handin/sheetoptions.h"
#include "sheets/sheetlayout.h"

#include <QCheckBox>
#include <QComboBox>

KindChoice::KindChoice(SheetOptions &options, QObject *parent)
    : QObject(parent)
    , checkBox(new QCheckBox(QStringLiteral("按票种分页")))
    , ticketCount(new QComboBox)
{
    checkBox->setObjectName(QStringLiteral("byKindBox"));
    checkBox->setStyleSheet(QStringLiteral("font-size: 16px; color: black;"));
    checkBox->setToolTip(QStringLiteral("发票按每页张数排版；火车票、机票行程单、出租车票等票据另起一页"));
    checkBox->setChecked(options.arrangement().byKind);

    ticketCount->setObjectName(QStringLiteral("ticketsPerSheetBox"));
    ticketCount->setToolTip(QStringLiteral("票据每页几张"));
    for (const int count : SheetLayout::choices())
        ticketCount->addItem(QStringLiteral("票据每页%1张").arg(count), count);
    // findData gives -1 for a stored count that is not among the choices; max turns that into 0,
    // the first entry.
    ticketCount->setCurrentIndex(std::max(0, ticketCount->findData(options.arrangement().ticketsPerSheet)));
    ticketCount->setEnabled(checkBox->isChecked());

    // Connected only after the initial values are set, so filling the controls writes nothing
    // back. The lambdas hold options by reference, so it must outlive this object.
    connect(checkBox, &QCheckBox::toggled, this, [this, &options](bool chosen) {
        options.setByKind(chosen);
        ticketCount->setEnabled(chosen);
    });
    connect(ticketCount, &QComboBox::currentIndexChanged, this, [this, &options] {
        options.setTicketsPerSheet(ticketsPerSheet());
    });
}

int KindChoice::ticketsPerSheet() const
{
    // Reads the number stored with the entry, not its label; with no entry selected this gives 0.
    return ticketCount->currentData().toInt();
}
