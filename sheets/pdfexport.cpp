/*
 * Exports the sheets as a PDF that takes the target's place only once it is known to be whole.
 * run() sends QPdfWriter's output through CheckedWriter into the file ReplacingFile opens, has
 * writeSheets() paint the pages, and commits after both the painting and the bytes have passed. A
 * failure on the way returns before the commit.
 */
#include "sheets/pdfexport.h"

#include "savedfiles/replacingfile.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>


namespace {

// Passes every byte on to the file and remembers whether each write was taken whole,
// how many bytes were, and how the file ends: the PDF writer itself ignores failed writes.
class CheckedWriter : public QIODevice
{
public:
    explicit CheckedWriter(QFileDevice &file)
        : file(file)
    {
        open(QIODevice::WriteOnly);
    }

    // Everything reached the disk, and the file ends as a complete PDF does.
    bool wroteCompletePdf()
    {
        // Flushing comes first, so that errors held back by buffering show up and the size
        // compared is the real one. The count matches only for a file that was empty at the start.
        // Trimming allows for a line break after the end marker.
        return !failed && file.flush() && file.error() == QFileDevice::NoError && file.size() == written
               && tail.trimmed().endsWith("%%EOF");
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 size) override
    {
        // One short write spoils the file for good: later bytes are refused, since they would land
        // after a gap.
        if (failed)
            return -1;
        const qint64 taken = file.write(data, size);
        if (taken != size) {
            failed = true;
            return -1;
        }
        written += size;
        const qint64 last = qMin(size, tailSize);
        // Keeps the last 32 bytes across writes of any size: a write of 1000 gives its own last
        // 32, one of 10 joins 22 kept from before.
        tail = (tail + QByteArray(data + size - last, last)).right(tailSize);
        return size;
    }

private:
    static constexpr qint64 tailSize = 32;

    QFileDevice &file;
    qint64 written = 0;
    QByteArray tail;
    bool failed = false;
};

// An existing target that is not a regular file (a FIFO would block the writer for
// good, a device would take the bytes) is never opened.
bool isWritableTarget(const QString &path)
{
    const QFileInfo target(path);
    return !target.exists() || target.isFile();
}

} // namespace

SheetsPdfExport::SheetsPdfExport(const QString &path, const QList<InvoiceImage> &invoices, int invoicesPerSheet,
                                 ImageDrawing drawing, double marginMillimetres,
                                 std::shared_ptr<const SummarySheet> summary)
    : SheetsPdfExport(path, invoices, SheetPlan(invoices.size(), invoicesPerSheet), drawing, marginMillimetres,
                      std::move(summary))
{
}

SheetsPdfExport::SheetsPdfExport(const QString &path, const QList<InvoiceImage> &invoices, const SheetPlan &plan,
                                 ImageDrawing drawing, double marginMillimetres,
                                 std::shared_ptr<const SummarySheet> summary, std::shared_ptr<const PasteSheets> paste)
    : path(path)
    , pages(invoices, plan, drawing, std::move(summary), std::move(paste))
    , pageLayout(PageMargins::a4Layout(marginMillimetres))
{
}

ExportResult SheetsPdfExport::run()
{
    if (!isWritableTarget(path))
        return ExportResult::CannotWrite;
    ReplacingFile file(path);
    if (!file.open())
        return ExportResult::CannotWrite;

    CheckedWriter checked(file.device());
    ExportResult result;
    {
        // The block ends the writer's life before the bytes are judged, so nothing can be written
        // after the check.
        QPdfWriter writer(&checked);
        writer.setResolution(resolution);
        writer.setPageLayout(pageLayout);
        result = writeSheets(writer);
    }
    // Painting can succeed although the disk took too little, so Written is confirmed here; a
    // cancelled or unreadable export keeps its own result.
    if (result == ExportResult::Written && !checked.wroteCompletePdf())
        result = ExportResult::CannotWrite;
    if (result != ExportResult::Written)
        return result;
    return file.commit() ? ExportResult::Written : ExportResult::CannotWrite;
}

ExportResult SheetsPdfExport::writeSheets(QPdfWriter &writer)
{
    QPainter painter;
    if (!painter.begin(&writer))
        return ExportResult::CannotWrite;
    // The size is in pixels at the resolution the writer was given, so both must use the same
    // constant. With 5 mm margins, 200 mm of width are about 9449 pixels.
    switch (pages.paint(painter, writer, pageLayout.paintRectPixels(resolution).size())) {
    case SheetPages::Result::Painted:
        break;
    case SheetPages::Result::Cancelled:
        return ExportResult::Cancelled;
    case SheetPages::Result::UnreadableInvoice:
        return ExportResult::UnreadableInvoice;
    case SheetPages::Result::NewPageFailed:
        return ExportResult::CannotWrite;
    }
    // Ended by hand because the destructor, which serves the early returns, could not report a
    // failure.
    return painter.end() ? ExportResult::Written : ExportResult::CannotWrite;
}

bool writeSheetsPdf(const QString &path, const QList<InvoiceImage> &invoices, int invoicesPerSheet,
                    ImageDrawing drawing)
{
    return SheetsPdfExport(path, invoices, invoicesPerSheet, drawing).run() == ExportResult::Written;
}
