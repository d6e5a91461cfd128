/*
 * Makes the ledger records for an output of the list, in list order, and the texts naming where it
 * went. An entry without keys gets no record.
 */
#include "ledger/listrecords.h"

#include "invoicelist/invoicelist.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

QString savedOutput(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString printedOutput(const QString &printer)
{
    return QStringLiteral("打印：") + printer;
}

QList<LedgerRecord> handedInRecords(const InvoiceList &invoices, const QString &output, const QDateTime &when)
{
    QList<LedgerRecord> records;
    QSet<QString> recorded;
    for (const InvoiceEntry &entry : invoices.entries()) {
        QStringList keys = ledgerKeys(entry.facts, entry.readFacts, entry.contentHash);
        // One shared key is enough: after an entry with keys A and B, one with B and C is skipped,
        // and C is not remembered.
        if (keys.isEmpty() || std::any_of(keys.cbegin(), keys.cend(), [&recorded](const QString &key) { return recorded.contains(key); }))
            continue;
        for (const QString &key : std::as_const(keys))
            recorded.insert(key);
        // Taken only after the loop has stored every key, since takeFirst shortens the list.
        const QString key = keys.takeFirst();
        records.append({key, keys, entry.facts, entry.contentHash, QFileInfo(entry.path).fileName(), when.toUTC(), output});
    }
    return records;
}
