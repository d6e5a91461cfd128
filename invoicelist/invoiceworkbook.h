#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

class InvoiceList;
struct WorkbookCell;
struct WorkbookTable;

// The list to hand in as an Excel workbook, written with libxlsxwriter by the workbook
// writer helper: one sheet "发票清单" with the CSV's columns and rows, amounts as numbers
// with a ¥ format, dates as dates, codes and numbers as text (their leading zeros kept), a
// bold 合计 row whose sums are SUM formulas with their values stored (for viewers that do
// not calculate), the header frozen and each column as wide as what it holds. Text is
// written as text cells, which a spreadsheet never takes for a formula.
//
// The list is read when the run is made, on the caller's thread; the writer then works in
// run(), which may be called on another thread. It ends with the program that started it,
// is ended when stopped, and is ended when it takes longer than timeout.
class WorkbookRun
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{60'000};

    explicit WorkbookRun(const InvoiceList &invoices, std::chrono::milliseconds timeout = defaultTimeout);
    // The same with another writer program, as tests give it.
    WorkbookRun(const InvoiceList &invoices, const QString &writerProgram, std::chrono::milliseconds timeout);
    // Any other table, as the ledger's.
    explicit WorkbookRun(const WorkbookTable &table, std::chrono::milliseconds timeout = defaultTimeout);

    // The workbook's bytes; empty when it could not be made, was stopped or took too long.
    QByteArray run();
    // From any thread: run() ends soon after, with nothing.
    void stop() { stopped = true; }

private:
    const QByteArray table;
    const QString writerProgram;
    const std::chrono::milliseconds timeout;
    std::atomic_bool stopped = false;
};

// A workbook's cells as the lists write them: text (none for empty text), an amount in
// fen as yuan with a ¥ format (none where unknown), a yyyy-MM-dd date (text where it is none).
WorkbookCell textCell(const QString &value);
WorkbookCell moneyCell(const std::optional<qint64> &fen);
WorkbookCell dateCell(const QString &value);

// The workbook made at once; empty when it could not be made.
QByteArray invoiceListWorkbook(const InvoiceList &invoices);

// Writes the workbook to path, as safely as the PDF; false when it could not be written.
bool writeInvoiceListWorkbook(const QString &path, const InvoiceList &invoices);
// The same for a workbook already made.
bool saveInvoiceListWorkbook(const QString &path, const QByteArray &workbook);
