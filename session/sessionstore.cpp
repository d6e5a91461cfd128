#include "session/sessionstore.h"

#include "savedfiles/privatesqlite.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

namespace {

// Of one entry's own data, as it is written; a store written by a later version of the
// program with another is read as damaged, never guessed at. The first lacked 票种 as
// the user corrected it, where on the page each fact was read, what the QR code said, and
// whether the page is a picture's; the second, the buyer's tax ID; the third, which OCR
// read the page; the fourth, why OCR failed; the fifth, how sure OCR was of each fact; the
// sixth, the mail it came from.
constexpr quint8 entryFormat = 7;
// The oldest format still read; raising it refuses every entry written before.
constexpr quint8 firstEntryFormat = 1;

// The facts inside an entry carry no format of their own, so it follows from the entry's. Formats
// 3 and 4 share the current one, as 4 only added a value outside the facts. A new layout of the
// facts needs a new entryFormat and a case here, or older blobs are read with fields shifted.
FactsFormat factsFormatOf(quint8 entryFormat)
{
    switch (entryFormat) {
    case 1:
        return FactsFormat::WithoutPlaces;
    case 2:
        return FactsFormat::WithoutBuyerTaxId;
    default:
        return FactsFormat::Current;
    }
}

// Unset becomes -1, false 0 and true 1, so that a choice not made stays apart from one made as
// false.
qint8 tristate(const std::optional<bool> &value)
{
    return value ? qint8(*value ? 1 : 0) : qint8(-1);
}

std::optional<bool> ofTristate(qint8 value)
{
    return value < 0 ? std::nullopt : std::optional<bool>(value == 1);
}
constexpr int busyTimeoutMs = 2000;

QByteArray entryData(const InvoiceEntry &entry)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << entryFormat << entry.path << entry.facts << entry.contentHash << entry.duplicate << entry.addedSerial
        << qint32(entry.quarterTurns) << qint32(entry.copies) << entry.inkBox
        << tristate(entry.trim) << entry.readFacts << qint32(entry.typedFacts.size());
    for (const auto &[field, text] : entry.typedFacts)
        out << qint32(field) << text;
    out << quint8(entry.ocrState) << entry.drawnFromXml << entry.handedIn << tristate(entry.ticket) << entry.qrFacts
        << entry.fromPicture << quint8(entry.ocrReader) << quint8(entry.ocrFailure) << entry.readingChecks << entry.origin;
    return data;
}

// The entry of data, its page left out; nothing for data that is not one in every part.
std::optional<InvoiceEntry> entryOfData(const QByteArray &data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    InvoiceEntry entry;
    quint8 format = 0;
    qint32 quarterTurns = 0;
    qint32 copies = 0;
    qint8 trim = -1;
    qint32 typedCount = 0;
    in >> format;
    if (format < firstEntryFormat || format > entryFormat)
        return std::nullopt;
    const auto readFactsOfEntry = [&in, factsFormat = factsFormatOf(format)](InvoiceFacts &facts) {
        readFacts(in, facts, factsFormat);
    };
    in >> entry.path;
    readFactsOfEntry(entry.facts);
    in >> entry.contentHash >> entry.duplicate >> entry.addedSerial >> quarterTurns >> copies >> entry.inkBox >> trim;
    readFactsOfEntry(entry.readFacts);
    in >> typedCount;
    const qsizetype fieldCount = allFactFields().size();
    if (in.status() != QDataStream::Ok || typedCount < 0 || typedCount > fieldCount)
        return std::nullopt;
    for (qint32 index = 0; index < typedCount; ++index) {
        qint32 field = 0;
        QString text;
        in >> field >> text;
        if (field < 0 || field >= fieldCount || text.size() > maxFactLength)
            return std::nullopt;
        entry.typedFacts.append({FactField(field), text});
    }
    quint8 ocrState = 0;
    qint8 ticket = -1;
    quint8 ocrReader = 0;
    quint8 ocrFailure = 0;
    in >> ocrState >> entry.drawnFromXml >> entry.handedIn;
    if (format >= 2) {
        in >> ticket;
        readFactsOfEntry(entry.qrFacts);
        in >> entry.fromPicture;
    }
    if (format >= 4)
        in >> ocrReader;
    if (format >= 5)
        in >> ocrFailure;
    if (format >= 6)
        in >> entry.readingChecks;
    if (format >= 7)
        in >> entry.origin;
    if (in.status() != QDataStream::Ok || !in.atEnd() || entry.origin.size() > 2 * maxFactLength || quarterTurns < 0 || quarterTurns > 3 || copies < 1
        || copies > InvoiceList::maxCopies || ocrState > quint8(OcrState::Failed) || ocrReader > quint8(OcrReader::Tesseract)
        || ocrFailure > quint8(lastOcrFailure))
        return std::nullopt;
    entry.ocrFailure = OcrFailure(ocrFailure);
    entry.ocrReader = OcrReader(ocrReader);
    entry.quarterTurns = quarterTurns;
    entry.copies = copies;
    entry.trim = ofTristate(trim);
    entry.ticket = ofTristate(ticket);
    entry.ocrState = OcrState(ocrState);
    return entry;
}

