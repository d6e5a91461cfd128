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
        sums.amount = addedAmount(sums.amount, facts.amount.value_or(0));
        sums.tax = addedAmount(sums.tax, facts.tax.value_or(0));
    }
    return sums;
}
