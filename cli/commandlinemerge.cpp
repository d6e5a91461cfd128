#include "cli/commandlinemerge.h"

#include "closing/reachsum.h"
#include "handin/handin.h"
#include "handin/sheetsettings.h"
#include "helperprograms/popplerenvironment.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/undohistory.h"
#include "ledger/ledger.h"
#include "ledger/listrecords.h"
#include "ledger/sharedledgersettings.h"
#include "loading/droppedfiles.h"
#include "loading/invoiceloader.h"
#include "loading/loadreport.h"
#include "loading/ocrstage.h"
#include "loading/readablenames.h"
#include "mailbox/fetchedmail.h"
#include "mailbox/mailfetch.h"
#include "mailbox/mailsettings.h"
#include "printing/sheetprinting.h"
#include "progress/workrun.h"
#include "savedfiles/outputcheck.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSet>
#include <QTemporaryDir>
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
    // Text goes out in the system's local encoding, and the flush makes each line show at once
    // even where the stream is buffered.
    std::fputs(line.toLocal8Bit().constData(), err);
    std::fputc('\n', err);
    std::fflush(err);
}

// A run's progress in its own words ("正在加载发票 37/120"): on a terminal one line that
// updates, elsewhere a line each tenth.
class ProgressLine
{
public:
    ProgressLine(std::FILE *err, const WorkRun &run)
        : err(err)
        , run(run)
        , terminal(isatty(fileno(err)))
    {
    }

    void update()
    {
        const int handled = run.done();
        const int count = std::max(1, run.total());
        const QString text = run.label();
        if (terminal) {
            std::fprintf(err, "\r\x1b[K%s", text.toLocal8Bit().constData());
            if (handled >= count)
                std::fputc('\n', err);
            std::fflush(err);
        } else if (handled * 10 / count > shownTenths || handled >= count) {
            shownTenths = handled * 10 / count;
            say(err, text);
        }
    }

private:
    std::FILE *err;
    const WorkRun &run;
    const bool terminal;
    // The last tenth printed; used only when the stream is not a terminal.
    int shownTenths = 0;
};

// Tells the run's progress for as long as it lasts.
void tellProgress(WorkRun *run, std::FILE *err)
{
    auto *line = new ProgressLine(err, *run);
    QObject::connect(run, &WorkRun::progressed, run, [line] { line->update(); });
    QObject::connect(run, &QObject::destroyed, [line] { delete line; });
}

