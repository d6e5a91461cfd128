#include "cli/commandlinemerge.h"

#include "invoicelist/invoicecsv.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoiceworkbook.h"
#include "ledger/ledger.h"
#include "ledger/listrecords.h"
#include "ledger/sharedledgersettings.h"
#include "loading/archiveexpansion.h"
#include "loading/droppedfiles.h"
#include "loading/loadbatch.h"
#include "loading/loadreport.h"
#include "loading/ocrstage.h"
#include "loading/readablenames.h"
#include "printing/sheetprinting.h"
#include "savedfiles/outputcheck.h"
#include "sheets/pastesheet.h"
#include "sheets/pdfexport.h"
#include "sheets/sheetarrangement.h"
#include "summary/summarysheet.h"
#include "workerpool/renderpool.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

// The box preview copies are made for: the merge shows none, but the workers make them.
const QSize previewBox(600, 600);

void say(std::FILE *err, const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), err);
    std::fputc('\n', err);
    std::fflush(err);
}

// "已处理 37/120": on a terminal one line that updates, elsewhere a line each tenth.
class ProgressLine
{
public:
    ProgressLine(std::FILE *err, int count)
        : err(err)
        , count(count)
        , terminal(isatty(fileno(err)))
    {
    }

    void done(int handled)
    {
        const QString text = QStringLiteral("已处理 %1/%2").arg(handled).arg(count);
        if (terminal) {
            std::fprintf(err, "\r%s", text.toLocal8Bit().constData());
            if (handled == count)
                std::fputc('\n', err);
            std::fflush(err);
        } else if (handled * 10 / count > shownTenths || handled == count) {
            shownTenths = handled * 10 / count;
            say(err, text);
        }
    }

    // A line of its own, not written over the updating one.
    void tell(const QString &line)
    {
        if (terminal)
            std::fputs("\r\x1b[K", err);
        say(err, line);
    }

private:
    std::FILE *err;
    const int count;
    const bool terminal;
    int shownTenths = 0;
};

DroppedFiles filesOfInputs(const QStringList &inputs, ReadableNames &names)
{
    QList<QUrl> urls;
    for (const QString &input : inputs)
        urls.append(QUrl::fromLocalFile(QFileInfo(input).absoluteFilePath()));
    return filesOfDrop(urls, names);
}

// Waits until OCR has read every picture; returns how many it could not read, each named.
int waitForOcr(const InvoiceList &invoices, std::FILE *err)
{
    // Pictures read while the rest of the batch rendered are counted too.
    if (const qsizetype pending = invoices.ocrPendingCount(); pending > 0) {
        say(err, QStringLiteral("正在识别 %1 张图片中的发票内容……").arg(pending));
        QEventLoop loop;
        QObject::connect(&invoices, &InvoiceList::changed, &loop, [&] {
            if (invoices.ocrPendingCount() == 0)
                loop.quit();
        });
        loop.exec();
    }
    QStringList unread;
    for (const InvoiceEntry &entry : invoices.entries()) {
        if (entry.ocrState == OcrState::Failed)
            unread.append(QStringLiteral("%1（%2）").arg(QFileInfo(entry.path).fileName(), ocrFailureText(entry)));
    }
    if (!unread.isEmpty())
        say(err, QStringLiteral("%1 张图片未能识别：%2").arg(unread.size()).arg(unread.join(QStringLiteral("、"))));
    return int(unread.size());
}