// Why a save failed, in the user's words: SQLite's own are English.
QString writeProblemOf(const QSqlError &error)
{
    switch (error.nativeErrorCode().toInt() & 0xff) { // SQLite's primary result code
    case 13: // SQLITE_FULL
        return QStringLiteral("磁盘空间已满");
    case 8: // SQLITE_READONLY
        return QStringLiteral("数据文件夹只读");
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("发票列表文件被占用");
    case 10: // SQLITE_IOERR: among them a write refused where the disk is full
        return QStringLiteral("无法写入数据文件夹，磁盘可能已满");
    default:
        return QStringLiteral("无法写入数据文件夹（错误代码 %1）").arg(error.nativeErrorCode());
    }
}



// How a page's bytes are read back from the store at databaseName (a path, or the URI of
// a store opened only to be read), on whichever thread needs them, by a connection of
// their own.
std::function<std::optional<QByteArray>()> pageReader(const QString &databaseName, const QString &options, qint64 row)
{
    return [databaseName, options, row]() -> std::optional<QByteArray> {
        const QString name = uniqueConnectionName(QStringLiteral("tavrel-session-page"));
        std::optional<QByteArray> bytes;
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            database.setDatabaseName(databaseName);
            database.setConnectOptions(options.isEmpty() ? QStringLiteral("QSQLITE_OPEN_READONLY")
                                                         : options);
            QSqlQuery query(database);
            if (database.open() && query.prepare(QStringLiteral("SELECT bytes FROM pages WHERE id = ?"))) {
                query.addBindValue(row);
                if (query.exec() && query.next())
                    bytes = query.value(0).toByteArray();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return bytes;
    };
}

} // namespace

SessionStore::SessionStore(const QString &connectionName)
    : connectionName(connectionName)
{
}

// Also runs when open gives up half way, since the store exists before its connection does.
SessionStore::~SessionStore()
{
    closeConnection(connectionName);
}

std::unique_ptr<SessionStore> SessionStore::open(const QString &path, QString *error, Problem *problem)
{
    std::unique_ptr<SessionStore> store(new SessionStore(uniqueConnectionName(QStringLiteral("tavrel-session"))));
    if (problem)
        *problem = Problem::Unreadable;
    if (!openPrivateSqlite(store->connectionName, path, busyTimeoutMs, error))
        return nullptr;
    if (store->writtenByALaterVersion()) {
        *error = QStringLiteral("由较新版本的程序保存");
        if (problem)
            *problem = Problem::Newer;
        return nullptr;
    }
    if (!store->prepareSchema(error))
        return nullptr;
    store->readName = path;
    if (problem)
        *problem = Problem::None;
    return store;
}

std::unique_ptr<SessionStore> SessionStore::openToRead(const QString &path, QString *error)
{
    std::unique_ptr<SessionStore> store(new SessionStore(uniqueConnectionName(QStringLiteral("tavrel-session-read"))));
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->connectionName);
    // Immutable: SQLite then needs no lock or log files beside it, which cannot be made.
    store->readName = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
    store->readOptions = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    database.setDatabaseName(store->readName);
    database.setConnectOptions(store->readOptions);
    if (!QFileInfo(path).isFile() || !database.open()) {
        *error = QFileInfo(path).isFile() ? databaseSaid(database.lastError()) : QStringLiteral("没有保存的发票列表");
        return nullptr;
    }
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("SELECT value FROM session_meta WHERE name = 'schema_version'")) || !query.next()
        || query.value(0).toInt() != schemaVersion) {
        *error = QStringLiteral("文件不是本程序此版本保存的发票列表");
        return nullptr;
    }
    return store;
}

bool SessionStore::writtenByALaterVersion() const
{
    QSqlQuery query(QSqlDatabase::database(connectionName));
    return query.exec(QStringLiteral("SELECT value FROM session_meta WHERE name = 'schema_version'")) && query.next()
           && query.value(0).toInt() > schemaVersion;
}

