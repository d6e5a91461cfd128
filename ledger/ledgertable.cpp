/*
 * Turns ledger records into two saved forms, CSV bytes and a workbook table, under one shared
 * header. Both builders walk the records in the given order and write one row of twelve cells for
 * each, so a column added, removed or moved in the header has to change in both rows too.
 */
#include "ledger/ledgertable.h"

#include "invoicelist/invoicecsv.h"
#include "invoicelist/invoiceworkbook.h"
#include "workbook/workbooktable.h"

namespace {

QStringList header()
{
    return {QStringLiteral("发票类型"), QStringLiteral("发票代码"), QStringLiteral("发票号码"), QStringLiteral("开票日期"),
            QStringLiteral("销售方"),   QStringLiteral("购买方"),   QStringLiteral("金额"),     QStringLiteral("税额"),
            QStringLiteral("价税合计"), QStringLiteral("文件名"),   QStringLiteral("导出时间"), QStringLiteral("导出到")};
}

// Converts to local time because handedInRecords stamps its records in UTC; the seconds are
// dropped.
QString recordedText(const LedgerRecord &record)
{
    return record.recordedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// An amount that was not read gives an empty cell, which keeps it apart from a real zero.
QString plain(const std::optional<qint64> &fen)
{
    return fen ? plainAmount(*fen) : QString();
}

} // namespace

QByteArray ledgerCsv(const QList<LedgerRecord> &records)
{
    QString csv = csvRow(header());
    for (const LedgerRecord &record : records) {
        const InvoiceFacts &facts = record.facts;
        csv += csvRow({csvText(facts.type), csvText(facts.code), csvText(facts.number), csvText(facts.issueDate),
                       csvText(facts.seller), csvText(facts.buyer), plain(facts.amount), plain(facts.tax),
                       plain(facts.total), csvText(record.fileName), recordedText(record), csvText(record.output)});
    }
    // The mark has to be the very first bytes, ahead of the header: spreadsheet programs may
    // otherwise take the Chinese text for another encoding.
    return QByteArrayLiteral("\xef\xbb\xbf") + csv.toUtf8();
}

WorkbookTable ledgerWorkbookTable(const QList<LedgerRecord> &records)
{
    WorkbookTable table;
    table.sheetName = QStringLiteral("台账");
    table.header = header();
    for (const LedgerRecord &record : records) {
        const InvoiceFacts &facts = record.facts;
        table.rows.append({textCell(facts.type), textCell(facts.code), textCell(facts.number), dateCell(facts.issueDate),
                           textCell(facts.seller), textCell(facts.buyer), moneyCell(facts.amount), moneyCell(facts.tax),
                           moneyCell(facts.total), textCell(record.fileName), textCell(recordedText(record)),
                           textCell(record.output)});
    }
    return table;
}
