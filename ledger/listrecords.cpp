/*
 * Turns the entries of an invoice list into ledger records when sheets are output, and marks the
 * entries such records stand for, both by way of the keys ledgerKeys derives from an entry.
 */
#include "ledger/listrecords.h"

#include "invoicelist/invoicelist.h"

#include <QFileInfo>
#include <QHash>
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
        // Sharing any one key makes two entries the same invoice: after one with keys {A, S}, an
        // entry with {B, S} is skipped, and B is not remembered.
        if (keys.isEmpty() || std::any_of(keys.cbegin(), keys.cend(), [&recorded](const QString &key) { return recorded.contains(key); }))
            continue;
        for (const QString &key : std::as_const(keys))
            recorded.insert(key);
        // Taken off the front, so that keys holds just the others when the record is built.
        const QString key = keys.takeFirst();
        records.append({key, keys, entry.facts, entry.contentHash, QFileInfo(entry.path).fileName(), when.toUTC(), output});
    }
    return records;
}

void markHandedIn(InvoiceList &invoices, const QList<LedgerRecord> &records)
{
    QHash<QString, QString> textOfKey;
    for (const LedgerRecord &record : records) {
        const QString text = handedInText(record);
        textOfKey.insert(record.key, text);
        for (const QString &key : record.otherKeys)
            textOfKey.insert(key, text);
    }
    QList<qsizetype> rows;
    QStringList texts;
    for (qsizetype row = 0; row < invoices.count(); ++row) {
        const InvoiceEntry &entry = invoices.at(row);
        // The first key found decides the text; stopping there adds a row at most once and keeps
        // rows and texts in step.
        for (const QString &key : ledgerKeys(entry.facts, entry.readFacts, entry.contentHash)) {
            if (const auto text = textOfKey.constFind(key); text != textOfKey.cend()) {
                rows.append(row);
                texts.append(*text);
                break;
            }
        }
    }
    invoices.setHandedIn(rows, texts);
}
