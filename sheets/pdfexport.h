#pragma once

#include "keptpage/invoiceimage.h"
#include "paper/pagemargins.h"
#include "sheets/sheetpages.h"

#include <QList>
#include <QPageLayout>
#include <QString>

class QPdfWriter;

enum class ExportResult {
    Written,
    CannotWrite,       // the target is not a regular file, or a write failed
    UnreadableInvoice, // an invoice's kept image did not decode
    Cancelled,
};

// Writes the sheets of invoices, one A4 portrait page each, after the summary's pages
// where there is one, to a PDF file. The file is
// written next to the target under a temporary name and replaces the target in one step
// only once every byte is written and checked, so the target is either the complete new
// file or exactly what it was before (see ReplacingFile for a folder that takes no new
// files).
class SheetsPdfExport
{
public:
    // On the GUI thread: reads the PDF printer's page, with marginMillimetres around it
    // (see PageMargins).
    SheetsPdfExport(const QString &path, const QList<InvoiceImage> &invoices, int invoicesPerSheet,
                    ImageDrawing drawing = ImageDrawing::OwnResolution,
                    double marginMillimetres = PageMargins::defaultMillimetres,
                    std::shared_ptr<const SummarySheet> summary = {});
    // The invoices on the sheets the plan gives them; paste sheets where paste is given.
    SheetsPdfExport(const QString &path, const QList<InvoiceImage> &invoices, const SheetPlan &plan,
                    ImageDrawing drawing = ImageDrawing::OwnResolution,
                    double marginMillimetres = PageMargins::defaultMillimetres,
                    std::shared_ptr<const SummarySheet> summary = {}, std::shared_ptr<const PasteSheets> paste = {});

    // Writes the file, on any thread. Each invoice is decoded just before its sheet
    // and released after it.
    ExportResult run();

    // From any thread, while run() goes on.
    void cancel() { pages.cancel(); }
    int pagesDone() const { return pages.pagesDone(); }
    int pageCount() const { return pages.pageCount(); }

    // After UnreadableInvoice: the file whose image did not decode.
    QString unreadableInvoice() const { return pages.unreadableInvoice(); }
    qsizetype unreadableIndex() const { return pages.unreadableIndex(); }

private:
    ExportResult writeSheets(QPdfWriter &writer);

    const QString path;
    SheetPages pages;
    QPageLayout pageLayout;
    // That of the PDF printer in high-resolution mode.
    static constexpr int resolution = 1200;
};

// Writes the whole export on the calling thread; true when the file was written.
bool writeSheetsPdf(const QString &path, const QList<InvoiceImage> &invoices, int invoicesPerSheet,
                    ImageDrawing drawing = ImageDrawing::OwnResolution);
