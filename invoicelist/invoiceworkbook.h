#pragma once

#include <QByteArray>
#include <QString>

class InvoiceList;

// The list to hand in as an Excel workbook, written with libxlsxwriter: one sheet
// "发票清单" with the CSV's columns and rows, amounts as numbers with a ¥ format, dates as
// dates, codes and numbers as text (their leading zeros kept), a bold 合计 row whose sums
// are SUM formulas with their values stored (for viewers that do not calculate), the
// header frozen and each column as wide as what it holds. Text is written as text cells,
// which a spreadsheet never takes for a formula. Empty when it could not be made.
QByteArray invoiceListWorkbook(const InvoiceList &invoices);

// Writes the workbook to path, as safely as the PDF; false when it could not be written.
bool writeInvoiceListWorkbook(const QString &path, const InvoiceList &invoices);
