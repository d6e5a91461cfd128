#pragma once

#include "keptpage/invoiceimage.h"
#include "sheets/sheetpainter.h"
#include "sheets/sheetplan.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <atomic>
#include <memory>

class PasteSheets;
class QPagedPaintDevice;
class QPainter;
class SummarySheet;

// The one page loop: paints the summary's pages, where there is one, then sheets of
// invoices one to a page of any paged device (a PDF file, a printer), each invoice
// decoded just before its sheet and released after it. Runs on any thread; cancel() and
// the counters may be used from another meanwhile.
class SheetPages
{
public:
    enum class Result {
        Painted,
        Cancelled,
        UnreadableInvoice, // an invoice's kept image did not decode
        NewPageFailed,
    };

    SheetPages(const QList<InvoiceImage> &invoices, int invoicesPerSheet, ImageDrawing drawing,
               std::shared_ptr<const SummarySheet> summary = {});
    // The invoices on the sheets the plan gives them, in its order: cut sheets, or paste
    // sheets where paste is given.
    SheetPages(const QList<InvoiceImage> &invoices, const SheetPlan &plan, ImageDrawing drawing,
               std::shared_ptr<const SummarySheet> summary = {}, std::shared_ptr<const PasteSheets> paste = {});

    // The pages: the summary's first, then the sheets.
    int pageCount() const;
    // Paints the given pages (numbered from 0) in their order, or every page when none
    // is given, on the pages of device, whose painter is active. page is the area of a
    // page that the painter's origin starts, in device pixels.
    Result paint(QPainter &painter, QPagedPaintDevice &device, const QSizeF &page, QList<int> pages = {});

    void cancel() { cancelRequested = true; }
    bool isCancelled() const { return cancelRequested; }
    int pagesDone() const { return pagesPainted; }
    // After UnreadableInvoice: the file whose image did not decode, and its place among
    // the invoices painted.
    QString unreadableInvoice() const { return unreadableSource; }
    qsizetype unreadableIndex() const { return unreadableAt; }

private:
    int summaryPageCount() const;
    Result paintSheets(QPainter &painter, QPagedPaintDevice &device, const QSizeF &page, const QList<int> &sheets);
    void paintPasteSheet(QPainter &painter, const QRectF &paper, int sheet, const QList<QImage> &images) const;

    const QList<InvoiceImage> invoices;
    const SheetPlan plan;
    const ImageDrawing drawing;
    const std::shared_ptr<const SummarySheet> summary;
    const std::shared_ptr<const PasteSheets> paste;
    std::atomic<bool> cancelRequested{false};
    std::atomic<int> pagesPainted{0};
    QString unreadableSource;
    qsizetype unreadableAt = -1;
};

// Why an invoice's page could not be painted, the invoice counted from 1 in the list: its
// kept bytes are not those it was kept with, or do not decode.
QString damagedPageText(qsizetype listNumber);
