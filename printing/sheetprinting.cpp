#include "printing/sheetprinting.h"

#include "handin/handin.h"
#include "paper/pagemargins.h"
#include "savedfiles/replacingfile.h"

#include <QDir>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QTemporaryFile>

#include <memory>
#include <optional>

#ifdef TAVREL_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace {

// The temporary files that jobs are written to before they are handed on.
constexpr char spoolPrefix[] = "tavrel-print-";

// The pages of the printer's page range, counted from 0, or every page.
QList<int> pagesToPrint(const QPrinter &printer, int pageCount)
{
    int first = 0;
    int last = pageCount - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = qMin(last, qMax(printer.fromPage(), printer.toPage()) - 1);
    }
    QList<int> pages;
    for (int page = first; page <= last; ++page)
        pages.append(page);
    return pages;
}

#ifdef TAVREL_HAVE_CUPS

// The options of the print dialog that the print system applies (copies, duplex, pages
// chosen by ranges it filters itself, the printer's own settings), as Qt's own CUPS
// back end passes them. Those of the properties dialog travel in a property of Qt's
// CUPS engine that has no public name.
QList<QPair<QByteArray, QByteArray>> cupsOptionsOf(QPrinter &printer)
{
    const auto cupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    QList<QPair<QByteArray, QByteArray>> options;
    options.emplaceBack("media", printer.pageLayout().pageSize().key().toUtf8());
    if (printer.copyCount() > 1) {
        options.emplaceBack("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            options.emplaceBack("Collate", "True");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        options.emplaceBack("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
    case QPrinter::DuplexLongSide:
        options.emplaceBack("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        options.emplaceBack("sides", "two-sided-short-edge");
        break;
    }
    const QStringList dialogOptions = printer.printEngine()->property(cupsOptionsProperty).toStringList();
    for (qsizetype index = 0; index + 1 < dialogOptions.size(); index += 2)
        options.emplaceBack(dialogOptions.at(index).toUtf8(), dialogOptions.at(index + 1).toUtf8());
    return options;
}

// libcups tells a scheduler it cannot reach and a queue that is gone alike, as an error
// of its own with the system's word for it: which of the two it was, by asking again;
// nothing when neither.
QString whyUnreachable(const QByteArray &queue)
{
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5'000, nullptr);
    if (!http)
        return QStringLiteral("打印服务未运行");
    cups_dest_t *destination = cupsGetNamedDest(http, queue.constData(), nullptr);
    httpClose(http);
    if (!destination)
        return QStringLiteral("打印机已不存在");
    cupsFreeDests(1, destination);
    return {};
}

// What the print system's refusal means to the user, with its own words where they add
// anything.
QString cupsFailureText(const QByteArray &queue)
{
    const QString said = QString::fromUtf8(cupsLastErrorString());
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_INTERNAL) {
        const QString unreachable = whyUnreachable(queue);
        if (!unreachable.isEmpty())
            return unreachable;
    }
    switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return QStringLiteral("打印机已不存在");
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return QStringLiteral("打印服务未运行");
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QStringLiteral("打印机暂不接受新任务");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        return QStringLiteral("没有使用这台打印机的权限");
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return QStringLiteral("打印机不支持这种文件");
    default:
        return said.isEmpty() ? QStringLiteral("打印服务拒绝了任务") : QStringLiteral("打印服务拒绝了任务（%1）").arg(said);
    }
}

// Hands a complete job to the print system, and says why where it is refused. A job
// that the user cancelled while the print system kept it waiting is taken back where it
// still can be.
PrintResult submitToCups(QPrinter &printer, const QString &file, const SheetPages &pages, QString *failure)
{
    const QList<QPair<QByteArray, QByteArray>> options = cupsOptionsOf(printer);
    QList<cups_option_t> cupsOptions;
    for (const auto &[name, value] : options)
        cupsOptions.append(cups_option_t{const_cast<char *>(name.constData()), const_cast<char *>(value.constData())});
    // The queue's name without an instance ("printer/instance").
    const QByteArray queue = printer.printerName().section(QLatin1Char('/'), 0, 0).toUtf8();
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), QFile::encodeName(file).constData(),
                                   printer.docName().toUtf8().constData(), int(cupsOptions.size()),
                                   cupsOptions.data());
    if (job <= 0) {
        *failure = cupsFailureText(queue);
        return pages.isCancelled() ? PrintResult::Cancelled : PrintResult::JobFailed;
    }
    if (!pages.isCancelled())
        return PrintResult::Printed;
    return cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0) == IPP_STATUS_OK ? PrintResult::Cancelled
                                                                                         : PrintResult::Printed;
}

