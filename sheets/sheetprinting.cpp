#include "sheets/sheetprinting.h"

#include "invoices/pagememory.h"
#include "ui/plainmessagebox.h"
#include "ui/workprogress.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QTemporaryFile>

#ifdef TAVREL_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace {

// The sheets of the printer's page range, counted from 0, or every sheet.
QList<int> sheetsToPrint(const QPrinter &printer, int sheetCount)
{
    int first = 0;
    int last = sheetCount - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = qMin(last, qMax(printer.fromPage(), printer.toPage()) - 1);
    }
    QList<int> sheets;
    for (int sheet = first; sheet <= last; ++sheet)
        sheets.append(sheet);
    return sheets;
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

// Hands a complete job to the print system; empty on success, else its reason.
QString submitToCups(QPrinter &printer, const QString &file)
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
    return job > 0 ? QString() : QString::fromUtf8(cupsLastErrorString());
}

#endif

} // namespace

SheetsPrintJob::SheetsPrintJob(QPrinter &printer, const QList<InvoiceImage> &invoices, int invoicesPerSheet)
    : printer(printer)
    , pages(invoices, invoicesPerSheet, ImageDrawing::OwnResolution)
    , sheets(sheetsToPrint(printer, pages.sheetCount()))
{
}

PrintResult SheetsPrintJob::run()
{
    if (sheets.isEmpty())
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
    const SheetPages::Result result = pages.paint(painter, device, device.pageRect(QPrinter::DevicePixel).size(), sheets);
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
    QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/tavrel-print-XXXXXX"));
    if (!spool.open())
        return PrintResult::CannotOpenPrinter;
    spool.close();
    printer.setOutputFileName(spool.fileName());
    const PrintResult painted = paintOn(printer);
    printer.setOutputFileName(QString());
    if (painted != PrintResult::Printed)
        return painted;
    spooledBytes = QFileInfo(spool.fileName()).size();
    failureText = submitToCups(printer, spool.fileName());
    return failureText.isEmpty() ? PrintResult::Printed : PrintResult::JobFailed;
#else
    return paintOn(printer);
#endif
}

void printWithDialog(QWidget *window, const QList<InvoiceImage> &invoices, int invoicesPerSheet)
{
    if (invoices.isEmpty()) {
        QMessageBox::warning(window, QStringLiteral("提示"), QStringLiteral("请先上传PDF文件"), QMessageBox::Ok,
                             QMessageBox::NoButton);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(QStringLiteral("发票"));
    const int sheetCount = SheetPages(invoices, invoicesPerSheet, ImageDrawing::OwnResolution).sheetCount();

    QPrintDialog dialog(&printer, window);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                      | QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(1, sheetCount);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The sheets are laid out for A4 portrait, whatever the dialog offered.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);

    SheetsPrintJob job(printer, invoices, invoicesPerSheet);
    PrintResult result = PrintResult::Cancelled;
    WorkProgress::runOnThread(
            window, QStringLiteral("正在打印 %1/%2"), job.sheetCount(),
            [&job, &result] {
                result = job.run();
                returnFreedPageMemory();
            },
            [&job] { return job.sheetsDone(); }, [&job] { job.cancel(); });

    const QString printerName = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName()
                                                                              : printer.printerName();
    QString problem;
    switch (result) {
    case PrintResult::Printed:
    case PrintResult::Cancelled:
        return;
    case PrintResult::CannotOpenPrinter:
        problem = QStringLiteral("无法打开打印机：%1").arg(printerName);
        break;
    case PrintResult::JobFailed:
        problem = QStringLiteral("打印失败：%1").arg(printerName);
        if (!job.failure().isEmpty())
            problem += QLatin1Char('\n') + job.failure();
        break;
    case PrintResult::UnreadableInvoice:
        problem = QStringLiteral("打印失败：%1\n无法读取发票：%2").arg(printerName, job.unreadableInvoice());
        break;
    }
    showPlainMessage(window, QMessageBox::Warning, QStringLiteral("错误"), problem);
}
