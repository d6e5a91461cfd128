/*
 * Takes a batch of paths through to rows of the invoice list. load() first has archives unpacked
 * on a thread, then addAll() sends the files to the render pool and sorts each answer into a new
 * row, XML data joined to its page, a held-back repeat or a refusal. After that the new rows are
 * looked up in the ledger, the caller decides about what is held back, and what remains becomes
 * one undo step. Row numbers noted along the way hold because new rows go to the end of the list.
 */
#include "loading/invoiceloader.h"

#include "invoicelist/invoicelist.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "loading/loadbatch.h"
#include "loading/loadreport.h"
#include "loading/ocrstage.h"
#include "progress/workrun.h"
#include "workerpool/renderpool.h"

#include <QFileInfo>
#include <QHash>
#include <QScopedValueRollback>
#include <QSet>

#include <algorithm>
#include <atomic>

InvoiceLoader::InvoiceLoader(InvoiceList &invoices, UndoHistory &undoHistory, QObject *parent)
    : QObject(parent)
    , invoices(invoices)
    , undoHistory(undoHistory)
    , renderPool(new RenderPool(this))
    , ocr(new OcrStage(invoices, *renderPool, this))
{
}

void InvoiceLoader::startWorkers()
{
    renderPool->startWorkers();
}

LoadOutcome InvoiceLoader::load(const QStringList &paths, const LoadBatch::RefusalCheck &refusalOf,
                                const QSize &previewBox, const HeldBackDecision &addHeldBack)
{
    // isLoading() stays true until load() returns, whichever way it leaves.
    const QScopedValueRollback busy(loading, true);
    const qsizetype countBefore = invoices.count();
    LoadOutcome outcome{LoadReport(renderPool->limits().maxFileBytes, renderPool->limits().timePerFile), {}, {}};
    // Has to live until addAll() is through: its folder holds the unpacked files and goes with it.
    ArchiveExpansion archives(renderPool->limits());
    addAll(unpackArchives(paths, archives, outcome.report), refusalOf, previewBox, outcome.repeats, outcome.report);
    outcome.handedIn = markHandedIn(countBefore);
    // Decided once the list and the preview show what the batch added.
    if (addHeldBack(outcome)) {
        const InvoiceList::Batch listBatch(invoices);
        for (Repeat &repeat : outcome.repeats) {
            repeat.entry.duplicate = true;
            invoices.append(repeat.entry);
        }
    } else if (!outcome.handedIn.isEmpty()) {
        invoices.take(outcome.handedIn); // before the batch becomes a step: never added
    }
    // The batch, repeats and all, is one step to take back.
    QList<qsizetype> added;
    // With 5 rows before and 3 added, rows 5, 6 and 7 form the step; handed-in rows taken out
    // above are no longer counted.
    for (qsizetype row = countBefore; row < invoices.count(); ++row)
        added.append(row);
    if (!added.isEmpty())
        undoHistory.push(new AddInvoices(invoices, added));
    return outcome;
}

QList<BatchFile> InvoiceLoader::unpackArchives(const QStringList &paths, ArchiveExpansion &archives, LoadReport &report)
{
    // Counted with the same test that expand() applies, so that the progress can reach its total.
    const int archiveCount = int(std::count_if(paths.cbegin(), paths.cend(), isArchiveName));
    if (archiveCount == 0) {
        QList<BatchFile> files;
        for (const QString &path : paths)
            files.append({path, path});
        return files;
    }
    QStringList refusals;
    QList<BatchFile> files;
    std::atomic<bool> cancelled{false};
    std::atomic<int> done{0};
    WorkRun progress(QStringLiteral("正在解压发票压缩包 %1/%2"), archiveCount);
    emit workStarted(&progress);
    progress.runOnThread([&] { files = archives.expand(paths, [&refusals](const QString &line) { refusals.append(line); }, cancelled, &done); },
                         [&done] { return done.load(); }, [&cancelled] { cancelled = true; });
    for (const QString &line : std::as_const(refusals))
        report.refuse(line);
    for (const QString &line : archives.notes())
        report.noteAside(line);
    // A cancel drops the plain files of the batch as well, while the refusals and notes so far are
    // still reported.
    return cancelled ? QList<BatchFile>() : files;
}