#endif

} // namespace

SheetsPrintJob::SheetsPrintJob(QPrinter &printer, const QList<InvoiceImage> &invoices, const SheetPlan &plan,
                               std::shared_ptr<const SummarySheet> summary, std::shared_ptr<const PasteSheets> paste)
    : printer(printer)
    , pages(invoices, plan, ImageDrawing::OwnResolution, std::move(summary), std::move(paste))
    , printedPages(pagesToPrint(printer, pages.pageCount()))
{
}

PrintResult SheetsPrintJob::run()
{
    if (printedPages.isEmpty())
        return PrintResult::Printed;
#ifdef TAVREL_HAVE_CUPS
    if (printer.outputFormat() == QPrinter::NativeFormat)
        return spoolAndSubmit();
#endif
    return paintOn(printer);
}

PrintResult SheetsPrintJob::paintOn(QPrinter &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return PrintResult::CannotOpenPrinter;
    const SheetPages::Result result = pages.paint(painter, device, device.pageRect(QPrinter::DevicePixel).size(), printedPages);
    if (result == SheetPages::Result::Cancelled || result == SheetPages::Result::UnreadableInvoice) {
        // Where the print system cannot take a job back, it gets the pages painted so far.
        device.abort();
        painter.end();
        return result == SheetPages::Result::Cancelled ? PrintResult::Cancelled : PrintResult::UnreadableInvoice;
    }
    const bool ended = painter.end();
    if (result != SheetPages::Result::Painted || !ended || device.printerState() == QPrinter::Error)
        return PrintResult::JobFailed;
    return PrintResult::Printed;
}

PrintResult SheetsPrintJob::spoolAndSubmit()
{
#ifdef TAVREL_HAVE_CUPS
    // The printer's engine writes the job here instead of handing it on as it ends, which
    // it would do whatever happened; no .pdf suffix, which would make it a PDF printer.
    QTemporaryFile spool(QDir(QDir::tempPath()).filePath(QLatin1String(spoolPrefix) + QStringLiteral("XXXXXX")));
    if (!spool.open())
        return PrintResult::CannotOpenPrinter;
    // Held open and locked while the job is written and handed on: a spool file that can
    // be locked was left by a program that was killed.
    ReplacingFile::holdWriterLock(spool);
    printer.setOutputFileName(spool.fileName());
    const PrintResult painted = paintOn(printer);
    printer.setOutputFileName(QString());
    if (painted != PrintResult::Printed)
        return painted;
    spooledBytes = QFileInfo(spool.fileName()).size();
    return submitToCups(printer, spool.fileName(), pages, &failureText);
#else
    return paintOn(printer);
#endif
}


std::unique_ptr<SheetsPrintJob> printJobOf(QPrinter &printer, const HandIn &handIn)
{
    auto job = std::make_unique<SheetsPrintJob>(printer, handIn.sheets().images, handIn.sheets().plan, handIn.summary(),
                                                handIn.paste());
    job->listRows = handIn.sheets().rows;
    return job;
}

OutputResult printOutcome(PrintResult result, const QString &printer, const SheetsPrintJob &job)
{
    switch (result) {
    case PrintResult::Printed:
        return OutputResult::done(printer);
    case PrintResult::Cancelled:
        return OutputResult::cancelled();
    case PrintResult::CannotOpenPrinter:
        return OutputResult::failed(printer, QStringLiteral("无法打开打印机：%1").arg(printer));
    case PrintResult::JobFailed:
        return OutputResult::failed(printer, QStringLiteral("打印失败：%1").arg(printer), job.failure());
    case PrintResult::UnreadableInvoice:
        break;
    }
    return OutputResult::failed(printer, QStringLiteral("打印失败：%1").arg(printer),
                                damagedPageText(job.unreadableListNumber()));
}

void prepareSheetPrinter(QPrinter &printer, double marginMillimetres)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(QStringLiteral("发票"));
    if (const std::optional<double> margin = PageMargins::chosen(marginMillimetres))
        printer.setPageMargins(QMarginsF(*margin, *margin, *margin, *margin), QPageLayout::Millimeter);
}

void removeAbandonedPrintSpools()
{
    ReplacingFile::removeAbandoned(QDir::tempPath(), QLatin1String(spoolPrefix) + QLatin1Char('*'));
}
