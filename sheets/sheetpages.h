#pragma once

#include "keptpage/invoiceimage.h"
#include "sheets/sheetpainter.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <atomic>

class QPagedPaintDevice;
class QPainter;

// The one page loop: paints sheets of invoices one to a page of any paged device (a PDF
// file, a printer), each invoice decoded just before its sheet and released after it.
// Runs on any thread; cancel() and the counters may be used from another meanwhile.
class SheetPages
{
public:
    enum class Result {
        Painted,
        Cancelled,
        UnreadableInvoice, // an invoice's kept image did not decode
        NewPageFailed,
    };

    SheetPages(const QList<InvoiceImage> &invoices, int invoicesPerSheet, ImageDrawing drawing);

    int sheetCount() const;
    // Paints the given sheets (numbered from 0) in their order, or every sheet when none
    // is given, on the pages of device, whose painter is active. page is the area of a
    // page that the painter's origin starts, in device pixels.
    Result paint(QPainter &painter, QPagedPaintDevice &device, const QSizeF &page, QList<int> sheets = {});

    void cancel() { cancelRequested = true; }
    bool isCancelled() const { return cancelRequested; }
    int sheetsDone() const { return sheetsPainted; }
    // After UnreadableInvoice: the file whose image did not decode.
    QString unreadableInvoice() const { return unreadableSource; }

private:
    const QList<InvoiceImage> invoices;
    const int invoicesPerSheet;
    const ImageDrawing drawing;
    std::atomic<bool> cancelRequested{false};
    std::atomic<int> sheetsPainted{0};
    QString unreadableSource;
};
