#pragma once

#include "invoicelist/invoicelist.h"
#include "ledger/ledgerrecord.h"
#include "loading/archiveexpansion.h"
#include "loading/loadbatch.h"
#include "loading/loadoutcome.h"

#include <QHash>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <functional>
#include <optional>

class OcrStage;
class UndoHistory;
class RenderPool;
class WorkRun;
struct RenderLimits;

// Loads invoice files in the render workers and appends each one that renders to the
// list, in the order given (an archive of invoices in its place, unpacked by a worker),
// with progress and a way to cancel. Invoices that repeat one already in the list (the
// same code and number, or the same file content) are held back, and those the ledger
// has as handed in are marked; the face that loads decides, at the end, whether they go
// in. It asks nothing itself.
class InvoiceLoader : public QObject
{
    Q_OBJECT

public:
    // Each batch goes on undoHistory as one step. The workers start with the first file.
    InvoiceLoader(InvoiceList &invoices, UndoHistory &undoHistory, QObject *parent = nullptr);
    // Starts them ahead of it: they warm up while the user chooses.
    void startWorkers();

    // Given what a batch brought, tells what could not be added and returns whether the
    // invoices held back go in too (the repeats, marked, and those handed in); where it
    // says no, those handed in are taken out again before the batch becomes a step.
    using HeldBackDecision = std::function<bool(const LoadOutcome &outcome)>;

    // Returns once every file is added or reported, or the user cancelled the rest, with
    // what the batch brought. Files that refusalOf refuses are reported without being
    // opened. Each image's preview copy is fitted to previewBox.
    LoadOutcome load(const QStringList &paths, const LoadBatch::RefusalCheck &refusalOf, const QSize &previewBox,
                     const HeldBackDecision &addHeldBack);
    bool isLoading() const { return loading; }
    // Marks those of rows that the ledger has, by any of their keys (a number typed or read
    // since they were added); returns them. Waits for the ledger's answer within its deadline.
    QList<qsizetype> markHandedIn(const QList<qsizetype> &rows);

    // How far the render workers may go with one file.
    void setLimits(const RenderLimits &limits);

    // Finds invoices in the ledger of those handed in, by their keys (ledgerKey); nothing
    // where the ledger cannot answer, and then no invoice is held back for it.
    using LedgerLookup = std::function<std::optional<QHash<QString, LedgerRecord>>(const QStringList &keys)>;
    void setLedgerLookup(LedgerLookup lookup) { ledgerLookup = std::move(lookup); }

    // What reads the facts of pictures and scans by OCR once they are in the list.
    OcrStage &ocrStage() { return *ocr; }

signals:
    // A batch's files are being loaded, for as long as run lives: how far it has come, and
    // a way to cancel the rest.
    void workStarted(WorkRun *run);

private:
    using Repeat = LoadOutcome::Repeat;
    // The files of paths, each archive replaced by its invoices, unpacked with progress
    // into archives' folder.
    QList<BatchFile> unpackArchives(const QStringList &paths, ArchiveExpansion &archives, LoadReport &report);
    // Adds the files that render and repeat nothing, in one batch of the list.
    void addAll(const QList<BatchFile> &files, const LoadBatch::RefusalCheck &refusalOf, const QSize &previewBox,
                QList<Repeat> &repeats, LoadReport &report);
    // Marks the rows from first on that the ledger has, by any of their keys; returns them.
    QList<qsizetype> markHandedIn(qsizetype first);

    InvoiceList &invoices;
    UndoHistory &undoHistory;
    RenderPool *renderPool;
    OcrStage *ocr;
    bool loading = false;
    LedgerLookup ledgerLookup;
};