bool SessionStore::prepareSchema(QString *error)
{
    QSqlQuery query(QSqlDatabase::database(connectionName));
    const QStringList setUp{
            // Before any table exists, so that emptying the list gives its space back.
            QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"),
            // A killed window loses nothing committed; only a failing machine may lose the last save.
            QStringLiteral("PRAGMA synchronous = NORMAL"),
            QStringLiteral("PRAGMA quick_check"),
    };
    for (const QString &statement : setUp) {
        if (!query.exec(statement)) {
            *error = databaseSaid(query.lastError());
            return false;
        }
        if (statement.endsWith(QLatin1String("quick_check")) && (!query.next() || query.value(0).toString() != QLatin1String("ok"))) {
            *error = QStringLiteral("文件已损坏");
            return false;
        }
    }
    const QStringList schema{
            QStringLiteral("CREATE TABLE IF NOT EXISTS session_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS pages (id INTEGER PRIMARY KEY, width INTEGER NOT NULL, "
                           "height INTEGER NOT NULL, encoding INTEGER NOT NULL, bytes BLOB NOT NULL, "
                           "preview_width INTEGER NOT NULL, preview_height INTEGER NOT NULL, preview BLOB NOT NULL, "
                           "source TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS entries (position INTEGER PRIMARY KEY, page INTEGER NOT NULL, "
                           "data BLOB NOT NULL)"),
            QStringLiteral("INSERT OR IGNORE INTO session_meta (name, value) VALUES ('schema_version', '%1')")
                    .arg(schemaVersion),
    };
    QSqlDatabase database = QSqlDatabase::database(connectionName);
    if (!database.transaction()) {
        *error = databaseSaid(database.lastError());
        return false;
    }
    for (const QString &statement : schema) {
        if (!query.exec(statement)) {
            *error = databaseSaid(query.lastError());
            database.rollback();
            return false;
        }
    }
    if (!query.exec(QStringLiteral("SELECT value FROM session_meta WHERE name = 'schema_version'")) || !query.next()
        || query.value(0).toInt() != schemaVersion) {
        *error = QStringLiteral("文件不是本程序此版本保存的发票列表");
        database.rollback();
        return false;
    }
    query.finish();
    // Each page's digest, so that bytes read back are known to be those stored; a store of
    // an earlier version has none, and pages it wrote have none until written again.
    if (!database.record(QStringLiteral("pages")).contains(QStringLiteral("digest"))
        && !query.exec(QStringLiteral("ALTER TABLE pages ADD COLUMN digest BLOB"))) {
        *error = databaseSaid(query.lastError());
        database.rollback();
        return false;
    }
    if (!database.commit()) {
        *error = databaseSaid(database.lastError());
        return false;
    }
    return true;
}

std::optional<SessionStore::Loaded> SessionStore::load(QString *error, Problem *problem)
{
    if (problem)
        *problem = Problem::Unreadable;
    QSqlDatabase database = QSqlDatabase::database(connectionName);
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // A page with its digest stays in the store until it is used; one without is read now,
    // and so is every page of a store opened only to be read: another window may change it.
    const bool lazy = readOptions.isEmpty() && database.record(QStringLiteral("pages")).contains(QStringLiteral("digest"));
    const QString digest = lazy ? QStringLiteral("p.digest") : QStringLiteral("NULL");
    if (!query.exec(QStringLiteral("SELECT e.data, p.id, p.width, p.height, p.encoding, "
                                   "CASE WHEN %1 IS NULL THEN p.bytes END, p.preview_width, p.preview_height, "
                                   "p.preview, p.source, e.position, %1, length(p.bytes) FROM entries e "
                                   "LEFT JOIN pages p ON p.id = e.page ORDER BY e.position")
                            .arg(digest))) {
        *error = databaseSaid(query.lastError());
        return std::nullopt;
    }
    Loaded loaded;
    QHash<qint64, InvoiceImage> pages;
    while (query.next()) {
        const QByteArray data = query.value(0).toByteArray();
        if (!data.isEmpty() && quint8(data.at(0)) > entryFormat) {
            *error = QStringLiteral("由较新版本的程序保存");
            if (problem)
                *problem = Problem::Newer;
            return std::nullopt;
        }
        std::optional<InvoiceEntry> entry = entryOfData(data);
        const std::optional<InvoiceImage> page = entry ? pageOfRow(query, pages, readName, readOptions) : std::nullopt;
        if (!page) {
            loaded.unreadable.append(query.value(10).toLongLong());
            continue;
        }
        entry->image = *page;
        loaded.entries.append(*entry);
    }
    if (query.lastError().isValid()) {
        *error = databaseSaid(query.lastError());
        return std::nullopt;
    }
    for (auto page = pages.cbegin(); page != pages.cend(); ++page) {
        pageRows.insert(page->identity(), page.key());
        storedPages.insert(page.key(), *page);
    }
    // Pages kept for steps to undo in the last run are not needed any more.
    if (readOptions.isEmpty()) {
        QSqlQuery unused(database);
        unused.exec(QStringLiteral("DELETE FROM pages WHERE id NOT IN (SELECT page FROM entries)"));
    }
    if (problem)
        *problem = Problem::None;
    return loaded;
}

