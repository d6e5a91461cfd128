#include "savedfiles/privatesqlite.h"

#include "savedfiles/privatefiles.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

QString uniqueConnectionName(const QString &prefix)
{
    // One count serves all prefixes, and its atomic step gives two threads different numbers:
    // "a-0", then "b-1".
    static QAtomicInt serial;
    return QStringLiteral("%1-%2").arg(prefix).arg(serial.fetchAndAddRelaxed(1));
}

bool openPrivateSqlite(const QString &connectionName, const QString &path, int busyTimeoutMs, QString *error)
{
    if (!makePrivateFolder(QFileInfo(path).path()) || !makePrivateFile(path)) {
        *error = QStringLiteral("无法创建文件：%1").arg(path);
        return false;
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!database.isValid()) {
        *error = QStringLiteral("缺少 SQLite 数据库驱动");
        return false;
    }
    database.setDatabaseName(path);
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!database.open()) {
        *error = databaseSaid(database.lastError());
        return false;
    }
    // Readers never wait for a writer, and a program killed mid-write leaves the last
    // whole transaction. Two programs opening a new file at once: the one that does not
    // switch it is refused at once, whatever the busy timeout, and tries again within it.
    QSqlQuery walMode(database);
    QDeadlineTimer deadline(busyTimeoutMs);
    while (!walMode.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
        const int code = walMode.lastError().nativeErrorCode().toInt() & 0xff;
        const bool busy = code == 5 || code == 6; // SQLITE_BUSY, SQLITE_LOCKED
        if (!busy || deadline.hasExpired()) {
            *error = databaseSaid(walMode.lastError());
            return false;
        }
        QThread::msleep(10);
    }
    // The log's files take the file's own mode; ones an older version left are narrowed.
    keepPrivate(path + QStringLiteral("-wal"));
    keepPrivate(path + QStringLiteral("-shm"));
    return true;
}

void closeConnection(const QString &connectionName)
{
    {
        // The block ends this handle before removeDatabase, which warns of a connection still in
        // use; false keeps the lookup from opening it.
        QSqlDatabase database = QSqlDatabase::database(connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString databaseSaid(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

bool inWriteTransaction(const QString &connectionName, const std::function<bool(QSqlQuery &)> &work, QString *error)
{
    QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = databaseSaid(query.lastError());
        return false;
    }
    // work must run its statements on this query, whose last error is the one reported.
    if (!work(query)) {
        *error = databaseSaid(query.lastError());
        database.rollback();
        return false;
    }
    // A commit refused as busy leaves the transaction open; the rollback ends it.
    if (!database.commit()) {
        *error = databaseSaid(database.lastError());
        database.rollback();
        return false;
    }
    return true;
}
