#pragma once

#include "ledger/ledgerrecord.h"

#include <QDate>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Where an office's shared ledger is: a PostgreSQL server.
struct SharedLedgerSettings
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    // The certificate of the authority that signed the server's, where the office has one:
    // the server is then verified by it and by its name. Without, the connection is
    // encrypted all the same.
    QString caCertificate{};
};

// What the ledger window looks for; empty parts match everything.
struct LedgerQuery
{
    QString number;
    QString seller;
    QString buyer;
    QDate from;
    QDate to;
    std::optional<qint64> leastTotal;
    std::optional<qint64> mostTotal;
};

// A record as a row of the ledger's query gives it: key, kind, code, number, issue date,
// seller, buyer, amount, tax, total (in fen), content hash, file name, time, output.
LedgerRecord recordOf(const QSqlRecord &row);

// The ledger of invoices handed in, in a database: SQLite in a file of the user's, or an
// office's PostgreSQL server, with one schema. Each record is one invoice (its key is
// unique), so recording one twice, from two windows at once too, keeps one. Every write is
// one transaction. A store is used on the thread that opened it.
class LedgerStore
{
public:
    // The schema this program writes; a ledger of a later one is refused.
    static constexpr int schemaVersion = 2;

    // Opens, creating and bringing up to date, the ledger at path; nothing, with error
    // said, where it is damaged, locked for too long, or cannot be made.
    static std::unique_ptr<LedgerStore> openLocal(const QString &path, QString *error);
    static std::unique_ptr<LedgerStore> openShared(const SharedLedgerSettings &settings, QString *error);
    ~LedgerStore();
    LedgerStore(const LedgerStore &) = delete;
    LedgerStore &operator=(const LedgerStore &) = delete;

    // Records those not yet recorded, under every key each one has; false, with nothing
    // written, on an error.
    bool record(const QList<LedgerRecord> &records, QString *error);
    // The records of those keys that are in the ledger.
    std::optional<QHash<QString, LedgerRecord>> find(const QStringList &keys, QString *error);
    // The records that match, newest first, at most limit.
    std::optional<QList<LedgerRecord>> search(const LedgerQuery &query, int limit, QString *error);
    // The same as a query run and ready for a table model: its columns are recordOf's.
    std::optional<QSqlQuery> searchQuery(const LedgerQuery &query, int limit, QString *error);
    // Removes the entries of those keys, each with every key it was known by; removedKeys,
    // where given, gets each entry's other keys, to record it as it was again.
    bool remove(const QStringList &keys, QString *error, QHash<QString, QStringList> *removedKeys = nullptr);
    std::optional<qint64> count(QString *error);

private:
    explicit LedgerStore(const QString &connectionName);
    bool prepareSchema(QString *error);
    std::optional<int> currentSchemaVersion();
    bool beginWriting(QString *error);
    // Runs work in one transaction: all of it, or, where it fails, none.
    bool inTransaction(QString *error, const std::function<bool(QSqlQuery &)> &work);

    const QString connectionName;
};
