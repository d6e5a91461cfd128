#include "ledger/ledgertable.h"

#include "invoicelist/invoicecsv.h"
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
    QString csv = csvRow(header());
    for (const LedgerRecord &record : records) {
        const InvoiceFacts &facts = record.facts;
        csv += csvRow({csvText(facts.type), csvText(facts.code), csvText(facts.number), facts.issueDate,
                       csvText(facts.seller), csvText(facts.buyer), plain(facts.amount), plain(facts.tax),
                       plain(facts.total), csvText(record.fileName), recordedText(record), csvText(record.output)});
    }
    return QByteArrayLiteral("\xef\xbb\xbf") + csv.toUtf8();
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
