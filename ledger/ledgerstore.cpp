#include "ledger/ledgerstore.h"

#include "savedfiles/privatesqlite.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Keys looked up in one statement, well within what either database binds.
constexpr int keysPerQuery = 500;
constexpr int busyTimeoutMs = 5000;
// A shared ledger's statements, and the locks they wait for.
constexpr int statementTimeoutMs = 10'000;
constexpr int lockTimeoutMs = 5000;

const char columns[] = "entry_key, kind, code, number, issue_date, seller, buyer, amount_fen, tax_fen, total_fen, "
                       "content_hash, file_name, recorded_at, output";

// The same, of the invoices' table as i.
QString qualifiedColumns()
{
    QStringList qualified;
    for (const QString &column : QString::fromLatin1(columns).split(QStringLiteral(", ")))
        qualified.append(QStringLiteral("i.") + column);
    return qualified.join(QStringLiteral(", "));
}

// What a failure means to a user, with the database's own words after it.
QString failureOf(const QString &text)
{
    if (text.contains(QLatin1String("not a database")) || text.contains(QLatin1String("malformed")))
        return QStringLiteral("台账文件已损坏：%1").arg(text);
    // SQLite's busy file; a server's table another desk holds past the lock timeout.
    if (text.contains(QLatin1String("locked")) || text.contains(QLatin1String("busy"))
        || text.contains(QLatin1String("lock timeout")))
        return QStringLiteral("台账正被其他电脑或程序占用：%1").arg(text);
    return QStringLiteral("台账无法读写：%1").arg(text);
}

QString failureOf(const QSqlError &error)
{
    return failureOf(databaseSaid(error));
}

QVariant amountValue(const std::optional<qint64> &fen)
{
    return fen ? QVariant(*fen) : QVariant(QMetaType(QMetaType::LongLong));
}

std::optional<qint64> amountOf(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

// A text searched for anywhere in a column, its wildcards taken as themselves.
QString containing(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// A server that would take the password without TLS, or without binding it to the
// channel, is told as such: the user's words first, the library's after them.
QString unsafeServerReason(const QString &said)
{
    if (said.contains(QLatin1String("does not support SSL")))
        return QStringLiteral("服务器不支持加密连接（TLS），为保护密码未连接（%1）").arg(said);
    if (said.contains(QLatin1String("channel binding")))
        return QStringLiteral("服务器未以 scram-sha-256 验证密码，为保护密码未连接（%1）").arg(said);
    return said;
}

// TLS always; the server verified by its certificate's authority and its name where the
// office names the authority. The path quoted as libpq reads it.
QString tlsOptions(const QString &caCertificate)
{
    if (caCertificate.isEmpty())
        return QStringLiteral("sslmode=require");
    QString quoted = caCertificate;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QStringLiteral("sslmode=verify-full;sslrootcert='%1'").arg(quoted);
}

} // namespace

LedgerRecord recordOf(const QSqlRecord &row)
{
    LedgerRecord record;
    record.key = row.value(0).toString();
    InvoiceFacts &facts = record.facts;
    facts.type = row.value(1).toString();
    facts.code = row.value(2).toString();
    facts.number = row.value(3).toString();
    facts.issueDate = row.value(4).toString();
    facts.seller = row.value(5).toString();
    facts.buyer = row.value(6).toString();
    facts.amount = amountOf(row.value(7));
    facts.tax = amountOf(row.value(8));
    facts.total = amountOf(row.value(9));
    facts.sanitize();
    record.contentHash = QByteArray::fromHex(row.value(10).toString().toLatin1());
    record.fileName = ledgerText(row.value(11).toString());
    record.recordedAt = QDateTime::fromString(row.value(12).toString(), Qt::ISODate);
    record.output = ledgerText(row.value(13).toString());
    return record;
}

LedgerStore::LedgerStore(const QString &connectionName)
    : connectionName(connectionName)
{
}

LedgerStore::~LedgerStore()
{
    closeConnection(connectionName);
}

std::unique_ptr<LedgerStore> LedgerStore::openLocal(const QString &path, QString *error)
{
    // What was handed in, to whom and for how much, is the user's alone.
    std::unique_ptr<LedgerStore> store(new LedgerStore(uniqueConnectionName(QStringLiteral("tavrel-ledger"))));
    QString said;
    if (!openPrivateSqlite(store->connectionName, path, busyTimeoutMs, &said)) {
        *error = failureOf(said);
        return nullptr;
    }
    QSqlQuery query(QSqlDatabase::database(store->connectionName, false));
    if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
        *error = failureOf(databaseSaid(query.lastError()));
        return nullptr;
    }
    if (!query.next() || query.value(0).toString() != QLatin1String("ok")) {
        *error = QStringLiteral("台账文件已损坏：%1").arg(query.value(0).toString());
        return nullptr;
    }
    query.finish();
    return store->prepareSchema(error) ? std::move(store) : nullptr;
}

