#include "sheets/pdfexport.h"

#include "invoices/pagememory.h"
#include "ui/workprogress.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QThread>

#include <future>

namespace {

// Decoded pages kept for a later place of the same invoice: each is 8 to 15 MB.
constexpr qsizetype maxPagesKeptForLater = 8;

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
        return !failed && file.flush() && file.error() == QFileDevice::NoError && file.size() == written
               && tail.trimmed().endsWith("%%EOF");
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 size) override
    {
        if (failed)
            return -1;
        const qint64 taken = file.write(data, size);
        if (taken != size) {
            failed = true;
            return -1;
        }
        written += size;
        const qint64 last = qMin(size, tailSize);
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

// Decodes the pages of the next sheet on a thread of its own while the current one is
// written: decoding a kept page takes 5 to 45 ms, about as long as writing it.
class PagesAhead
{
public:
    PagesAhead(const QList<InvoiceImage> &invoices, int invoicesPerSheet)
        : invoices(invoices)
        , invoicesPerSheet(invoicesPerSheet)
    {
    }
    ~PagesAhead()
    {
        if (pending.valid())
            pending.wait();
    }

    // The pages of the sheet, null where one did not decode; the sheet after it is
    // decoded meanwhile.
    QList<QImage> take(qsizetype sheet)
    {
        const QList<QImage> pages = pending.valid() && pendingSheet == sheet ? pending.get() : decode(sheet);
        if ((sheet + 1) * invoicesPerSheet < invoices.size()) {
            pendingSheet = sheet + 1;
            pending = std::async(std::launch::async, [this, next = sheet + 1] { return decode(next); });
        }
        return pages;
    }

private:
    QList<QImage> decode(qsizetype sheet) const
    {
        QList<QImage> pages;
        for (const InvoiceImage &invoice : sheetImages(invoices, sheet, invoicesPerSheet))
            pages.append(invoice.decoded());
        return pages;
    }

    const QList<InvoiceImage> &invoices;
    const int invoicesPerSheet;
    std::future<QList<QImage>> pending;
    qsizetype pendingSheet = -1;
};

// An existing target that is not a regular file (a FIFO would block the writer for
// good, a device would take the bytes) is never opened.
bool isWritableTarget(const QString &path)
{
    const QFileInfo target(path);
    return !target.exists() || target.isFile();
}

} // namespace

QString proposedPdfFileName(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyyMMdd_hhmmss")) + QStringLiteral("_new_file.pdf");
}

SheetsPdfExport::SheetsPdfExport(const QString &path, const QList<InvoiceImage> &invoices, int invoicesPerSheet,
                                 ImageDrawing drawing)
    : path(path)
    , invoices(invoices)
    , invoicesPerSheet(invoicesPerSheet)
    , drawing(drawing)
{
    // The page of the PDF printer in high-resolution mode: A4 portrait, its own margins.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    pageLayout = printer.pageLayout();
    resolution = printer.resolution();
}

int SheetsPdfExport::sheetCount() const
{
    return int((invoices.size() + invoicesPerSheet - 1) / invoicesPerSheet);
}

ExportResult SheetsPdfExport::run()
{
    if (!isWritableTarget(path))
        return ExportResult::CannotWrite;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return ExportResult::CannotWrite;

    CheckedWriter checked(file);
    ExportResult result;
    {
        QPdfWriter writer(&checked);
        writer.setResolution(resolution);
        writer.setPageLayout(pageLayout);
        result = writeSheets(writer);
    }
    if (result == ExportResult::Written && !checked.wroteCompletePdf())
        result = ExportResult::CannotWrite;
    if (result != ExportResult::Written || !file.commit()) {
        file.cancelWriting();
        return result == ExportResult::Written ? ExportResult::CannotWrite : result;
    }
    return result;
}

