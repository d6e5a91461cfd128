/*
 * Derives the keys that identify an invoice, streams records in and out, and words one for the
 * user. ledgerKey prefers the number to the content, and ledgerKeys puts the remaining keys after
 * it.
 */
#include "ledger/ledgerrecord.h"

#include <QDataStream>

namespace {

QString numberKey(const InvoiceFacts &facts)
{
    // An empty code keeps its slash: number 123 alone gives "no:/123".
    return facts.number.isEmpty() ? QString() : QStringLiteral("no:") + facts.code + QLatin1Char('/') + facts.number;
}

QString contentKey(const QByteArray &contentHash)
{
    // LedgerStore's step to version 2 builds this same key in SQL from the stored hex, so prefix
    // and lower case must match there.
    return contentHash.isEmpty() ? QString() : QStringLiteral("sha:") + QString::fromLatin1(contentHash.toHex());
}

} // namespace

QString ledgerKey(const InvoiceFacts &facts, const QByteArray &contentHash)
{
    const QString number = numberKey(facts);
    return number.isEmpty() ? contentKey(contentHash) : number;
}

QStringList ledgerKeys(const InvoiceFacts &facts, const InvoiceFacts &read, const QByteArray &contentHash)
{
    QStringList keys;
    // Where no number is known, the first and last are the same "sha:" key, kept once.
    for (const QString &key : {ledgerKey(facts, contentHash), numberKey(read), contentKey(contentHash)}) {
        if (!key.isEmpty() && !keys.contains(key))
            keys.append(key);
    }
    return keys;
}

QString handedInText(const LedgerRecord &record)
{
    // Stored in UTC, told in local time: 17:00 UTC on 3 November is 4 November at UTC+8.
    const QString day = record.recordedAt.toLocalTime().date().toString(Qt::ISODate);
    // Printed: the output names the printer after "打印：".
    if (record.output.startsWith(QStringLiteral("打印：")))
        return QStringLiteral("已于 %1 %2").arg(day, record.output);
    return QStringLiteral("已于 %1 导出：%2").arg(day, record.output);
}

QDataStream &operator<<(QDataStream &out, const LedgerRecord &record)
{
    return out << record.key << record.facts << record.contentHash << record.fileName << record.recordedAt << record.output;
}

QDataStream &operator>>(QDataStream &in, LedgerRecord &record)
{
    in >> record.key >> record.facts >> record.contentHash >> record.fileName >> record.recordedAt >> record.output;
    record.fileName = ledgerText(record.fileName);
    record.output = ledgerText(record.output);
    return in;
}

QString ledgerText(const QString &text)
{
    constexpr qsizetype longest = 1000; // far above a file's name
    // Cut after cleaning, so the limit holds for the text returned.
    return plainFactText(text).left(longest);
}
