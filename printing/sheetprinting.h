#pragma once

#include "handin/outputresult.h"
#include "keptpage/invoiceimage.h"
#include "sheets/sheetpages.h"

#include <QList>
#include <QString>

#include <memory>

class HandIn;
class QPrinter;

enum class PrintResult {
    Printed,           // handed to the print system
    Cancelled,         // nothing was handed on
    CannotOpenPrinter,
    JobFailed,         // a page could not be started, or the print system refused the job
    UnreadableInvoice, // an invoice's kept image did not decode
};

// Prints the sheets of invoices, after the summary where there is one, on a printer set
// up by the print dialog: one sheet a page, A4 portrait, at the printer's resolution, the
// pages of its page range only.
// Where the print system takes whole files (CUPS), the job is first written to a
// temporary file of its own and handed on complete, so that a cancelled job prints
// nothing and a refused one is told.
class SheetsPrintJob
{
public:
    // On the GUI thread, once the dialog is closed.
    SheetsPrintJob(QPrinter &printer, const QList<InvoiceImage> &invoices, const SheetPlan &plan,
                   std::shared_ptr<const SummarySheet> summary = {}, std::shared_ptr<const PasteSheets> paste = {});

    // On any thread.
    PrintResult run();

    // From any thread, while run() goes on.
    void cancel() { pages.cancel(); }
    int pagesDone() const { return pages.pagesDone(); }
    // The pages to print.
    int pageCount() const { return int(printedPages.size()); }

    // After UnreadableInvoice: the file whose image did not decode.
    QString unreadableInvoice() const { return pages.unreadableInvoice(); }
    // Its number in the list, counted from 1.
    qsizetype unreadableListNumber() const { return listRows.value(pages.unreadableIndex(), pages.unreadableIndex()) + 1; }
    // After JobFailed: what the print system said, if anything, in words for the user.
    QString failure() const { return failureText; }
    // The size of the file handed to the print system, where it takes whole files.
    qint64 handedOnBytes() const { return spooledBytes; }

private:
    PrintResult paintOn(QPrinter &device);
    PrintResult spoolAndSubmit();

    QPrinter &printer;
    SheetPages pages;
    QList<int> printedPages;
    QList<qsizetype> listRows; // of each invoice painted, where the job prints a list's

    friend std::unique_ptr<SheetsPrintJob> printJobOf(QPrinter &printer, const HandIn &handIn);
    QString failureText;
    qint64 spooledBytes = 0;
};

// The job that prints a hand-in's sheets on printer, once it is set up for them.
std::unique_ptr<SheetsPrintJob> printJobOf(QPrinter &printer, const HandIn &handIn);
// How a print job on printer ended, in the words either face tells it.
OutputResult printOutcome(PrintResult result, const QString &printer, const SheetsPrintJob &job);

// Sets printer up for the sheets, before the print dialog and again after it, whatever it
// offered: A4 portrait, the white border given, the job named 发票.
void prepareSheetPrinter(QPrinter &printer, double marginMillimetres);

// Removes the spool files that a program killed while printing left in the temporary folder.
void removeAbandonedPrintSpools();