std::optional<InvoiceImage> SessionStore::pageOfRow(const QSqlQuery &query, QHash<qint64, InvoiceImage> &pages,
                                                    const QString &readName, const QString &readOptions)
{
    if (query.value(1).isNull())
        return std::nullopt;
    const qint64 pageRow = query.value(1).toLongLong();
    if (const auto known = pages.constFind(pageRow); known != pages.cend())
        return *known;
    const QSize size(query.value(2).toInt(), query.value(3).toInt());
    const int encoding = query.value(4).toInt();
    const QSize previewSize(query.value(6).toInt(), query.value(7).toInt());
    const QByteArray preview = query.value(8).toByteArray();
    if (size.isEmpty() || !InvoiceImage::isKnownEncoding(encoding) || !InvoiceImage::holdsPreviewOf(preview, previewSize))
        return std::nullopt;
    const auto reader = pageReader(readName, readOptions, pageRow);
    const QByteArray digest = query.value(11).toByteArray();
    if (!digest.isEmpty())
        return *pages.insert(pageRow, InvoiceImage::stored(size, InvoiceImage::Encoding(encoding), query.value(12).toLongLong(),
                                                           previewSize, preview, query.value(9).toString(), digest, reader));
    const QByteArray bytes = query.value(5).toByteArray();
    const InvoiceImage page(size, InvoiceImage::Encoding(encoding), bytes, previewSize, preview, query.value(9).toString());
    if (readOptions.isEmpty())
        page.setStored(reader, InvoiceImage::digestOf(bytes));
    return *pages.insert(pageRow, page);
}

bool SessionStore::setEntriesAside(const QList<qint64> &positions, QString *error)
{
    QSqlDatabase database = QSqlDatabase::database(connectionName);
    if (!database.transaction()) {
        *error = databaseSaid(database.lastError());
        return false;
    }
    QSqlQuery query(database);
    bool done = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS entries_set_aside (set_aside TEXT NOT NULL, "
                                          "data BLOB, width INTEGER, height INTEGER, encoding INTEGER, bytes BLOB, "
                                          "preview_width INTEGER, preview_height INTEGER, preview BLOB, source TEXT)"));
    for (const qint64 position : positions) {
        done = done
               && query.exec(QStringLiteral("INSERT INTO entries_set_aside SELECT datetime('now'), e.data, p.width, "
                                            "p.height, p.encoding, p.bytes, p.preview_width, p.preview_height, p.preview, "
                                            "p.source FROM entries e LEFT JOIN pages p ON p.id = e.page WHERE e.position = %1")
                                     .arg(position))
               && query.exec(QStringLiteral("DELETE FROM entries WHERE position = %1").arg(position));
    }
    if (!done || !database.commit()) {
        *error = databaseSaid(done ? database.lastError() : query.lastError());
        database.rollback();
        return false;
    }
    return true;
}

