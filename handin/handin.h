#pragma once

#include "handin/handinoptions.h"
#include "handin/outputresult.h"
#include "sheets/sheetarrangement.h"

#include <QString>

#include <functional>
#include <memory>

class InvoiceList;
class Ledger;
class PasteSheets;
class SummarySheet;
class WorkRun;

// Whoever shows a long piece of work's progress, and lets it be cancelled: the window's
// progress dialog, or nothing on the command line.
using ShowProgress = std::function<void(WorkRun *run)>;

// The job a user comes for, the same from either face: the sheets a list and its options
// give, and the ways they leave the program. Printing them is printing/'s part.
class HandIn
{
public:
    HandIn(const InvoiceList &invoices, const HandInOptions &options);
    // The summary alone, before no sheet of invoices, as 打印汇总单 prints it.
    static HandIn summaryAlone(const InvoiceList &invoices, const HandInOptions &options);

    const InvoiceList &invoices() const { return list; }
    const HandInOptions &options() const { return chosen; }
    // The images in the sheets' order, the row of each, and the sheets they go on.
    const ArrangedSheets &sheets() const { return arranged; }
    std::shared_ptr<const SummarySheet> summary() const { return summarySheet; }
    std::shared_ptr<const PasteSheets> paste() const { return pasteSheets; }
    // Nothing to print or save: no invoice, and no summary.
    bool isEmpty() const { return arranged.images.isEmpty() && !summarySheet; }
    int pageCount() const;

    // Writes the sheets to a PDF at path, the work on a thread of its own while progress
    // is shown; the target is the new file or exactly what it was.
    OutputResult writePdf(const QString &path, const ShowProgress &show) const;

private:
    HandIn(const InvoiceList &invoices, const HandInOptions &options, bool withInvoices);

    const InvoiceList &list;
    HandInOptions chosen;
    ArrangedSheets arranged;
    std::shared_ptr<const SummarySheet> summarySheet;
    std::shared_ptr<const PasteSheets> pasteSheets;
};

// Writes the list to path as a workbook, or as CSV, with progress where it takes a while.
enum class ListFormat { Workbook, Csv };
OutputResult writeInvoiceList(const InvoiceList &invoices, const QString &path, ListFormat format, const ShowProgress &show);
// A workbook where the name ends in .xlsx, else CSV.
ListFormat listFormatOf(const QString &path);

// Records on the ledger that the list's invoices were handed in to output (savedOutput,
// printedOutput), and marks them so in the list; false where not even the ledger's
// outbox kept the records.
bool recordHandedIn(Ledger &ledger, InvoiceList &invoices, const QString &output);
