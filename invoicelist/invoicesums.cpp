/*
 * Adds up a list of invoices so that repeats count once. repeatsOfEarlier marks each entry that an
 * earlier one already covers, sumsOf skips those and sorts the others by how much of their figures
 * is known, and partsRemark words what the partial sums leave out.
 */
#include "invoicelist/invoicesums.h"

#include "invoicelist/invoicelist.h"

#include <QSet>

QList<bool> repeatsOfEarlier(const QList<InvoiceEntry> &entries)
{
    QList<bool> repeats;
    repeats.reserve(entries.size());
    QSet<QString> identities;
    QSet<QByteArray> contents;
    for (const InvoiceEntry &entry : entries) {
        const QString identity = entry.facts.identity();
        const bool sameNumber = !identity.isEmpty() && identities.contains(identity);
        const bool sameContent = !entry.contentHash.isEmpty() && contents.contains(entry.contentHash);
        repeats.append(sameNumber || sameContent);
        // Repeats leave their keys too. If B shares A's number and C shares only B's content, C is
        // still marked.
        if (!identity.isEmpty())
            identities.insert(identity);
        if (!entry.contentHash.isEmpty())
            contents.insert(entry.contentHash);
    }
    return repeats;
}

InvoiceSums sumsOf(const QList<InvoiceEntry> &entries)
{
    InvoiceSums sums;
    const QList<bool> repeats = repeatsOfEarlier(entries);
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (repeats.at(index))
            continue;
        const InvoiceFacts &facts = entries.at(index).facts;
        ++sums.invoices;
        if (!facts.total) {
            ++sums.unknownTotals;
            continue;
        }
        sums.total = addedAmount(sums.total, *facts.total);
        // Amount and tax are added only as a pair. With one invoice of total 100, amount 90 and
        // tax 10, and another of total 50 alone, the sums are 150, 90 and 10, with totalsOnly at
        // 1.
        if (!facts.amount || !facts.tax) {
            ++sums.totalsOnly;
            continue;
        }
        sums.amount = addedAmount(sums.amount, *facts.amount);
        sums.tax = addedAmount(sums.tax, *facts.tax);
    }
    return sums;
}

QString partsRemark(const InvoiceSums &sums)
{
    return sums.totalsOnly > 0 ? QStringLiteral("金额、税额不含 %1 张只识别出价税合计的发票").arg(sums.totalsOnly)
                               : QString();
}