ExportResult SheetsPdfExport::writeSheets(QPdfWriter &writer)
{
    QPainter painter;
    if (!painter.begin(&writer))
        return ExportResult::CannotWrite;
    const QRectF page = pageLayout.paintRectPixels(resolution);
    const SheetLayout layout(invoicesPerSheet, page.size());
    // An invoice that comes again later (a file added twice) keeps its decoded page
    // until its last place, a few at a time: the writer then stores its pixels once.
    QHash<const void *, qsizetype> lastPlace;
    for (qsizetype index = 0; index < invoices.size(); ++index)
        lastPlace.insert(invoices.at(index).identity(), index);
    QHash<const void *, QImage> keptForLater;
    PagesAhead pagesAhead(invoices, invoicesPerSheet);

    for (int sheet = 0; sheet < sheetCount(); ++sheet) {
        if (cancelRequested)
            return ExportResult::Cancelled;
        const QList<QImage> decoded = pagesAhead.take(sheet);
        const qsizetype first = qsizetype(sheet) * invoicesPerSheet;
        QList<QImage> images;
        for (qsizetype index = first; index < qMin(first + invoicesPerSheet, invoices.size()); ++index) {
            const InvoiceImage &invoice = invoices.at(index);
            const QImage page = keptForLater.value(invoice.identity(), decoded.at(index - first));
            if (page.isNull()) {
                unreadableSource = invoice.source();
                return ExportResult::UnreadableInvoice;
            }
            images.append(page);
            if (lastPlace.value(invoice.identity()) != index && keptForLater.size() < maxPagesKeptForLater)
                keptForLater.insert(invoice.identity(), page);
            else
                keptForLater.remove(invoice.identity());
        }
        paintSheet(painter, layout, images, drawing);
        ++sheetsWritten;
        if (sheet + 1 < sheetCount() && !writer.newPage())
            return ExportResult::CannotWrite;
    }
    return painter.end() ? ExportResult::Written : ExportResult::CannotWrite;
}

bool writeSheetsPdf(const QString &path, const QList<InvoiceImage> &invoices, int invoicesPerSheet,
                    ImageDrawing drawing)
{
    return SheetsPdfExport(path, invoices, invoicesPerSheet, drawing).run() == ExportResult::Written;
}

void savePdfWithDialog(QWidget *window, const QList<InvoiceImage> &invoices, int invoicesPerSheet)
{
    if (invoices.isEmpty()) {
        QMessageBox::warning(window, QStringLiteral("提示"), QStringLiteral("请先上传PDF文件"), QMessageBox::Ok,
                             QMessageBox::NoButton);
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
            window, QStringLiteral("保存PDF文件"), proposedPdfFileName(QDateTime::currentDateTime()),
            QStringLiteral("PDF文件 (*.pdf)"));
    if (path.isEmpty())
        return;

    SheetsPdfExport pdfExport(path, invoices, invoicesPerSheet);
    ExportResult result = ExportResult::Cancelled;
    WorkProgress progress(window, QStringLiteral("正在生成PDF %1/%2"), pdfExport.sheetCount());
    QThread *writer = QThread::create([&pdfExport, &result] {
        result = pdfExport.run();
        returnFreedPageMemory(); // here rather than on the window's thread: it takes a while
    });
    QObject::connect(writer, &QThread::finished, &progress, &WorkProgress::finish);
    QTimer progressTimer;
    QObject::connect(&progressTimer, &QTimer::timeout, &progress, [&] { progress.setDone(pdfExport.sheetsDone()); });
    progress.onCancel([&pdfExport] { pdfExport.cancel(); });
    progressTimer.start(100);
    writer->start();
    progress.exec();
    writer->wait(); // after a cancel, until the temporary file is gone
    delete writer;

    if (result == ExportResult::UnreadableInvoice)
        QMessageBox::warning(window, QStringLiteral("错误"),
                             QStringLiteral("无法保存PDF文件：%1\n无法读取发票：%2").arg(path, pdfExport.unreadableInvoice()),
                             QMessageBox::Ok);
    else if (result == ExportResult::CannotWrite)
        QMessageBox::warning(window, QStringLiteral("错误"), QStringLiteral("无法保存PDF文件：%1").arg(path),
                             QMessageBox::Ok);
}
