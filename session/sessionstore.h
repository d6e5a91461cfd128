#pragma once

#include "invoicelist/invoicelist.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QSqlQuery;
#include <optional>

// The window's list of invoices as it was last saved, in a SQLite file of the user's own:
// each invoice's kept page (stored once however often it is in the list, with its digest;
// once stored, its bytes may leave memory and be read back from here), its place, how
// it is turned, copied and trimmed, what was read and typed, and whether OCR still waits.
// Each save is one transaction, writing only pages not stored yet. A store is used on the
// thread that opened it.
class SessionStore
{
public:
    static constexpr int schemaVersion = 1;

    // Why a store could not be used: it cannot be read, or a later version of the program
    // wrote it (which is left as it is: going back to that version finds it whole).
    enum class Problem { None, Unreadable, Newer };

    // The store at path, created where there is none; nothing, with the reason, where the
    // file is not a store of this program's or cannot be read.
    static std::unique_ptr<SessionStore> open(const QString &path, QString *error, Problem *problem = nullptr);
    // The store at path opened only to be read, as it is, where its folder cannot be
    // written (full, or read-only); nothing, with the reason, where it cannot be read.
    static std::unique_ptr<SessionStore> openToRead(const QString &path, QString *error);
    ~SessionStore();
    SessionStore(const SessionStore &) = delete;
    SessionStore &operator=(const SessionStore &) = delete;

    struct Loaded
    {
        QList<InvoiceEntry> entries;
        QList<qint64> unreadable; // the positions of the entries that could not be read
    };
    // The list as it was saved last, but for entries that cannot be read; nothing, with
    // the reason, where the list cannot be read at all or a later version wrote it.
    std::optional<Loaded> load(QString *error, Problem *problem = nullptr);
    // Moves the entries at positions, with their pages, to a table of their own that saves
    // leave alone: what they hold may still be got out of them.
    bool setEntriesAside(const QList<qint64> &positions, QString *error);
    // Saves the list as it is; false, with the reason, where it could not (what was saved
    // before stays as it was).
    bool save(const QList<InvoiceEntry> &entries, QString *error);

    // Moves a store that cannot be read out of the way, with its side files, under a name
    // that says so; the name it now has, or nothing where it could not be moved.
    static QString setAside(const QString &path);

private:
    explicit SessionStore(const QString &connectionName);
    bool prepareSchema(QString *error);
    bool writtenByALaterVersion() const;
    // The page of an entries-and-pages row, made once for all the rows that share it;
    // nothing where it is not whole.
    static std::optional<InvoiceImage> pageOfRow(const QSqlQuery &query, QHash<qint64, InvoiceImage> &pages,
                                                 const QString &readName, const QString &readOptions);
    std::optional<qint64> storedPageOf(const InvoiceImage &page, QString *error);
    // Deletes the rows of the pages not kept that nothing else holds, and hands them over.
    bool forgetPagesBut(const QSet<qint64> &kept, QList<std::pair<qint64, InvoiceImage>> &forgotten, QString *error);

    const QString connectionName;
    // The row of each page stored, by its identity; the pages are held so that no other
    // page can take an identity while its row is stored.
    QHash<const void *, qint64> pageRows;
    QHash<qint64, InvoiceImage> storedPages;
    // How the pages' bytes are read back: the file (or its URI) and the connection's options.
    QString readName;
    QString readOptions;
    // The pages the save under way writes, told that they are stored once it commits.
    struct StoredPage
    {
        InvoiceImage page;
        QByteArray digest;
        qint64 row;
    };
    QList<StoredPage> newlyStored;
};