std::unique_ptr<LedgerStore> LedgerStore::openShared(const SharedLedgerSettings &settings, QString *error)
{
    std::unique_ptr<LedgerStore> store(new LedgerStore(uniqueConnectionName(QStringLiteral("tavrel-ledger"))));
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), store->connectionName);
    if (!database.isValid()) {
        *error = QStringLiteral("缺少 PostgreSQL 数据库驱动");
        return nullptr;
    }
    database.setHostName(settings.host);
    database.setPort(settings.port);
    database.setDatabaseName(settings.database);
    database.setUserName(settings.user);
    database.setPassword(settings.password);
    // Over TLS only, the password proven with the channel bound to it (SCRAM-SHA-256-PLUS):
    // a server, or one pretending to be it, that refuses either never sees the password. An
    // office's server that does not answer is given up on soon.
    database.setConnectOptions(QStringLiteral("connect_timeout=5;channel_binding=require;") + tlsOptions(settings.caCertificate));
    if (!database.open()) {
        *error = QStringLiteral("无法连接共享台账：%1").arg(unsafeServerReason(databaseSaid(database.lastError())));
        return nullptr;
    }
    // Every statement has a deadline: a table locked by another desk, or a server that
    // stops answering, ends in an error, not a wait. The server's notices are its own.
    QSqlQuery session(database);
    for (const QString &setting : {QStringLiteral("SET statement_timeout = %1").arg(statementTimeoutMs),
                                   QStringLiteral("SET lock_timeout = %1").arg(lockTimeoutMs),
                                   QStringLiteral("SET client_min_messages = warning")}) {
        if (!session.exec(setting)) {
            *error = QStringLiteral("无法连接共享台账：%1").arg(databaseSaid(session.lastError()));
            return nullptr;
        }
    }
    return store->prepareSchema(error) ? std::move(store) : nullptr;
}

// The schema's version where the ledger holds one, read without writing; nothing where
// there is none yet.
std::optional<int> LedgerStore::currentSchemaVersion()
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    if (!query.exec(QStringLiteral("SELECT value FROM ledger_meta WHERE name = 'schema_version'")) || !query.next())
        return std::nullopt;
    return query.value(0).toInt();
}

// Version 1: the records, one row an invoice, and the schema's version. Version 2: every
// key an invoice is known by (ledgerKeys), each naming its row. Made and brought up to
// date in one transaction; a second window doing it at the same moment makes nothing
// twice. Where it is up to date, nothing is written: opening never waits for a writer.
bool LedgerStore::prepareSchema(QString *error)
{
    if (currentSchemaVersion() == schemaVersion)
        return true;
    QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    QSqlQuery query(database);
    const QStringList creation = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS ledger_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ledger_invoices ("
                       "entry_key TEXT PRIMARY KEY, kind TEXT NOT NULL, code TEXT NOT NULL, number TEXT NOT NULL, "
                       "issue_date TEXT NOT NULL, seller TEXT NOT NULL, buyer TEXT NOT NULL, amount_fen BIGINT, "
                       "tax_fen BIGINT, total_fen BIGINT, content_hash TEXT NOT NULL, file_name TEXT NOT NULL, "
                       "recorded_at TEXT NOT NULL, output TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ledger_invoices_recorded ON ledger_invoices (recorded_at)"),
        QStringLiteral("INSERT INTO ledger_meta (name, value) VALUES ('schema_version', '1') ON CONFLICT (name) DO NOTHING"),
    };
    if (!beginWriting(error))
        return false;
    for (const QString &statement : creation) {
        if (!query.exec(statement)) {
            *error = failureOf(query.lastError());
            database.rollback();
            return false;
        }
    }
    if (!query.exec(QStringLiteral("SELECT value FROM ledger_meta WHERE name = 'schema_version'")) || !query.next()) {
        *error = failureOf(query.lastError());
        database.rollback();
        return false;
    }
    const int version = query.value(0).toInt();
    query.finish();
    if (version > schemaVersion) {
        database.rollback();
        *error = QStringLiteral("台账由更新版本的程序建立（第 %1 版），请升级本程序").arg(version);
        return false;
    }
    // One step a version, within this transaction.
    if (version < 2) {
        const QStringList toVersion2 = {
            QStringLiteral("CREATE TABLE IF NOT EXISTS ledger_keys (key TEXT PRIMARY KEY, entry_key TEXT NOT NULL)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS ledger_keys_entry ON ledger_keys (entry_key)"),
            // WHERE true: SQLite reads an upsert after a SELECT only behind a WHERE.
            QStringLiteral("INSERT INTO ledger_keys (key, entry_key) SELECT entry_key, entry_key FROM ledger_invoices "
                           "WHERE true ON CONFLICT (key) DO NOTHING"),
            QStringLiteral("INSERT INTO ledger_keys (key, entry_key) SELECT 'sha:' || content_hash, entry_key "
                           "FROM ledger_invoices WHERE content_hash <> '' ON CONFLICT (key) DO NOTHING"),
            QStringLiteral("UPDATE ledger_meta SET value = '2' WHERE name = 'schema_version'"),
        };
        for (const QString &statement : toVersion2) {
            if (!query.exec(statement)) {
                *error = failureOf(query.lastError());
                database.rollback();
                return false;
            }
        }
    }
    if (!database.commit()) {
        *error = failureOf(database.lastError());
        return false;
    }
    return true;
}

