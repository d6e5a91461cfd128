#include "ledger/ledgerrecord.h"

#include <QDataStream>

QString ledgerKey(const InvoiceFacts &facts, const QByteArray &contentHash)
{
    if (!facts.number.isEmpty())
        return QStringLiteral("no:") + facts.code + QLatin1Char('/') + facts.number;
    return contentHash.isEmpty() ? QString() : QStringLiteral("sha:") + QString::fromLatin1(contentHash.toHex());
}

QString handedInText(const LedgerRecord &record)
{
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
    return plainFactText(text).left(longest);
}
