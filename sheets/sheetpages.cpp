#include "sheets/sheetpages.h"

#include "sheets/pastesheet.h"
#include "summary/summarysheet.h"

#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>

#include <future>

namespace {

// A page as drawn: the same kept page turned another way is another page.
using DrawnPage = QPair<const void *, int>;

DrawnPage drawnPage(const InvoiceImage &invoice)
{
    return {invoice.identity(), invoice.quarterTurns()};
}

} // namespace

namespace {

// Decoded pages kept for a later place of the same invoice: each is 8 to 15 MB.
constexpr qsizetype maxPagesKeptForLater = 8;

// Decodes the pages of the next sheet on a thread of its own while the current one is
// painted: decoding a kept page takes 5 to 45 ms, about as long as writing it.
class PagesAhead
{
public:
    PagesAhead(const QList<InvoiceImage> &invoices, const SheetPlan &plan, const QList<int> &sheets)
        : invoices(invoices)
        , plan(plan)
        , sheets(sheets)
    {
    }
    ~PagesAhead()
    {
        if (pending.valid())
            pending.wait();
    }

    // The pages of the sheet at position of the sheets to paint, null where one did not
    // decode; the next sheet's are decoded meanwhile.
    QList<QImage> take(qsizetype position)
    {
        const QList<QImage> pages = pending.valid() && pendingPosition == position ? pending.get()
                                                                                  : decode(sheets.at(position));
        if (position + 1 < sheets.size()) {
            pendingPosition = position + 1;
            pending = std::async(std::launch::async, [this, next = sheets.at(position + 1)] { return decode(next); });
        }
        return pages;
    }

private:
    QList<QImage> decode(int sheet) const
    {
        QList<QImage> pages;
        for (const InvoiceImage &invoice : sheetImages(invoices, plan, sheet))
            pages.append(invoice.decoded());
        return pages;
    }

    const QList<InvoiceImage> &invoices;
    const SheetPlan &plan;
    const QList<int> &sheets;
    std::future<QList<QImage>> pending;
    qsizetype pendingPosition = -1;
};

} // namespace

QString damagedPageText(qsizetype listNumber)
{
    return QStringLiteral("第 %1 张发票的页面已损坏，请重新添加").arg(listNumber);
}

SheetPages::SheetPages(const QList<InvoiceImage> &invoices, int invoicesPerSheet, ImageDrawing drawing,
                       std::shared_ptr<const SummarySheet> summary)
    : SheetPages(invoices, SheetPlan(invoices.size(), invoicesPerSheet), drawing, std::move(summary))
{
}

SheetPages::SheetPages(const QList<InvoiceImage> &invoices, const SheetPlan &plan, ImageDrawing drawing,
                       std::shared_ptr<const SummarySheet> summary, std::shared_ptr<const PasteSheets> paste)
    : invoices(invoices)
    , plan(plan)
    , drawing(drawing)
    , summary(std::move(summary))
    , paste(std::move(paste))
{
}

int SheetPages::pageCount() const
{
    return summaryPageCount() + int(plan.sheetCount());
}

int SheetPages::summaryPageCount() const
{
    return summary ? summary->pageCount() : 0;
}

namespace {

// The whole sheet of paper in the painter's coordinates, whose origin is where the
// device's printable area starts.
QRectF paperOf(const QPagedPaintDevice &device)
{
    const QPageLayout layout = device.pageLayout();
    const int resolution = device.logicalDpiX();
    const QRectF full = layout.fullRectPixels(resolution);
    const QRectF printable = layout.paintRectPixels(resolution);
    return {full.topLeft() - printable.topLeft(), full.size()};
}

} // namespace

SheetPages::Result SheetPages::paint(QPainter &painter, QPagedPaintDevice &device, const QSizeF &page, QList<int> pages)
{
    if (pages.isEmpty()) {
        for (int index = 0; index < pageCount(); ++index)
            pages.append(index);
    }
    // The summary's pages come first, whichever of them are asked for.
    const int summaryPages = summaryPageCount();
    QList<int> sheets;
    for (const int index : std::as_const(pages)) {
        if (cancelRequested)
            return Result::Cancelled;
        if (index >= summaryPages) {
            sheets.append(index - summaryPages);
            continue;
        }
        if (pagesPainted > 0 && !device.newPage())
            return Result::NewPageFailed;
        summary->paintPage(painter, paperOf(device), index);
        ++pagesPainted;
    }
    return paintSheets(painter, device, page, sheets);
}

void SheetPages::paintPasteSheet(QPainter &painter, const QRectF &paper, int sheet, const QList<QImage> &images) const
{
    const QRectF area = PasteSheets::invoiceArea(paper);
    const SheetLayout layout(plan.perSheet(sheet), area.size());
    painter.save();
    painter.translate(area.topLeft());
    paintInvoices(painter, layout, images, drawing);
    painter.restore();
    QList<QSize> sizes;
    for (const QImage &image : images)
        sizes.append(image.size());
    paste->paintFrame(painter, paper, plan, sheet, placesOnSheet(layout, area.topLeft().toPoint(), sizes));
}

SheetPages::Result SheetPages::paintSheets(QPainter &painter, QPagedPaintDevice &device, const QSizeF &page,
                                           const QList<int> &sheets)
{
    // An invoice that comes again later (a file added twice) keeps its decoded page
    // until its last place, a few at a time: a PDF writer then stores its pixels once.
    QHash<DrawnPage, qsizetype> lastPlace;
    for (const int sheet : std::as_const(sheets)) {
        for (qsizetype index = plan.firstOn(sheet); index < plan.firstOn(sheet) + plan.countOn(sheet); ++index)
            lastPlace.insert(drawnPage(invoices.at(index)), index);
    }
    QHash<DrawnPage, QImage> keptForLater;
    PagesAhead pagesAhead(invoices, plan, sheets);

    for (qsizetype position = 0; position < sheets.size(); ++position) {
        if (cancelRequested)
            return Result::Cancelled;
        if (pagesPainted > 0 && !device.newPage())
            return Result::NewPageFailed;
        const QList<QImage> decoded = pagesAhead.take(position);
        const qsizetype first = plan.firstOn(sheets.at(position));
        QList<QImage> images;
        for (qsizetype index = first; index < first + decoded.size(); ++index) {
            const InvoiceImage &invoice = invoices.at(index);
            const QImage image = keptForLater.value(drawnPage(invoice), decoded.at(index - first));
            if (image.isNull()) {
                unreadableSource = invoice.source();
                unreadableAt = index;
                return Result::UnreadableInvoice;
            }
            images.append(image);
            if (lastPlace.value(drawnPage(invoice)) != index && keptForLater.size() < maxPagesKeptForLater)
                keptForLater.insert(drawnPage(invoice), image);
            else
                keptForLater.remove(drawnPage(invoice));
        }
        if (paste)
            paintPasteSheet(painter, paperOf(device), sheets.at(position), images);
        else
            paintSheet(painter, SheetLayout(plan.perSheet(sheets.at(position)), page), images, drawing);
        ++pagesPainted;
    }
    return Result::Painted;
}
