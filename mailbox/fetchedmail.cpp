/*
 * Remembers in an SQLite table which mail was already fetched, so that a caller can skip it. The
 * constructor opens the store and creates the table; a failure there stays in openProblem and
 * turns later calls into no-ops, with uids giving an empty set and remember giving false. The
 * connection is looked up by name for each query and closed by the destructor.
 */
#include "mailbox/fetchedmail.h"

#include "savedfiles/privatesqlite.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace {

constexpr int busyTimeoutMs = 2000;

} // namespace

FetchedMail::FetchedMail(const QString &path)
    : connectionName(uniqueConnectionName(QStringLiteral("tavrel-fetched-mail")))
{
    if (!openPrivateSqlite(connectionName, path, busyTimeoutMs, &openProblem))
        return;
    QSqlQuery query(QSqlDatabase::database(connectionName));
    // The key includes uid_validity because a server that changes it may give old UIDs to other
    // messages; rows under the former value then no longer match.
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS fetched (account TEXT NOT NULL, folder TEXT NOT NULL, "
                                   "uid_validity INTEGER NOT NULL, uid INTEGER NOT NULL, refusal TEXT NOT NULL, "
                                   "fetched_at TEXT NOT NULL DEFAULT (datetime('now')), "
                                   "PRIMARY KEY (account, folder, uid_validity, uid))")))
        openProblem = databaseSaid(query.lastError());
}

FetchedMail::~FetchedMail()
{
    closeConnection(connectionName);
}

QString FetchedMail::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("fetched-mail.sqlite"));
}

// A failed query also gives an empty set, which looks the same as a mailbox with nothing fetched.
QSet<quint32> FetchedMail::uids(const MailAccount &account, quint32 uidValidity) const
{
    QSet<quint32> found;
    if (!openProblem.isEmpty())
        return found;
    QSqlQuery query(QSqlDatabase::database(connectionName));
    query.prepare(QStringLiteral("SELECT uid FROM fetched WHERE account = ? AND folder = ? AND uid_validity = ?"));
    query.addBindValue(account.key());
    query.addBindValue(account.folder);
    // Widened to 64 bits so that values above 2147483647 stay positive in SQLite's signed
    // integers.
    query.addBindValue(qint64(uidValidity));
    if (query.exec()) {
        while (query.next())
            found.insert(quint32(query.value(0).toLongLong()));
    }
    return found;
}

bool FetchedMail::remember(const MailAccount &account, quint32 uidValidity, quint32 uid, const QString &refusal)
{
    if (!openProblem.isEmpty())
        return false;
    QSqlQuery query(QSqlDatabase::database(connectionName));
    // Remembering a message again replaces its row, with the new refusal and a fresh fetched_at.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO fetched (account, folder, uid_validity, uid, refusal) "
                                 "VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(account.key());
    query.addBindValue(account.folder);
    query.addBindValue(qint64(uidValidity));
    query.addBindValue(qint64(uid));
    query.addBindValue(refusal.isNull() ? QStringLiteral("") : refusal); // a null text binds as NULL
    return query.exec();
}