DroppedFiles filesOfInputs(const QStringList &inputs, ReadableNames &names)
{
    QList<QUrl> urls;
    // Paths are made absolute against the current directory first, because a file URL made from a
    // relative path would not say which folder it starts from.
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

// The invoices a batch held back, a line each, as the merge keeps or skips them.
void tellHeldBack(const LoadOutcome &outcome, const InvoiceList &invoices, bool kept, std::FILE *err)
{
    const QString what = kept ? QStringLiteral("保留") : QStringLiteral("跳过");
    for (const LoadOutcome::Repeat &repeat : outcome.repeats)
        say(err, QStringLiteral("%1重复的发票：%2（与 %3 重复）").arg(what, repeat.entry.path, invoices.at(repeat.repeatedRow).path));
    for (const qsizetype row : outcome.handedIn)
        say(err, QStringLiteral("%1已交过的发票：%2（%3）").arg(what, invoices.at(row).path, invoices.at(row).handedIn));
}

struct Loaded
{
    int refused = 0;       // files, with the pictures OCR could not read
    int handedInLeft = 0;  // invoices left out as handed in before
};

// Loads the files into invoices through the window's loader: the repeats and those the
// ledger has as handed in go in only where the request keeps repeats. What could not
// be added, and what was held back, is told.
Loaded load(const DroppedFiles &dropped, const MergeRequest &request, InvoiceList &invoices, Ledger &ledger,
            std::FILE *err)
{
    UndoHistory history;
    InvoiceLoader loader(invoices, history);
    QObject::connect(&loader, &InvoiceLoader::workStarted, [err](WorkRun *run) { tellProgress(run, err); });
    loader.setLedgerLookup([&ledger, err](const QStringList &keys) {
        std::optional<QHash<QString, LedgerRecord>> found = ledger.find(keys, 10'000);
        if (!found)
            say(err, QStringLiteral("台账不可用，未核对已交过的发票：%1").arg(ledger.problem()));
        return found;
    });
    // The list, the summary, the paste sheets' sums and the buyer check tell what pictures
    // say: only then are they read.
    const bool needsFacts = !request.listPath.isEmpty() || request.summary || request.pasteSheet || request.buyer.isSet();
    loader.ocrStage().setReading(needsFacts);
    const auto refusalOf = [unreachable = dropped.unreachable](const QString &path) {
        if (unreachable.contains(path))
            return LoadFailure::UnreadableName;
        return hasInvoiceSuffix(path) ? LoadFailure::None : LoadFailure::NotInvoice;
    };
    Loaded loaded;
    const LoadOutcome outcome = loader.load(dropped.paths, refusalOf, previewBox, [&](const LoadOutcome &outcome) {
        for (const QString &line : outcome.report.lines())
            say(err, line);
        tellHeldBack(outcome, invoices, request.keepRepeats, err);
        return request.keepRepeats;
    });
    loaded.refused = int(outcome.report.refusedCount());
    loaded.handedInLeft = request.keepRepeats ? 0 : int(outcome.handedIn.size());
    if (needsFacts)
        loaded.refused += waitForOcr(invoices, err);
    return loaded;
}

// The sheets as the options ask for them; what the command line has no option for (the
// paste sheets' head, the white border, tickets a sheet by kind) as the window saved it.
HandInOptions handInOptionsOf(const MergeRequest &request)
{
    HandInOptions options = savedHandInOptions();
    options.arrangement.invoicesPerSheet = request.invoicesPerSheet;
    options.arrangement.byKind = request.byKind;
    options.arrangement.form = request.pasteSheet ? SheetForm::Paste : SheetForm::Cut;
    options.summary = request.summary;
    return options;
}

// No progress is shown: the merge's lines say what was written.
void showNoProgress(WorkRun *)
{
}

// The queue named, or the system's default; empty, with what is wrong in problem, where
// there is none to print to.
QString printQueue(const MergeRequest &request, QString &problem)
{
    // The default printer goes through the same check as a named one. The comparison is
    // case-sensitive, so the name must be written as the system lists it.
    const QString queue = request.queue.isEmpty() ? QPrinterInfo::defaultPrinterName() : request.queue;
    if (queue.isEmpty())
        problem = QStringLiteral("没有默认打印机：请用 --print=QUEUE 指定打印队列");
    else if (!QPrinterInfo::availablePrinterNames().contains(queue))
        problem = QStringLiteral("没有这台打印机：%1").arg(queue);
    // The result rests on problem, so the caller must pass it in empty.
    return problem.isEmpty() ? queue : QString();
}

OutputResult print(const QString &queue, const HandIn &handIn)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue);
    prepareSheetPrinter(printer, handIn.options().marginMillimetres);
    const std::unique_ptr<SheetsPrintJob> job = printJobOf(printer, handIn);
    return printOutcome(job->run(), queue, *job);
}

