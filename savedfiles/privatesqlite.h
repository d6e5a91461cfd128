#pragma once

#include <QString>

#include <functional>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// The SQLite files the program keeps of the user's (the ledger, its outbox, the list kept
// across closing) are opened and written alike: files of the user's own, a write-ahead log,
// a busy timeout, and writes that take the write lock at once.

// A connection name no other connection of the process has.
QString uniqueConnectionName(const QString &prefix);
// Opens the SQLite file at path under connectionName, creating it 0600 in a 0700 folder,
// with the busy timeout and a write-ahead log; the log's files kept private too. False,
// with the reason in the database's words, where it cannot be.
bool openPrivateSqlite(const QString &connectionName, const QString &path, int busyTimeoutMs, QString *error);
// Closes the connection and lets go of its name.
void closeConnection(const QString &connectionName);
// What a database said, trimmed.
QString databaseSaid(const QSqlError &error);
// Runs work in a transaction that takes the write lock at once, waiting for another writer
// within the busy timeout (a transaction that reads first would be refused at once where
// one writes); all of it, or, where work or the commit fails, none, the reason in error.
bool inWriteTransaction(const QString &connectionName, const std::function<bool(QSqlQuery &)> &work, QString *error);