// Loads the files into invoices as the window's loader does; returns how many were refused,
// with the pictures OCR could not read.
int load(const DroppedFiles &dropped, const MergeRequest &request, InvoiceList &invoices, std::FILE *err)
{
    RenderPool pool;
    pool.startWorkers();
    LoadReport reasons(pool.limits().maxFileBytes, pool.limits().timePerFile);
    int refused = 0;
    // Archives first: their invoices take their places.
    ArchiveExpansion archives(pool.limits());
    const std::atomic<bool> never{false};
    const QList<BatchFile> files = archives.expand(dropped.paths, [&](const QString &line) {
        ++refused;
        say(err, QStringLiteral("无法加载：%1").arg(line));
    }, never);
    QStringList paths;
    QHash<QString, QString> shownOf;
    for (const BatchFile &file : files) {
        paths.append(file.path);
        shownOf.insert(file.path, file.shown);
    }
    if (paths.isEmpty())
        return refused;
    ArchivePairs pairs(files);
    ProgressLine progress(err, int(paths.size()));
    int handled = 0;
    const auto add = [&](const QString &renderedPath, const LoadedInvoice &invoice) {
        const QString path = shownOf.value(renderedPath, renderedPath);
        if (invoice.isNull() && invoice.failure == LoadFailure::NotInvoice && pairs.isBesideItsPage(renderedPath)) {
            // XML beside its page that is no invoice's data: nothing to tell.
        } else if (invoice.isNull()) {
            ++refused;
            progress.tell(QStringLiteral("无法加载：%1（%2）").arg(path, reasons.reasonFor(invoice.failure)));
        } else {
            InvoiceEntry entry = entryOf(path, invoice);
            QString disagreement;
            if (pairs.joined(invoices, renderedPath, entry, &disagreement)) {
                if (!disagreement.isEmpty())
                    progress.tell(disagreement);
                progress.done(++handled);
                return;
            }
            const qsizetype repeated = invoices.indexRepeatedBy(entry.facts, entry.contentHash);
            if (repeated >= 0 && joinedXmlPair(invoices, repeated, 0, entry)) {
                progress.done(++handled);
                return;
            }
            entry.duplicate = repeated >= 0;
            if (repeated < 0 || request.keepRepeats) {
                invoices.append(entry);
                pairs.pageAdded(renderedPath, invoices.count() - 1);
            }
            if (repeated >= 0)
                progress.tell(QStringLiteral("%1重复的发票：%2（与 %3 重复）")
                                      .arg(request.keepRepeats ? QStringLiteral("保留") : QStringLiteral("跳过"), path,
                                           invoices.at(repeated).path));
        }
        progress.done(++handled);
    };
    const auto refusalOf = [unreachable = dropped.unreachable](const QString &path) {
        if (unreachable.contains(path))
            return LoadFailure::UnreadableName;
        return hasInvoiceSuffix(path) ? LoadFailure::None : LoadFailure::NotInvoice;
    };
    // The list, the summary, the paste sheets' sums and the buyer check tell what pictures
    // say: those wait for OCR.
    std::optional<OcrStage> ocr;
    if (!request.listPath.isEmpty() || request.summary || request.pasteSheet || request.buyer.isSet())
        ocr.emplace(invoices, pool);
    QEventLoop loop;
    bool complete = false;
    LoadBatch batch(pool, paths, previewBox, refusalOf, add);
    batch.onComplete([&] {
        complete = true;
        loop.quit();
    });
    if (!complete)
        loop.exec();
    if (ocr)
        refused += waitForOcr(invoices, err);
    return refused;
}

ArrangedSheets arranged(const MergeRequest &request, const InvoiceList &invoices)
{
    SheetArrangement arrangement{request.invoicesPerSheet, request.byKind};
    arrangement.form = request.pasteSheet ? SheetForm::Paste : SheetForm::Cut;
    return arrangeSheets(invoices, arrangement);
}

// The paste sheets' frames, with the head the user typed in the window; none for cut sheets.
std::shared_ptr<const PasteSheets> pasteSheetsOf(const InvoiceList &invoices, const ArrangedSheets &sheets)
{
    if (sheets.form != SheetForm::Paste)
        return nullptr;
    return std::make_shared<const PasteSheets>(PasteSheets::of(invoices, sheets, savedPasteHeader()));
}

// Writes the PDF; its pages, or nothing where it could not be written.
std::optional<int> writePdf(const MergeRequest &request, const InvoiceList &invoices,
                            std::shared_ptr<const SummarySheet> summary)
{
    const ArrangedSheets sheets = arranged(request, invoices);
    SheetsPdfExport pdf(request.output, sheets.images, sheets.plan, ImageDrawing::OwnResolution,
                        PageMargins::defaultMillimetres, std::move(summary), pasteSheetsOf(invoices, sheets));
    if (pdf.run() != ExportResult::Written)
        return std::nullopt;
    return pdf.pageCount();
}

bool writeList(const QString &path, const InvoiceList &invoices)
{
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? writeInvoiceListWorkbook(path, invoices)
                                                                        : writeInvoiceListCsv(path, invoices);
}

// The queue named, or the system's default; empty, with what is wrong in problem, where
// there is none to print to.
QString printQueue(const MergeRequest &request, QString &problem)
{
    const QString queue = request.queue.isEmpty() ? QPrinterInfo::defaultPrinterName() : request.queue;
    if (queue.isEmpty())
        problem = QStringLiteral("没有默认打印机：请用 --print=QUEUE 指定打印队列");
    else if (!QPrinterInfo::availablePrinterNames().contains(queue))
        problem = QStringLiteral("没有这台打印机：%1").arg(queue);
    return problem.isEmpty() ? queue : QString();
}

