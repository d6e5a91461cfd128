/*
 * Arranges a list into sheets once, in the constructor; the page count and the PDF are both taken
 * from that one arrangement. The functions below the class save the list itself, as CSV or as a
 * workbook, and record on the ledger that its invoices were handed in. Both savers check the
 * target before any work and tell their end as an OutputResult. A HandIn holds a reference to the
 * caller's list, so the list must outlive it and keep its rows as they were when arranged.
 */
#include "handin/handin.h"

#include "invoicelist/invoicecsv.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoiceworkbook.h"
#include "keptpage/pagememory.h"
#include "ledger/ledger.h"
#include "ledger/listrecords.h"
#include "progress/workrun.h"
#include "sheets/pastesheet.h"
#include "sheets/pdfexport.h"
#include "summary/summarysheet.h"

HandIn::HandIn(const InvoiceList &invoices, const HandInOptions &options)
    : HandIn(invoices, options, true)
{
}

HandIn HandIn::summaryAlone(const InvoiceList &invoices, const HandInOptions &options)
{
    HandInOptions summaryOnly = options;
    summaryOnly.summary = true;
    return HandIn(invoices, summaryOnly, false);
}

HandIn::HandIn(const InvoiceList &invoices, const HandInOptions &options, bool withInvoices)
    : list(invoices)
    , chosen(options)
    , arranged(arrangeSheets(invoices, options.arrangement))
{
    // Comes before arranged is emptied below, since the summary is made from its rows.
    if (options.summary && !invoices.isEmpty())
        summarySheet = std::make_shared<const SummarySheet>(SummarySheet::of(invoices, arranged.rows));
    if (!withInvoices) {
        // Without images or rows, and with a plan for 0 images, the summary is all that is left to
        // count and write.
        arranged = ArrangedSheets{{}, {}, SheetPlan(0, options.arrangement.invoicesPerSheet), SheetForm::Cut};
        return;
    }
    if (arranged.form == SheetForm::Paste)
        pasteSheets = std::make_shared<const PasteSheets>(PasteSheets::of(invoices, arranged, options.pasteHeader));
}

int HandIn::pageCount() const
{
    return SheetPages(arranged.images, arranged.plan, ImageDrawing::OwnResolution, summarySheet, pasteSheets).pageCount();
}

OutputResult HandIn::writePdf(const QString &path, const ShowProgress &show) const
{
    if (const OutputResult problem = pdfOutputProblem(path); problem.hasFailed())
        return problem;
    SheetsPdfExport pdfExport(path, arranged.images, arranged.plan, ImageDrawing::OwnResolution, chosen.marginMillimetres,
                              summarySheet, pasteSheets);
    ExportResult result = ExportResult::Cancelled;
    WorkRun progress(QStringLiteral("正在生成PDF %1/%2"), pdfExport.pageCount());
    show(&progress);
    // The functions handed over hold this method's locals by reference, and result is read right
    // after, so this relies on runOnThread returning only once the work has ended.
    progress.runOnThread(
            [&pdfExport, &result] {
                result = pdfExport.run();
                returnFreedPageMemory(); // here rather than on the caller's thread: it takes a while
            },
            [&pdfExport] { return pdfExport.pagesDone(); }, [&pdfExport] { pdfExport.cancel(); });
    switch (result) {
    case ExportResult::Written:
        return OutputResult::done(path);
    case ExportResult::Cancelled:
        return OutputResult::cancelled();
    case ExportResult::UnreadableInvoice:
        // unreadableIndex() counts images in the sheets' order; arranged.rows turns it into the
        // list's row, and 1 is added to count from one: an image from row 4 is reported as 5.
        return OutputResult::failed(path, pdfNotSaved(path),
                                    damagedPageText(arranged.rows.value(pdfExport.unreadableIndex()) + 1));
    case ExportResult::CannotWrite:
        break;
    }
    return OutputResult::failed(path, pdfNotSaved(path));
}

ListFormat listFormatOf(const QString &path)
{
    // "list.XLSX" is a workbook too; "list.xls" or a name without a suffix is CSV.
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? ListFormat::Workbook : ListFormat::Csv;
}

OutputResult writeInvoiceList(const InvoiceList &invoices, const QString &path, ListFormat format, const ShowProgress &show)
{
    if (const OutputResult problem = listOutputProblem(path); problem.hasFailed())
        return problem;
    // CSV is written here on the caller's thread, and show is never called for it.
    if (format == ListFormat::Csv)
        return writeInvoiceListCsv(path, invoices) ? OutputResult::done(path) : OutputResult::failed(path, listNotSaved(path));
    // The writer works on a thread while the caller goes on; a writer that never ends is
    // ended at its time limit.
    WorkbookRun run(invoices);
    QByteArray workbook;
    bool cancelled = false;
    // The workbook is one step whose done count stays at 0, so the progress tells that work goes
    // on, not how far it is.
    WorkRun progress(QStringLiteral("正在保存清单 %1/%2"), 1);
    show(&progress);
    progress.runOnThread([&run, &workbook] { workbook = run.run(); }, [] { return 0; },
                         [&run, &cancelled] {
                             cancelled = true;
                             run.stop();
                         });
    // Looked at before saving, so a cancelled run leaves path unwritten whatever bytes the stopped
    // writer gave.
    if (cancelled)
        return OutputResult::cancelled();
    return saveInvoiceListWorkbook(path, workbook) ? OutputResult::done(path) : OutputResult::failed(path, listNotSaved(path));
}

bool recordHandedIn(Ledger &ledger, InvoiceList &invoices, const QString &output)
{
    const QList<LedgerRecord> records = handedInRecords(invoices, output);
    const bool kept = ledger.record(records);
    // The list is marked even where the ledger kept nothing; only the returned value tells the
    // caller of that.
    markHandedIn(invoices, records);
    return kept;
}