void InvoiceLoader::addAll(const QList<BatchFile> &files, const LoadBatch::RefusalCheck &refusalOf,
                           const QSize &previewBox, QList<Repeat> &repeats, LoadReport &report)
{
    const InvoiceList::Batch listBatch(invoices);
    QStringList paths;
    QHash<QString, QString> shownOf;
    QHash<QString, QString> originOf;
    for (const BatchFile &file : files) {
        paths.append(file.path);
        shownOf.insert(file.path, file.shown);
        if (!file.origin.isEmpty())
            originOf.insert(file.path, file.origin);
    }
    ArchivePairs pairs(files);
    WorkRun progress(QStringLiteral("正在加载发票 %1/%2"), int(paths.size()));
    emit workStarted(&progress);
    int handled = 0;
    // Rows from here on belong to this batch; joinedXmlPair() takes a match in an earlier row for
    // a repeat.
    const qsizetype batchStart = invoices.count();
    // A file that renders no page is reported as one that cannot be loaded: without an
    // image it would be a row that adds nothing to the sheets.
    const auto add = [this, &progress, &handled, &repeats, &report, &shownOf, &originOf, &pairs,
                      batchStart](const QString &renderedPath, const LoadedInvoice &invoice) {
        const QString path = shownOf.value(renderedPath, renderedPath);
        if (invoice.isNull()) {
            if (!(invoice.failure == LoadFailure::NotInvoice && pairs.isBesideItsPage(renderedPath)))
                report.refuse(path, invoice);
        } else {
            InvoiceEntry entry = entryOf(path, invoice);
            entry.origin = originOf.value(renderedPath);
            const qsizetype repeated = invoices.indexRepeatedBy(entry.facts, entry.contentHash);
            QString disagreement;
            // Comes before the tests for repeats, as XML data with its page's number is also found
            // as a repeat of the page's row.
            if (pairs.joined(invoices, renderedPath, entry, &disagreement)) {
                // An archive's data of the invoice beside its page: one row.
                if (!disagreement.isEmpty())
                    report.noteDisagreement(disagreement);
            } else if (repeated >= 0 && joinedXmlPair(invoices, repeated, batchStart, entry)) {
                // One invoice's data and its page, as one download gives them: one row.
            } else if (repeated >= 0) {
                repeats.append({entry, repeated});
            } else {
                invoices.append(entry);
                // After the append, count() - 1 is the new row: 6 in a list of 7. A held-back
                // repeat is not recorded, so its XML finds no row to join.
                pairs.pageAdded(renderedPath, invoices.count() - 1);
                report.noteOmissions(path, invoice.omissions);
            }
        }
        // Refused, joined and held-back files count as well, so the progress reaches the number of
        // paths.
        progress.setDone(++handled);
    };
    LoadBatch batch(*renderPool, paths, previewBox, refusalOf, add);
    batch.onComplete([&progress] { progress.finish(); });
    progress.onCancel([this, &batch] {
        // Stopped first, so that any answers cancelAll() brings are not handed on as failures.
        batch.stop();
        renderPool->cancelAll();
    });
    // Without files, as after a cancelled unpacking, there is nothing to wait for.
    if (!paths.isEmpty())
        progress.wait();
}

QList<qsizetype> InvoiceLoader::markHandedIn(qsizetype first)
{
    QList<qsizetype> rows;
    for (qsizetype row = first; row < invoices.count(); ++row)
        rows.append(row);
    return markHandedIn(rows);
}

// Asks the ledger once for the keys of all rows, then goes through the rows again and takes the
// record of each one's first known key.
QList<qsizetype> InvoiceLoader::markHandedIn(const QList<qsizetype> &rows)
{
    QList<qsizetype> found;
    if (!ledgerLookup || rows.isEmpty())
        return found;
    QStringList keys;
    for (const qsizetype row : rows) {
        const InvoiceEntry &entry = invoices.at(row);
        keys.append(ledgerKeys(entry.facts, entry.readFacts, entry.contentHash));
    }
    // No value means that the ledger could not answer, unlike an empty hash; the rows' marks then
    // stay as they are.
    const std::optional<QHash<QString, LedgerRecord>> records = ledgerLookup(keys);
    if (!records)
        return found;
    QStringList texts;
    for (const qsizetype row : rows) {
        const InvoiceEntry &entry = invoices.at(row);
        for (const QString &key : ledgerKeys(entry.facts, entry.readFacts, entry.contentHash)) {
            const auto record = records->constFind(key);
            if (record != records->cend()) {
                // found and texts grow together, so that each text belongs to the row at the same
                // index; the break keeps a row with two known keys from being listed twice.
                found.append(row);
                texts.append(handedInText(*record));
                break;
            }
        }
    }
    invoices.setHandedIn(found, texts);
    return found;
}

void InvoiceLoader::setLimits(const RenderLimits &limits)
{
    renderPool->setLimits(limits);
}
