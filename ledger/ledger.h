#pragma once

#include "ledger/ledgerstore.h"

#include <QObject>
#include <QThreadPool>

#include <memory>
#include <optional>

class LedgerOutbox;

// The ledger as the window and the command line use it: its store lives on a thread of
// its own, so that a slow or absent server never holds them. A look-up waits at most a
// deadline. A record goes first into the outbox beside the user's data, synced, on the
// caller's thread (so that a stalled ledger cannot keep it from there), and is then
// written to the ledger in the background and taken out of the outbox once it is; what
// could not be written waits there across starts, and goes with the next records or
// look-up that reaches the ledger.
class Ledger : public QObject
{
    Q_OBJECT

public:
    // How long the end waits for the ledger's thread: a statement past its own deadline is
    // let go, what it was writing being in the outbox.
    static constexpr int endDeadlineMs = 3000;

    explicit Ledger(QObject *parent = nullptr, const QString &outboxPath = {});
    ~Ledger() override;

    // The user's own ledger: SQLite in the user's data folder.
    static QString defaultPath();
    void useLocal(const QString &path = defaultPath());
    void useShared(const SharedLedgerSettings &settings);

    // The records of those keys in the ledger; nothing where it could not answer in time.
    std::optional<QHash<QString, LedgerRecord>> find(const QStringList &keys, int deadlineMs = 3000);
    // Keeps the records in the outbox and sends them on; false, with the problem told,
    // where even the outbox could not keep them.
    bool record(const QList<LedgerRecord> &records);
    // Whether every record so far is written, waiting at most deadlineMs.
    bool waitForWrites(int deadlineMs);
    // What keeps the ledger from working, in words for the user; empty while it works.
    QString problem() const { return lastProblem; }
    // Whether records wait in the outbox, as far as this program knows.
    bool hasWaitingRecords() const { return recordsWaiting; }

signals:
    void problemChanged(const QString &problem);

private:
    struct State;
    void tellProblem(const QString &problem);
    LedgerOutbox *outboxHere(QString *error);

    std::shared_ptr<State> state;
    // On the heap: at the end, a thread still inside a statement is left to finish alone.
    QThreadPool *thread;
    const QString outboxPath;
    // The outbox's connection on the caller's thread, for adding.
    std::unique_ptr<LedgerOutbox> outbox;
    QString lastProblem;
    bool recordsWaiting = false;
};