std::optional<qint64> SessionStore::storedPageOf(const InvoiceImage &page, QString *error)
{
    const auto known = pageRows.constFind(page.identity());
    if (known != pageRows.cend())
        return *known;
    // What is stored is the page as rendered: the entry says how it is turned and cut.
    QSqlQuery insert(QSqlDatabase::database(connectionName));
    insert.prepare(QStringLiteral("INSERT INTO pages (width, height, encoding, bytes, preview_width, preview_height, "
                                  "preview, source, digest) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const InvoiceImage whole = page.turned(0).cropped({});
    const QByteArray bytes = whole.bytes();
    if (bytes.isEmpty()) {
        *error = QStringLiteral("发票页面已损坏");
        return std::nullopt;
    }
    const QByteArray digest = InvoiceImage::digestOf(bytes);
    insert.addBindValue(whole.size().width());
    insert.addBindValue(whole.size().height());
    insert.addBindValue(int(whole.encoding()));
    insert.addBindValue(bytes);
    insert.addBindValue(whole.previewSize().width());
    insert.addBindValue(whole.previewSize().height());
    insert.addBindValue(whole.compressedPreview());
    // A page that does not say what it was drawn from is kept all the same.
    insert.addBindValue(whole.source().isNull() ? QStringLiteral("") : whole.source());
    insert.addBindValue(digest);
    if (!insert.exec()) {
        *error = writeProblemOf(insert.lastError());
        return std::nullopt;
    }
    const qint64 row = insert.lastInsertId().toLongLong();
    pageRows.insert(page.identity(), row);
    storedPages.insert(row, page);
    newlyStored.append({page, digest, row});
    return row;
}

bool SessionStore::forgetPagesBut(const QSet<qint64> &kept, QList<std::pair<qint64, InvoiceImage>> &forgotten,
                                  QString *error)
{
    QSqlQuery remove(QSqlDatabase::database(connectionName));
    remove.prepare(QStringLiteral("DELETE FROM pages WHERE id = ?"));
    for (auto page = storedPages.begin(); page != storedPages.end();) {
        // A page no entry shows may still be held (by the steps to undo): its row stays,
        // for its bytes to be read back, until it is let go.
        if (kept.contains(page.key()) || page->isHeldElsewhere()) {
            ++page;
            continue;
        }
        remove.bindValue(0, page.key());
        if (!remove.exec()) {
            *error = writeProblemOf(remove.lastError());
            return false;
        }
        pageRows.remove(page->identity());
        forgotten.append({page.key(), *page});
        page = storedPages.erase(page);
    }
    return true;
}

bool SessionStore::save(const QList<InvoiceEntry> &entries, QString *error)
{
    QSqlDatabase database = QSqlDatabase::database(connectionName);
    // Written as one, or not at all: the rows and the pages they stand on.
    // (Not a copy of the pages: a copy would make each of them look held elsewhere.)
    const QHash<const void *, qint64> rowsBefore = pageRows;
    newlyStored.clear();
    QList<std::pair<qint64, InvoiceImage>> forgotten;
    const auto fail = [&] {
        database.rollback();
        pageRows = rowsBefore;
        for (const StoredPage &stored : std::as_const(newlyStored))
            storedPages.remove(stored.row);
        for (const auto &[row, page] : std::as_const(forgotten))
            storedPages.insert(row, page);
        newlyStored.clear();
        return false;
    };
    if (!database.transaction()) {
        *error = writeProblemOf(database.lastError());
        return false;
    }
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("DELETE FROM entries"))) {
        *error = writeProblemOf(query.lastError());
        return fail();
    }
    query.prepare(QStringLiteral("INSERT INTO entries (position, page, data) VALUES (?, ?, ?)"));
    QSet<qint64> used;
    for (qsizetype position = 0; position < entries.size(); ++position) {
        const std::optional<qint64> page = storedPageOf(entries.at(position).image, error);
        if (!page)
            return fail();
        used.insert(*page);
        query.bindValue(0, position);
        query.bindValue(1, *page);
        query.bindValue(2, entryData(entries.at(position)));
        if (!query.exec()) {
            *error = writeProblemOf(query.lastError());
            return fail();
        }
    }
    const bool freed = used.size() < storedPages.size();
    if (!forgetPagesBut(used, forgotten, error))
        return fail();
    if (!database.commit()) {
        *error = writeProblemOf(database.lastError());
        return fail();
    }
    // Stored for good: their bytes may now leave memory.
    for (const StoredPage &stored : std::as_const(newlyStored))
        stored.page.setStored(pageReader(readName, readOptions, stored.row), stored.digest);
    newlyStored.clear();
    if (freed) {
        // The pragma frees a page at each step.
        QSqlQuery vacuum(database);
        if (vacuum.exec(QStringLiteral("PRAGMA incremental_vacuum"))) {
            while (vacuum.next()) {
            }
        }
    }
    return true;
}

QString SessionStore::setAside(const QString &path)
{
    const QString aside = QStringLiteral("%1.damaged-%2").arg(path, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    // The main file goes first; if it cannot be moved, its side files stay beside it.
    if (!QFile::rename(path, aside))
        return {};
    // SQLite looks for these names next to a database, so a leftover would be taken as belonging
    // to the new store made at path. One that cannot be moved is therefore removed.
    for (const char *side : {"-wal", "-shm"}) {
        const QString sideFile = path + QLatin1String(side);
        if (QFile::exists(sideFile) && !QFile::rename(sideFile, aside + QLatin1String(side)))
            QFile::remove(sideFile);
    }
    return aside;
}
