#pragma once

#include "invoicelist/invoicelist.h"
#include "loading/archiveexpansion.h"
#include "ledger/ledgerrecord.h"
#include "loading/loadbatch.h"

#include <QHash>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <functional>
#include <optional>

class LoadReport;
class OcrStage;
class UndoHistory;
class RenderPool;
class QWidget;
class WorkRun;
struct RenderLimits;

// Loads invoice files in the render workers and appends each one that renders to the
// list, in the order given (an archive of invoices in its place, unpacked by a worker), with progress and a way to cancel; the files that do not
// render, and the parts of pages that could not be drawn, are told in one box at the end. Invoices that repeat one already in the list (the
// same code and number, or the same file content) are held back, and those the ledger
// has as handed in are marked; the user is asked once, at the end, whether to skip them
// all (the default) or add them.
class InvoiceLoader : public QObject
{
    Q_OBJECT

public:
    // Boxes are the window's. Each batch goes on undoHistory as one step.
    InvoiceLoader(InvoiceList &invoices, UndoHistory &undoHistory, QWidget *window);

    // Returns once every file is added or reported, or the user cancelled the rest.
    // Files that refusalOf refuses are reported without being opened. Each image's
    // preview copy is fitted to previewBox.
    void load(const QStringList &paths, const LoadBatch::RefusalCheck &refusalOf, const QSize &previewBox);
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
    struct Repeat
    {
        InvoiceEntry entry;
        qsizetype repeatedIndex; // of the entry in the list that it repeats
    };
    // The files of paths, each archive replaced by its invoices, unpacked with progress
    // into archives' folder.
    QList<BatchFile> unpackArchives(const QStringList &paths, ArchiveExpansion &archives, LoadReport &report);
    // Adds the files that render and repeat nothing, in one batch of the list.
    void addAll(const QList<BatchFile> &files, const LoadBatch::RefusalCheck &refusalOf, const QSize &previewBox,
                QList<Repeat> &repeats, LoadReport &report);
    // Asks once about every invoice of a batch that repeats one in the list; true to add them.
    // Marks the rows from first on that the ledger has, by any of their keys; returns them.
    QList<qsizetype> markHandedIn(qsizetype first);
    bool askToAddRepeats(const QList<Repeat> &repeats, const QList<qsizetype> &handedIn);

    InvoiceList &invoices;
    UndoHistory &undoHistory;
    QWidget *window;
    RenderPool *renderPool;
    OcrStage *ocr;
    bool loading = false;
    LedgerLookup ledgerLookup;
};