// SQLite takes its write lock at once, waiting for it within the busy timeout: a deferred
// transaction that reads first is refused at once where another writer holds it.
bool LedgerStore::beginWriting(QString *error)
{
    QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    if (database.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery begin(database);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            *error = failureOf(begin.lastError());
            return false;
        }
        return true;
    }
    if (!database.transaction()) {
        *error = failureOf(database.lastError());
        return false;
    }
    return true;
}

bool LedgerStore::inTransaction(QString *error, const std::function<bool(QSqlQuery &)> &work)
{
    QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    if (!beginWriting(error))
        return false;
    QSqlQuery query(database);
    if (!work(query)) {
        *error = failureOf(query.lastError());
        database.rollback();
        return false;
    }
    if (!database.commit()) {
        *error = failureOf(database.lastError());
        database.rollback();
        return false;
    }
    return true;
}

// An invoice known already by any of its keys keeps its entry and gains the keys it lacks;
// a new one gets an entry under its own key.
bool LedgerStore::record(const QList<LedgerRecord> &records, QString *error)
{
    // Let go of after the transaction: a server's statement is freed only outside one that failed.
    QSqlQuery known(QSqlDatabase::database(connectionName, false));
    QSqlQuery keyed(QSqlDatabase::database(connectionName, false));
    return inTransaction(error, [&known, &keyed, &records](QSqlQuery &query) {
        // A statement the server could not prepare (its table held past the lock timeout)
        // is told as such: run all the same, the driver would send one without a name.
        if (!keyed.prepare(QStringLiteral("INSERT INTO ledger_keys (key, entry_key) VALUES (?, ?) ON CONFLICT (key) DO NOTHING"))) {
            query = std::move(keyed);
            return false;
        }
        if (!query.prepare(QStringLiteral("INSERT INTO ledger_invoices (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                          "ON CONFLICT (entry_key) DO NOTHING")
                                   .arg(QLatin1String(columns))))
            return false;
        // Text unknown is empty text: a null one would be bound as SQL's NULL.
        const auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
        for (const LedgerRecord &record : records) {
            if (record.key.isEmpty())
                continue;
            const QStringList keys = QStringList{record.key} + record.otherKeys;
            QStringList marks(keys.size(), QStringLiteral("?"));
            const bool prepared = known.prepare(QStringLiteral("SELECT entry_key FROM ledger_keys WHERE key IN (%1) LIMIT 1")
                                                        .arg(marks.join(QLatin1Char(','))));
            for (int at = 0; at < keys.size(); ++at)
                known.bindValue(at, keys.at(at));
            if (!prepared || !known.exec()) {
                query = std::move(known);
                return false;
            }
            QString entry = known.next() ? known.value(0).toString() : QString();
            known.finish();
            if (entry.isEmpty()) {
                entry = record.key;
                const InvoiceFacts &facts = record.facts;
                const QVariantList values = {record.key, text(facts.type), text(facts.code), text(facts.number),
                                             text(facts.issueDate), text(facts.seller), text(facts.buyer),
                                             amountValue(facts.amount), amountValue(facts.tax), amountValue(facts.total),
                                             QString::fromLatin1(record.contentHash.toHex()), text(record.fileName),
                                             record.recordedAt.toUTC().toString(Qt::ISODate), text(record.output)};
                for (int at = 0; at < values.size(); ++at)
                    query.bindValue(at, values.at(at));
                if (!query.exec())
                    return false;
            }
            for (const QString &key : keys) {
                keyed.bindValue(0, key);
                keyed.bindValue(1, entry);
                if (!keyed.exec()) {
                    query = std::move(keyed);
                    return false;
                }
            }
        }
        return true;
    });
}

std::optional<QHash<QString, LedgerRecord>> LedgerStore::find(const QStringList &keys, QString *error)
{
    QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    QHash<QString, LedgerRecord> found;
    for (qsizetype start = 0; start < keys.size(); start += keysPerQuery) {
        const QStringList part = keys.mid(start, keysPerQuery);
        QStringList marks(part.size(), QStringLiteral("?"));
        QSqlQuery query(database);
        query.setForwardOnly(true);
        // Each key asked for that names an entry, with that entry's record.
        const bool prepared =
                query.prepare(QStringLiteral("SELECT %1, k.key FROM ledger_keys k JOIN ledger_invoices i ON i.entry_key = k.entry_key "
                                             "WHERE k.key IN (%2)")
                                      .arg(qualifiedColumns(), marks.join(QLatin1Char(','))));
        for (int at = 0; at < part.size(); ++at)
            query.bindValue(at, part.at(at));
        if (!prepared || !query.exec()) {
            *error = failureOf(query.lastError());
            return std::nullopt;
        }
        const int keyColumn = query.record().count() - 1;
        while (query.next())
            found.insert(query.value(keyColumn).toString(), recordOf(query.record()));
    }
    return found;
}

std::optional<QList<LedgerRecord>> LedgerStore::search(const LedgerQuery &wanted, int limit, QString *error)
{
    std::optional<QSqlQuery> query = searchQuery(wanted, limit, error);
    if (!query)
        return std::nullopt;
    QList<LedgerRecord> records;
    while (query->next())
        records.append(recordOf(query->record()));
    return records;
}

std::optional<QSqlQuery> LedgerStore::searchQuery(const LedgerQuery &wanted, int limit, QString *error)
{
    QStringList conditions;
    QVariantList values;
    const auto like = [&](const char *column, const QString &text) {
        if (text.trimmed().isEmpty())
            return;
        conditions.append(QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(QLatin1String(column)));
        values.append(containing(text.trimmed()));
    };
    like("number", wanted.number);
    like("seller", wanted.seller);
    like("buyer", wanted.buyer);
    if (wanted.from.isValid()) {
        conditions.append(QStringLiteral("issue_date >= ?"));
        values.append(wanted.from.toString(Qt::ISODate));
    }
    if (wanted.to.isValid()) {
        conditions.append(QStringLiteral("issue_date <= ?"));
        values.append(wanted.to.toString(Qt::ISODate));
    }
    if (wanted.leastTotal) {
        conditions.append(QStringLiteral("total_fen >= ?"));
        values.append(*wanted.leastTotal);
    }
    if (wanted.mostTotal) {
        conditions.append(QStringLiteral("total_fen <= ?"));
        values.append(*wanted.mostTotal);
    }
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    QSqlQuery query(QSqlDatabase::database(connectionName, false)); // scrollable: a table model reads it
    const bool prepared = query.prepare(QStringLiteral("SELECT %1 FROM ledger_invoices%2 ORDER BY recorded_at DESC, entry_key LIMIT %3")
                                                .arg(QLatin1String(columns), where)
                                                .arg(limit));
    for (int at = 0; at < values.size(); ++at)
        query.bindValue(at, values.at(at));
    if (!prepared || !query.exec()) {
        *error = failureOf(query.lastError());
        return std::nullopt;
    }
    return query;
}

bool LedgerStore::remove(const QStringList &keys, QString *error, QHash<QString, QStringList> *removedKeys)
{
    QSqlQuery keysOf(QSqlDatabase::database(connectionName, false));
    return inTransaction(error, [&keysOf, &keys, removedKeys](QSqlQuery &query) {
        if (!keysOf.prepare(QStringLiteral("SELECT key FROM ledger_keys WHERE entry_key = ? AND key <> entry_key"))) {
            query = std::move(keysOf);
            return false;
        }
        for (const QString &key : keys) {
            keysOf.bindValue(0, key);
            if (removedKeys && keysOf.exec()) {
                while (keysOf.next())
                    (*removedKeys)[key].append(keysOf.value(0).toString());
            }
            for (const char *statement : {"DELETE FROM ledger_keys WHERE entry_key = ?", "DELETE FROM ledger_invoices WHERE entry_key = ?"}) {
                if (!query.prepare(QLatin1String(statement)))
                    return false;
                query.bindValue(0, key);
                if (!query.exec())
                    return false;
            }
        }
        return true;
    });
}

std::optional<qint64> LedgerStore::count(QString *error)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM ledger_invoices")) || !query.next()) {
        *error = failureOf(query.lastError());
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}
