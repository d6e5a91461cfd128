/*
 * Keeps each record as one row of a SQLite table, serialized into a blob under an ascending id.
 * open() sets up the connection and the table, then takes in an older list; add() writes rows,
 * waiting() decodes them, and remove() deletes by the ids waiting() gave. The methods share only
 * the connection's name, by which the destructor closes it.
 */
#include "ledger/ledgeroutbox.h"

#include "savedfiles/privatesqlite.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace {

constexpr int busyTimeoutMs = 5000;
constexpr qsizetype maxOtherKeys = 8; // an invoice has two or three

// otherKeys follows the record because the record's own operator<< leaves it out, as the older
// file's list does. waiting() must read the two in this order and with the same stream version.
QByteArray recordData(const LedgerRecord &record)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << record << record.otherKeys;
    return data;
}

} // namespace

QString LedgerOutbox::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("ledger-outbox.sqlite"));
}

LedgerOutbox::LedgerOutbox(const QString &connectionName)
    : connectionName(connectionName)
{
}

LedgerOutbox::~LedgerOutbox()
{
    closeConnection(connectionName);
}

std::unique_ptr<LedgerOutbox> LedgerOutbox::open(const QString &path, QString *error)
{
    std::unique_ptr<LedgerOutbox> outbox(new LedgerOutbox(uniqueConnectionName(QStringLiteral("tavrel-outbox"))));
    if (!openPrivateSqlite(outbox->connectionName, path, busyTimeoutMs, error))
        return nullptr;
    // Declared after outbox, so on an early return it is destroyed first, before the destructor
    // closes the connection it uses.
    QSqlQuery query(QSqlDatabase::database(outbox->connectionName, false));
    // Synced at each commit: a record said to wait is on the disk.
    for (const char *statement : {"PRAGMA synchronous = FULL", "CREATE TABLE IF NOT EXISTS outbox (id INTEGER PRIMARY KEY "
                                                               "AUTOINCREMENT, record BLOB NOT NULL)"}) {
        if (!query.exec(QLatin1String(statement))) {
            *error = databaseSaid(query.lastError());
            return nullptr;
        }
    }
    const QString older = QDir(QFileInfo(path).path()).filePath(QStringLiteral("ledger-outbox.dat"));
    if (QFileInfo::exists(older) && !outbox->takeInOlderFile(older, error))
        return nullptr;
    return outbox;
}

// The whole list an earlier version wrote, taken in once and then removed.
bool LedgerOutbox::takeInOlderFile(const QString &olderPath, QString *error)
{
    QFile file(olderPath);
    QList<LedgerRecord> kept;
    if (file.open(QIODevice::ReadOnly)) {
        QDataStream in(&file);
        in.setVersion(QDataStream::Qt_6_0);
        in >> kept;
        if (in.status() != QDataStream::Ok)
            kept.clear();
    }
    // Added before the file is removed, so a failed add leaves the file for the next open. A stop
    // between the two adds the records again under new ids; LedgerStore::record keeps one entry
    // for a repeated key.
    if (!kept.isEmpty() && !add(kept, error))
        return false;
    // Closed first, since Windows does not delete a file held open.
    file.close();
    QFile::remove(olderPath);
    return true;
}

bool LedgerOutbox::add(const QList<LedgerRecord> &records, QString *error)
{
    if (records.isEmpty())
        return true;
    return inWriteTransaction(connectionName, [&records](QSqlQuery &query) {
        query.prepare(QStringLiteral("INSERT INTO outbox (record) VALUES (?)"));
        for (const LedgerRecord &record : records) {
            query.bindValue(0, recordData(record));
            if (!query.exec())
                return false;
        }
        return true;
    }, error);
}

std::optional<QList<LedgerOutbox::Waiting>> LedgerOutbox::waiting(QString *error)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.setForwardOnly(true);
    // AUTOINCREMENT gives no id twice, so ids sort in order of adding, and those taken here
    // cannot, once passed to remove(), hit a record added later.
    if (!query.exec(QStringLiteral("SELECT id, record FROM outbox ORDER BY id"))) {
        *error = databaseSaid(query.lastError());
        // Distinct from an empty list, which means nothing readable waits.
        return std::nullopt;
    }
    QList<Waiting> waiting;
    while (query.next()) {
        QDataStream in(query.value(1).toByteArray());
        in.setVersion(QDataStream::Qt_6_0);
        Waiting one{query.value(0).toLongLong(), {}};
        in >> one.record >> one.record.otherKeys;
        // One that cannot be read is left where it is, for whoever looks into the file.
        if (in.status() == QDataStream::Ok && one.record.otherKeys.size() <= maxOtherKeys)
            waiting.append(one);
    }
    return waiting;
}

bool LedgerOutbox::remove(const QList<qint64> &ids, QString *error)
{
    if (ids.isEmpty())
        return true;
    return inWriteTransaction(connectionName, [&ids](QSqlQuery &query) {
        query.prepare(QStringLiteral("DELETE FROM outbox WHERE id = ?"));
        // An id no longer in the table deletes nothing and still counts as success.
        for (const qint64 id : ids) {
            query.bindValue(0, id);
            if (!query.exec())
                return false;
        }
        return true;
    }, error);
}