// Prints on the queue; what went wrong, or nothing.
QString print(const QString &queue, const ArrangedSheets &sheets, std::shared_ptr<const SummarySheet> summary,
              std::shared_ptr<const PasteSheets> paste)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(QStringLiteral("发票"));
    SheetsPrintJob job(printer, sheets.images, sheets.plan, std::move(summary), std::move(paste));
    switch (job.run()) {
    case PrintResult::Printed:
        return {};
    case PrintResult::UnreadableInvoice:
        return QStringLiteral("打印失败：无法读取发票：%1").arg(job.unreadableInvoice());
    case PrintResult::CannotOpenPrinter:
        return QStringLiteral("无法打开打印机：%1").arg(queue);
    case PrintResult::Cancelled:
    case PrintResult::JobFailed:
        break;
    }
    return QStringLiteral("打印失败：%1").arg(job.failure().isEmpty() ? queue : job.failure());
}

// Told before any file is read: a save that cannot succeed would otherwise be found only
// once every invoice is rendered.
bool outputsCanBeWritten(const MergeRequest &request, std::FILE *err)
{
    for (const auto &[path, failure] : {std::pair(request.output, QStringLiteral("无法保存PDF文件：%1（%2）")),
                                        std::pair(request.listPath, QStringLiteral("无法保存发票清单：%1（%2）"))}) {
        if (path.isEmpty())
            continue;
        if (const QString problem = outputProblem(path); !problem.isEmpty()) {
            say(err, failure.arg(path, problem));
            return false;
        }
    }
    return true;
}

// An output that would replace one of the invoices merged, or the other output: the
// user's original would be lost to the merge. Empty when there is none.
QString outputOverOriginal(const MergeRequest &request, const QStringList &inputFiles)
{
    if (!request.output.isEmpty() && !request.listPath.isEmpty() && isSameFile(request.output, request.listPath))
        return QStringLiteral("--output 与 --list 不能是同一个文件：%1").arg(request.output);
    for (const QString &output : {request.output, request.listPath}) {
        if (output.isEmpty())
            continue;
        for (const QString &input : inputFiles) {
            if (isSameFile(output, input))
                return QStringLiteral("不能覆盖要合并的发票原件：%1").arg(output);
        }
    }
    return {};
}

// The inputs that are there; each one missing is told and counted.
QStringList existingInputs(const QStringList &inputs, int &missing, std::FILE *err)
{
    QStringList existing;
    for (const QString &input : inputs) {
        if (QFileInfo::exists(input)) {
            existing.append(input);
        } else {
            ++missing;
            say(err, QStringLiteral("无法加载：%1（文件不存在）").arg(input));
        }
    }
    return existing;
}

// Invoices made out to another buyer than the one given are told; they stay, marked in
// the list and the summary, for the user to decide.
void tellWrongBuyers(const InvoiceList &invoices, std::FILE *err)
{
    for (const InvoiceEntry &entry : invoices.entries()) {
        if (const QString why = invoices.buyerMismatchOf(entry); !why.isEmpty())
            say(err, QStringLiteral("抬头不符：%1（%2）").arg(entry.path, why));
    }
}

