#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class InvoiceList;
struct InvoiceFacts;

// The list to hand in: one row per invoice in sheet order (序号, 文件名, 发票类型, 发票代码,
// 发票号码, 开票日期, 销售方, 购买方, 金额, 税额, 价税合计, 备注), then a row 合计 with the
// sums (invoicelist/invoicesums.h). A repeat is marked "重复" in 备注, an invoice made
// out to another buyer "抬头不符". UTF-8 with a
// byte-order mark, so that spreadsheet programs read it as such.
QByteArray invoiceListCsv(const InvoiceList &invoices);
// The names of the list's columns.
QStringList invoiceListHeader();
// What a row's 备注 says: 重复 for a repeat of an earlier row (which the sums leave out),
// else "抬头不符：" and why where it is made out to another buyer (see buyerMismatch), what
// to check of how its picture was read (see readingRemark), then what the invoice prints
// beyond its fields (see InvoiceFacts::details).
QString invoiceRemark(const InvoiceFacts &facts, bool repeat, const QString &buyerMismatch = {},
                      const QString &reading = {});
QString repeatRemark();

// Text from a file, as a CSV keeps it: what a spreadsheet would take for a formula
// ("=HYPERLINK(…)") stays text.
QString csvText(const QString &field);
// One line of a CSV file: the fields quoted where they must be, and the line's end.
QString csvRow(const QStringList &fields);

// Writes the list to path, as safely as the PDF; false when it could not be written.
bool writeInvoiceListCsv(const QString &path, const InvoiceList &invoices);
