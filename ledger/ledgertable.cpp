#include "ledger/ledgertable.h"

#include "workbook/workbooktable.h"

namespace {

QStringList header()
{
    return {QStringLiteral("发票类型"), QStringLiteral("发票代码"), QStringLiteral("发票号码"), QStringLiteral("开票日期"),
            QStringLiteral("销售方"),   QStringLiteral("购买方"),   QStringLiteral("金额"),     QStringLiteral("税额"),
            QStringLiteral("价税合计"), QStringLiteral("文件名"),   QStringLiteral("导出时间"), QStringLiteral("导出到")};
}

QString recordedText(const LedgerRecord &record)
{
    return record.recordedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString csvField(QString field)
{
    // Text a spreadsheet would take for a formula stays text.
    if (!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front()))
        field.prepend(QLatin1Char('\''));
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n'))
        || field.contains(QLatin1Char('\r')))
        field = QLatin1Char('"') + field.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return field;
}

QString plain(const std::optional<qint64> &fen)
{
    return fen ? plainAmount(*fen) : QString();
}

WorkbookCell text(const QString &value)
{
    return value.isEmpty() ? WorkbookCell{} : WorkbookCell{WorkbookCell::Text, value, 0, {}};
}

WorkbookCell money(const std::optional<qint64> &fen)
{
    return fen ? WorkbookCell{WorkbookCell::Money, formatAmount(*fen), *fen / 100.0, {}} : WorkbookCell{};
}

} // namespace

QByteArray ledgerCsv(const QList<LedgerRecord> &records)
{
    QStringList lines{header().join(QLatin1Char(','))};
    for (const LedgerRecord &record : records) {
        const InvoiceFacts &facts = record.facts;
        QStringList fields{facts.type, facts.code, facts.number, facts.issueDate, facts.seller, facts.buyer,
                           plain(facts.amount), plain(facts.tax), plain(facts.total), record.fileName,
                           recordedText(record), record.output};
        for (QString &field : fields)
            field = csvField(field);
        lines.append(fields.join(QLatin1Char(',')));
    }
    return QByteArrayLiteral("\xef\xbb\xbf") + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

WorkbookTable ledgerWorkbookTable(const QList<LedgerRecord> &records)
{
    WorkbookTable table;
    table.sheetName = QStringLiteral("台账");
    table.header = header();
    for (const LedgerRecord &record : records) {
        const InvoiceFacts &facts = record.facts;
        const QDate day = QDate::fromString(facts.issueDate, Qt::ISODate);
        table.rows.append({text(facts.type), text(facts.code), text(facts.number),
                           day.isValid() ? WorkbookCell{WorkbookCell::Date, facts.issueDate, 0, day} : text(facts.issueDate),
                           text(facts.seller), text(facts.buyer), money(facts.amount), money(facts.tax),
                           money(facts.total), text(record.fileName), text(recordedText(record)), text(record.output)});
    }
    return table;
}
