#include "ledger/listrecords.h"

#include "invoicelist/invoicelist.h"

#include <QFileInfo>
#include <QSet>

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
    QSet<QString> keys;
    for (const InvoiceEntry &entry : invoices.entries()) {
        const QString key = ledgerKey(entry.facts, entry.contentHash);
        if (key.isEmpty() || keys.contains(key))
            continue;
        keys.insert(key);
        records.append({key, entry.facts, entry.contentHash, QFileInfo(entry.path).fileName(), when.toUTC(), output});
    }
    return records;
}
