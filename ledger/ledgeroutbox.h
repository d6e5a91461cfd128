#pragma once

#include "ledger/ledgerrecord.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// Records handed in that the ledger does not have yet, in a SQLite file of their own in
// the user's data folder. Each addition is one transaction, synced to the disk before it
// returns, so that a record said to wait does; two programs adding at once each keep
// theirs. A record leaves only once the ledger has it. Used on the thread that opened it.
class LedgerOutbox
{
public:
    struct Waiting
    {
        qint64 id;
        LedgerRecord record;
    };

    // In the user's data folder.
    static QString defaultPath();
    // The outbox at path, created where there is none (0600, in a folder of the user's
    // own), with the records of an older program's outbox file beside it taken in.
    static std::unique_ptr<LedgerOutbox> open(const QString &path, QString *error);
    ~LedgerOutbox();
    LedgerOutbox(const LedgerOutbox &) = delete;
    LedgerOutbox &operator=(const LedgerOutbox &) = delete;

    // false, with the reason, where they are not kept.
    bool add(const QList<LedgerRecord> &records, QString *error);
    // What waits, oldest first.
    std::optional<QList<Waiting>> waiting(QString *error);
    bool remove(const QList<qint64> &ids, QString *error);

private:
    explicit LedgerOutbox(const QString &connectionName);
    bool takeInOlderFile(const QString &olderPath, QString *error);

    const QString connectionName;
};
