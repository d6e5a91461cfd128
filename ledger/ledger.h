#pragma once

#include "ledger/ledgerstore.h"

#include <QObject>
#include <QThreadPool>

#include <memory>
#include <optional>

// The ledger as the window and the command line use it: its store lives on a thread of
// its own, so that a slow or absent server never holds them. A look-up waits at most a
// deadline; records are written in the background, and those that could not be written
// (the server gone, the file locked) wait in an outbox beside the user's data, kept across
// starts, and are written with the next records or look-up that reaches the ledger.
class Ledger : public QObject
{
    Q_OBJECT

public:
    explicit Ledger(QObject *parent = nullptr);
    // Waits a little for writes under way; what is left stays in the outbox.
    ~Ledger() override;

    // The user's own ledger: SQLite in the user's data folder.
    static QString defaultPath();
    void useLocal(const QString &path = defaultPath());
    void useShared(const SharedLedgerSettings &settings);

    // The records of those keys in the ledger; nothing where it could not answer in time.
    std::optional<QHash<QString, LedgerRecord>> find(const QStringList &keys, int deadlineMs = 3000);
    void record(const QList<LedgerRecord> &records);
    // Whether every record so far is written, waiting at most deadlineMs.
    bool waitForWrites(int deadlineMs);
    // What keeps the ledger from working, in words for the user; empty while it works.
    QString problem() const { return lastProblem; }

signals:
    void problemChanged(const QString &problem);

private:
    struct State;
    void tellProblem(const QString &problem);

    std::shared_ptr<State> state;
    QThreadPool thread;
    QString lastProblem;
};
