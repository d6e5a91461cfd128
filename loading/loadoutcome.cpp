/*
 * Words a batch's repeats and handed-in invoices for the user, reading them by row number, so it
 * has to run before rows are taken out of the list.
 */
#include "loading/loadoutcome.h"

#include <QFileInfo>

QStringList LoadOutcome::heldBackLines(const InvoiceList &invoices) const
{
    QStringList lines;
    if (!repeats.isEmpty())
        lines.append(QStringLiteral("以下发票已在列表中："));
    for (const Repeat &repeat : repeats) {
        // Rows count from 0, the text from 1: a repeatedRow of 4 reads as row 5.
        lines.append(QStringLiteral("%1 与第 %2 行 %3 重复")
                             .arg(QFileInfo(repeat.entry.path).fileName())
                             .arg(repeat.repeatedRow + 1)
                             .arg(QFileInfo(invoices.at(repeat.repeatedRow).path).fileName()));
    }
    if (!handedIn.isEmpty())
        lines.append(QStringLiteral("以下发票已经交过（台账中有记录）："));
    for (const qsizetype row : handedIn)
        lines.append(QStringLiteral("%1 %2").arg(QFileInfo(invoices.at(row).path).fileName(), invoices.at(row).handedIn));
    return lines;
}