// Invoices the ledger has as handed in are told, and left out unless repeats are kept.
void skipHandedIn(InvoiceList &invoices, Ledger &ledger, bool keep, std::FILE *err)
{
    QStringList keys;
    for (const InvoiceEntry &entry : invoices.entries())
        keys.append(ledgerKeys(entry.facts, entry.readFacts, entry.contentHash));
    const std::optional<QHash<QString, LedgerRecord>> found = ledger.find(keys, 10'000);
    if (!found) {
        say(err, QStringLiteral("台账不可用，未核对已交过的发票：%1").arg(ledger.problem()));
        return;
    }
    QList<qsizetype> handedIn;
    for (qsizetype row = 0; row < invoices.count(); ++row) {
        const InvoiceEntry &entry = invoices.at(row);
        const QStringList keysOfRow = ledgerKeys(entry.facts, entry.readFacts, entry.contentHash);
        const auto known = std::find_if(keysOfRow.cbegin(), keysOfRow.cend(), [&found](const QString &key) { return found->contains(key); });
        if (known == keysOfRow.cend())
            continue;
        const auto record = found->constFind(*known);
        handedIn.append(row);
        say(err, QStringLiteral("%1已交过的发票：%2（%3）")
                         .arg(keep ? QStringLiteral("保留") : QStringLiteral("跳过"), invoices.at(row).path, handedInText(*record)));
    }
    if (!keep && !handedIn.isEmpty())
        invoices.take(handedIn);
}

// The sheets written or printed go on the ledger, or wait in its outbox, told so; false
// where not even the outbox kept them: an invoice handed in would not be known as such.
bool recordHandedIn(Ledger &ledger, const InvoiceList &invoices, const QString &savedPdf, const QString &printedOn,
                    std::FILE *err)
{
    bool kept = true;
    if (!savedPdf.isEmpty())
        kept = ledger.record(handedInRecords(invoices, savedOutput(savedPdf))) && kept;
    if (!printedOn.isEmpty())
        kept = ledger.record(handedInRecords(invoices, printedOutput(printedOn))) && kept;
    if (!kept) {
        say(err, ledger.problem());
        return false;
    }
    if ((!savedPdf.isEmpty() || !printedOn.isEmpty()) && !ledger.waitForWrites(10'000)) {
        const QString problem = ledger.problem().isEmpty() ? QStringLiteral("台账没有及时回应") : ledger.problem();
        say(err, QStringLiteral("台账暂不可用，记录将在下次可用时补上：%1").arg(problem));
    }
    return true;
}

} // namespace

MergeStatus runCommandLineMerge(const QStringList &inputs, const MergeRequest &request, std::FILE *err)
{
    int missing = 0;
    ReadableNames names;
    const DroppedFiles files = filesOfInputs(existingInputs(inputs, missing, err), names);
    if (const QString overwrite = outputOverOriginal(request, files.paths); !overwrite.isEmpty()) {
        say(err, overwrite);
        return UsageError;
    }
    if (!outputsCanBeWritten(request, err))
        return NothingWritten;
    QString queue;
    if (request.print) {
        QString problem;
        queue = printQueue(request, problem);
        if (queue.isEmpty()) {
            say(err, problem);
            return NothingWritten;
        }
    }
    if (files.paths.isEmpty()) {
        say(err, QStringLiteral("所给的文件和文件夹中没有发票文件（PDF、OFD或图片）"));
        return NothingWritten;
    }
    InvoiceList invoices;
    invoices.setTrimByDefault(request.trim);
    invoices.setOwnBuyer(request.buyer);
    const int refused = missing + load(files, request, invoices, err);
    if (invoices.isEmpty()) {
        say(err, QStringLiteral("没有能读取的发票，未写入任何文件"));
        return NothingWritten;
    }
    Ledger ledger;
    useChosenLedgerNow(ledger);
    skipHandedIn(invoices, ledger, request.keepRepeats, err);
    if (invoices.isEmpty()) {
        say(err, QStringLiteral("所给的发票都已交过，未写入任何文件（要再次合并请加 --keep-repeats）"));
        return NothingWritten;
    }
    tellWrongBuyers(invoices, err);
    const auto summary =
            request.summary ? std::make_shared<const SummarySheet>(SummarySheet::of(invoices, arranged(request, invoices).rows))
                            : nullptr;
    // Each output in turn, stopping at the first that fails: what was written stays.
    int written = 0;
    bool failed = false;
    QString savedPdf, printedOn;
    if (!request.output.isEmpty()) {
        if (const std::optional<int> pages = writePdf(request, invoices, summary)) {
            ++written;
            savedPdf = request.output;
            say(err, QStringLiteral("已写入 %1：%2 张发票，%3 页").arg(request.output).arg(invoices.count()).arg(*pages));
        } else {
            say(err, QStringLiteral("无法保存PDF文件：%1").arg(request.output));
            failed = true;
        }
    }
    if (!failed && !request.listPath.isEmpty()) {
        if (writeList(request.listPath, invoices)) {
            ++written;
            say(err, QStringLiteral("已写入 %1：%2 张发票").arg(request.listPath).arg(invoices.count()));
        } else {
            say(err, QStringLiteral("无法保存发票清单：%1").arg(request.listPath));
            failed = true;
        }
    }
    if (!failed && request.print) {
        const ArrangedSheets sheets = arranged(request, invoices);
        if (const QString problem = print(queue, sheets, summary, pasteSheetsOf(invoices, sheets)); problem.isEmpty()) {
            ++written;
            printedOn = queue;
        } else {
            say(err, problem);
            failed = true;
        }
    }
    if (written == 0)
        return NothingWritten;
    if (!recordHandedIn(ledger, invoices, savedPdf, printedOn, err))
        failed = true;
    return refused > 0 || failed ? MergedWithRefusals : Merged;
}