// Told before any file is read: a save that cannot succeed would otherwise be found only
// once every invoice is rendered.
bool outputsCanBeWritten(const MergeRequest &request, std::FILE *err)
{
    for (const OutputResult &problem : {request.output.isEmpty() ? OutputResult::done({}) : pdfOutputProblem(request.output),
                                        request.listPath.isEmpty() ? OutputResult::done({}) : listOutputProblem(request.listPath)}) {
        if (problem.hasFailed()) {
            say(err, problem.line());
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
        // These are the files gathered from the inputs, not the arguments as typed, so a file
        // found through a given folder is protected too.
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
            // Added to the caller's count, which later goes into refused: one missing input is
            // enough for the run to end as MergedWithRefusals.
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

// The sheets written or printed go on the ledger, or wait in its outbox, told so; false
// where not even the outbox kept them: an invoice handed in would not be known as such.
bool recordHandedIn(Ledger &ledger, InvoiceList &invoices, const QStringList &outputs, std::FILE *err)
{
    bool kept = true;
    for (const QString &output : outputs)
        kept = recordHandedIn(ledger, invoices, output) && kept;
    if (!kept) {
        say(err, ledger.problem());
        return false;
    }
    if (!outputs.isEmpty() && !ledger.waitForWrites(10'000)) {
        const QString problem = ledger.problem().isEmpty() ? QStringLiteral("台账没有及时回应") : ledger.problem();
        say(err, QStringLiteral("台账暂不可用，记录将在下次可用时补上：%1").arg(problem));
    }
    return true;
}

// 凑票: keeps only the invoices whose totals come closest to the allowance, and says which;
// false where none fits.
bool keepOnlyReaching(InvoiceList &invoices, qint64 allowance, std::FILE *err)
{
    const ReachSelection selection = reachSumOf(invoices.entries(), allowance);
    if (selection.chosen.isEmpty()) {
        say(err, QStringLiteral("凑票：没有能凑进额度 %1 的发票，未写入任何文件").arg(formatAmount(allowance)));
        return false;
    }
    say(err, QStringLiteral("凑票：额度 %1，选中 %2 张，合计 %3")
                     .arg(formatAmount(allowance))
                     .arg(selection.chosen.size())
                     .arg(formatAmount(selection.sum)));
    for (const qsizetype row : selection.chosen)
        say(err, QStringLiteral("  %1（%2）").arg(QFileInfo(invoices.at(row).path).fileName(), formatAmount(*invoices.at(row).facts.total)));
    for (qsizetype row = invoices.count() - 1; row >= 0; --row) {
        if (!selection.chosen.contains(row))
            invoices.removeAt(row);
    }
    return true;
}

// The new mail of the request's mailbox, fetched into folder; nothing, with the status to
// end with, where it cannot be had at all.
struct MailRun
{
    MailAccount account;
    FetchedMessages fetched;
};

std::optional<MailRun> fetchMail(const MergeRequest &request, FetchedMail &store, const QString &folder,
                                 MergeStatus *status, std::FILE *err)
{
    QString problem;
    std::optional<MailAccount> account = mailAccountNamed(request.mailAccount, &problem);
    if (!account) {
        say(err, problem);
        *status = UsageError;
        return std::nullopt;
    }
    if (!request.mailAuthority.isEmpty())
        account->caFile = request.mailAuthority;
    // The environment or the keychain, not the command: a command line is seen by every
    // user of the machine.
    QString password = qEnvironmentVariable("TAVREL_MAIL_PASSWORD");
    if (password.isEmpty())
        password = mailPasswordNow(*account);
    if (password.isEmpty()) {
        say(err, QStringLiteral("需要邮箱密码：请设置环境变量 TAVREL_MAIL_PASSWORD，或在窗口中收取一次以保存密码"));
        *status = NothingWritten;
        return std::nullopt;
    }
    if (!store.problem().isEmpty()) {
        say(err, QStringLiteral("无法记录已收取的邮件：%1").arg(store.problem()));
        *status = NothingWritten;
        return std::nullopt;
    }
    say(err, QStringLiteral("正在收取 %1 中 %2 以来的邮件").arg(account->folder, request.mailSince.toString(Qt::ISODate)));
    const std::atomic<bool> never{false};
    MailRun run{*account, fetchNewMail(
                                  *account, password, request.mailSince, folder, store, never,
                                  [err](qsizetype done, qsizetype total) {
                                      say(err, QStringLiteral("已收取邮件 %1/%2").arg(done).arg(total));
                                  },
                                  request.mailAgain ? FetchWhich::All : FetchWhich::New)};
    for (const auto &[uid, why] : std::as_const(run.fetched.refused)) {
        say(err, QStringLiteral("未收取第 %1 封邮件：%2").arg(uid).arg(why));
        store.remember(run.account, run.fetched.uidValidity, uid, why);
    }
    if (!run.fetched.problem.isEmpty()) {
        say(err, run.fetched.left > 0 ? QStringLiteral("%1（还有 %2 封邮件下次再收）").arg(run.fetched.problem).arg(run.fetched.left)
                                      : run.fetched.problem);
        if (run.fetched.files.isEmpty()) {
            *status = NothingWritten;
            return std::nullopt;
        }
    }
    return run;
}

// settled: every invoice read was handed in to the outputs, or was one before, or none could be read.
MergeStatus mergeFiles(const QStringList &given, int missing, ReadableNames &names, const MergeRequest &request,
                       std::FILE *err, bool *settled);

} // namespace

MergeStatus runCommandLineMerge(const QStringList &inputs, const MergeRequest &request, std::FILE *err)
{
    // The workers find the PDF library's data as the window's do.
    setupPopplerEnvironment();
    int missing = 0;
    ReadableNames names;
    QStringList given = existingInputs(inputs, missing, err);
    // Fetched messages stay for as long as the merge reads them.
    const QTemporaryDir mailFolder;
    std::optional<FetchedMail> store;
    std::optional<MailRun> mail;
    if (!request.mailAccount.isEmpty()) {
        store.emplace();
        MergeStatus status = Merged;
        mail = fetchMail(request, *store, mailFolder.path(), &status, err);
        if (!mail)
            return status;
        if (mail->fetched.files.isEmpty() && mail->fetched.problem.isEmpty()) {
            if (mail->fetched.refused.isEmpty())
                say(err, QStringLiteral("没有新的发票邮件"));
            if (given.isEmpty())
                return mail->fetched.refused.isEmpty() ? Merged : NothingWritten;
        }
        given += mail->fetched.files;
    }
    bool settled = false;
    const MergeStatus status = mergeFiles(given, missing, names, request, err, &settled);
    // Mail whose invoices were handed in, or that carried none, is not fetched again; mail
    // whose invoices could not be written out is.
    if (mail && settled) {
        for (const quint32 uid : std::as_const(mail->fetched.uids)) {
            if (!store->remember(mail->account, mail->fetched.uidValidity, uid))
                say(err, QStringLiteral("无法记录已收取的邮件，下次将再次收取"));
        }
    }
    return status;
}

namespace {

MergeStatus mergeFiles(const QStringList &given, int missing, ReadableNames &names, const MergeRequest &request,
                       std::FILE *err, bool *settled)
{
    const DroppedFiles files = filesOfInputs(given, names);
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
    Ledger ledger;
    useChosenLedgerNow(ledger);
    const Loaded loaded = load(files, request, invoices, ledger, err);
    const int refused = missing + loaded.refused;
    if (invoices.isEmpty()) {
        say(err, loaded.handedInLeft > 0 ? QStringLiteral("所给的发票都已交过，未写入任何文件（要再次合并请加 --keep-repeats）")
                                         : QStringLiteral("没有能读取的发票，未写入任何文件"));
        *settled = true;
        return NothingWritten;
    }
    if (request.reachFen > 0 && !keepOnlyReaching(invoices, request.reachFen, err))
        return NothingWritten;
    tellWrongBuyers(invoices, err);
    const HandIn handIn(invoices, handInOptionsOf(request));
    // Each output in turn, stopping at the first that fails: what was written stays.
    int written = 0;
    bool failed = false;
    QStringList handedInTo;
    const auto tell = [&](const OutputResult &result, const QString &doneLine) {
        if (result.isDone()) {
            ++written;
            if (!doneLine.isEmpty())
                say(err, doneLine);
        } else {
            say(err, result.line());
            failed = true;
        }
        return result.isDone();
    };
    if (!request.output.isEmpty()
        && tell(handIn.writePdf(request.output, showNoProgress),
                QStringLiteral("已写入 %1：%2 张发票，%3 页").arg(request.output).arg(invoices.count()).arg(handIn.pageCount())))
        handedInTo.append(savedOutput(request.output));
    if (!failed && !request.listPath.isEmpty())
        tell(writeInvoiceList(invoices, request.listPath, listFormatOf(request.listPath), showNoProgress),
             QStringLiteral("已写入 %1：%2 张发票").arg(request.listPath).arg(invoices.count()));
    if (!failed && request.print && tell(print(queue, handIn), {}))
        handedInTo.append(printedOutput(queue));
    if (written == 0)
        return NothingWritten;
    if (!recordHandedIn(ledger, invoices, handedInTo, err))
        failed = true;
    *settled = !failed;
    return refused > 0 || failed ? MergedWithRefusals : Merged;
}

} // namespace
