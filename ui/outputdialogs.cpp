#include "ui/outputdialogs.h"

#include "handin/handin.h"
#include "invoicelist/invoicelist.h"
#include "keptpage/pagememory.h"
#include "printing/sheetprinting.h"
#include "progress/workrun.h"
#include "savedfiles/proposednames.h"
#include "settings/programsettings.h"
#include "ui/lastfolders.h"
#include "ui/plainmessagebox.h"
#include "ui/savefiledialog.h"
#include "ui/workprogressdialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace {

// Whatever leaves the program needs something in the list first.
bool tellWhenEmpty(QWidget *window, bool empty)
{
    if (empty)
        QMessageBox::warning(window, QStringLiteral("提示"), QStringLiteral("请先上传PDF文件"), QMessageBox::Ok,
                             QMessageBox::NoButton);
    return empty;
}

// What went wrong, in a box; nothing where nothing did.
void tellFailure(QWidget *window, const OutputResult &result)
{
    if (result.hasFailed())
        showPlainMessage(window, QMessageBox::Warning, QStringLiteral("错误"), result.boxText());
}

ShowProgress progressOver(QWidget *window)
{
    return [window](WorkRun *run) { showWorkProgress(run, window); };
}

// A print job and the printer it goes to, kept as long as its thread runs: after a
// cancel, that is as long as the print system keeps it waiting.
struct PrintRun
{
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<SheetsPrintJob> job;
    PrintResult result = PrintResult::Cancelled;

    QString printerName() const
    {
        return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName();
    }
};

// A job cancelled while the print system kept it waiting ends later: the user hears of it
// only where it was handed on and could not be taken back, so that paper still comes.
// It comes at any moment, perhaps while the window waits for other work: the box is
// opened, not run, so that no handler waits on it.
void tellAbandonedEnd(QWidget *window, const PrintRun &run)
{
    if (!window || run.result != PrintResult::Printed)
        return;
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"),
                                QStringLiteral("取消之前，打印任务已交给打印机：%1").arg(run.printerName()), QMessageBox::Ok,
                                window);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// The printer the user chose in the dialog. The dialog hands a printer over only where
// it is still there: one removed while the dialog was open leaves the printer on the one
// it was on before, where the job must not go.
QString chosenPrinterName(const QPrintDialog &dialog, const QPrinter &printer)
{
    const auto *printers = dialog.findChild<const QComboBox *>(QStringLiteral("printers"));
    return printers && printer.outputFormat() == QPrinter::NativeFormat ? printers->currentText() : printer.printerName();
}

// The printer of the last job, where it is still there; else the system's default.
void proposeLastPrinter(QPrinter &printer)
{
    const QString remembered = savedSetting(Setting::Printer).toString();
    if (!remembered.isEmpty() && QPrinterInfo::availablePrinterNames().contains(remembered))
        printer.setPrinterName(remembered);
}

void rememberPrinter(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::NativeFormat)
        saveSetting(Setting::Printer, printer.printerName());
}

} // namespace

QString savePdfWithDialog(QWidget *window, const HandIn &handIn)
{
    if (tellWhenEmpty(window, handIn.isEmpty()))
        return {};
    const QString path = chooseSavePath(window, QStringLiteral("保存PDF文件"),
                                        inLastSavingFolder(proposedPdfFileName(QDateTime::currentDateTime())),
                                        QStringLiteral("PDF文件 (*.pdf)"), nullptr, handIn.invoices().paths());
    if (path.isEmpty())
        return {};
    rememberFolderOf(FolderUse::Saving, path);
    const OutputResult result = handIn.writePdf(path, progressOver(window));
    tellFailure(window, result);
    return result.isDone() ? path : QString();
}

QString printWithDialog(QWidget *window, const HandIn &handIn)
{
    if (tellWhenEmpty(window, handIn.isEmpty()))
        return {};
    const auto run = std::make_shared<PrintRun>();
    QPrinter &printer = run->printer;
    prepareSheetPrinter(printer, handIn.options().marginMillimetres);
    proposeLastPrinter(printer);
    const int pageCount = handIn.pageCount();

    QPrintDialog dialog(&printer, window);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                      | QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(1, pageCount);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (const QString chosen = chosenPrinterName(dialog, printer); chosen != printer.printerName()) {
        showPlainMessage(window, QMessageBox::Warning, QStringLiteral("错误"),
                         QStringLiteral("打印失败：%1\n打印机已不存在").arg(chosen));
        return {};
    }
    prepareSheetPrinter(printer, handIn.options().marginMillimetres);

    run->job = printJobOf(printer, handIn);
    // The window never waits for a print system that does not answer: a cancel returns at
    // once, and the job ends by itself.
    WorkRun progress(QStringLiteral("正在打印 %1/%2"), run->job->pageCount());
    showWorkProgress(&progress, window);
    const bool ended = progress.runOnThreadOrAbandon(
            [run] {
                run->result = run->job->run();
                returnFreedPageMemory();
            },
            [run] { return run->job->pagesDone(); }, [run] { run->job->cancel(); },
            [run, window = QPointer<QWidget>(window)] { tellAbandonedEnd(window, *run); });
    if (!ended)
        return {};
    tellFailure(window, printOutcome(run->result, run->printerName(), *run->job));
    if (run->result != PrintResult::Printed)
        return {};
    rememberPrinter(printer);
    return run->printerName();
}

QString saveListWithDialog(QWidget *window, const InvoiceList &invoices)
{
    if (tellWhenEmpty(window, invoices.isEmpty()))
        return {};
    const QString workbookFilter = QStringLiteral("Excel工作簿 (*.xlsx)");
    const QString csvFilter = QStringLiteral("CSV文件 (*.csv)");
    QString chosenFilter = workbookFilter;
    const QString proposed = inLastSavingFolder(proposedFileName(QDateTime::currentDateTime(), QStringLiteral("xlsx")));
    const QString path = chooseSavePath(window, QStringLiteral("保存发票清单"), proposed,
                                        workbookFilter + QStringLiteral(";;") + csvFilter, &chosenFilter, invoices.paths());
    if (path.isEmpty())
        return {};
    rememberFolderOf(FolderUse::Saving, path);
    // A name typed with either suffix says which; otherwise the chosen type does.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool asCsv = suffix == QLatin1String("csv") || (suffix != QLatin1String("xlsx") && chosenFilter == csvFilter);
    const OutputResult result =
            writeInvoiceList(invoices, path, asCsv ? ListFormat::Csv : ListFormat::Workbook, progressOver(window));
    tellFailure(window, result);
    return result.isDone() ? path : QString();
}
