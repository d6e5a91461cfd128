#pragma once

#include "session/sessionkeeper.h"

#include <QObject>
#include <QString>

class InvoiceList;
class InvoiceLoader;
class Ledger;
class SheetOptions;
class UndoHistory;

// The program's state, whichever face shows it: the month's list and the history of its
// changes, the loader and its render workers, the ledger of what was handed in, the list
// kept across starts, and how the sheets are made. Made in main, as the window is; the
// window observes it, and tests use one without a window.
class Workspace : public QObject
{
    Q_OBJECT

public:
    explicit Workspace(QObject *parent = nullptr);
    ~Workspace() override;

    InvoiceList &invoices() const { return *list; }
    UndoHistory &history() const { return *undoHistory; }
    InvoiceLoader &loader() const { return *invoiceLoader; }
    Ledger &ledger() const { return *handedIn; }
    SheetOptions &sheetOptions() const { return *options; }

    // Keeps the list in the store at path across starts, and restores what it held; once.
    SessionKeeper::Restored keepSession(const QString &path);
    // Where the list is kept; none before keepSession.
    SessionKeeper *session() const { return keeper; }

private:
    InvoiceList *list;
    UndoHistory *undoHistory;
    InvoiceLoader *invoiceLoader;
    Ledger *handedIn;
    SheetOptions *options;
    SessionKeeper *keeper = nullptr;
};
