#pragma once

#include "keptpage/invoiceimage.h"
#include "paper/pagemargins.h"
#include "sheets/sheetplan.h"

#include <QList>
#include <QString>

#include <memory>

class InvoiceList;
class PasteSheets;
class SummarySheet;
class QWidget;

// The ways the sheets and the list leave the program, each through its dialog, with
// progress and a way to cancel where it takes a while, and a box for what went wrong.
// Each returns where the sheets or the list went (the file written, the printer the job
// was handed to), for the window to say; empty where nothing went.

// How the sheets are laid out: invoices to a sheet, the white border around each, and
// the summary put in front of them, where the user asked for one.
struct SheetChoices
{
    int invoicesPerSheet = 2;
    double marginMillimetres = PageMargins::defaultMillimetres;
    std::shared_ptr<const SummarySheet> summary{};
    // Paste sheets rather than cut ones, where given.
    std::shared_ptr<const PasteSheets> paste{};
    // The sheets the invoices (given in its order) go on; where it does not hold them
    // all, all go on sheets of invoicesPerSheet.
    SheetPlan plan{};

    SheetPlan planFor(const QList<InvoiceImage> &invoices) const
    {
        return plan.invoiceCount() == invoices.size() && !invoices.isEmpty() ? plan
                                                                             : SheetPlan(invoices.size(), invoicesPerSheet);
    }
};

// Asks where to save the sheets of invoices and writes them there off the window's thread;
// originals, the files the invoices came from, are never written over.
QString savePdfWithDialog(QWidget *window, const QList<InvoiceImage> &invoices, const SheetChoices &choices,
                          const QStringList &originals);

// Shows the print dialog for the sheets of invoices and prints them off the window's thread.
QString printWithDialog(QWidget *window, const QList<InvoiceImage> &invoices, const SheetChoices &choices);

// Asks where to save the list of invoices and writes it there, never over one of them.
QString saveListWithDialog(QWidget *window, const InvoiceList &invoices);
