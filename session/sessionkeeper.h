#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <future>
#include <memory>

class InvoiceList;

// Keeps the window's list of invoices across closing and crashes, as an editor keeps its
// session: every change is saved soon after it is made (a quarter of a second, so that a
// batch is one save), on a thread of its own, into a SessionStore; the next start puts
// the list back. A store that cannot be read is set aside and told, never a reason not
// to start; entries that cannot be read are set aside alone, and the rest put back. One
// window keeps the list at a time: another one, started where the first cannot be
// reached, keeps nothing, and says so. Where the data folder cannot be written (full, or
// read-only), the list saved last is shown all the same, and kept again once a retry
// finds room. A store written by a later version of the program is left as it is.
class SessionKeeper : public QObject
{
    Q_OBJECT

public:
    static constexpr int saveAfterMs = 250;

    SessionKeeper(InvoiceList &invoices, const QString &path, QObject *parent = nullptr);
    // Saves what is left, and waits for it.
    ~SessionKeeper() override;

    // In the user's data folder.
    static QString defaultPath();

    struct Restored
    {
        qsizetype count = 0; // invoices put back
        QString note;        // what to tell the user; empty for nothing
        bool warning = false; // the note tells of something lost or not kept
    };
    // Puts the list saved last into the list, after what it holds, and keeps it from now on.
    Restored restore();
    // Writes what changed now, waiting at most deadlineMs for it; whether all is written.
    bool saveNow(int deadlineMs = 5000);
    bool isKeeping() const { return keeping; }
    // Why the list is not kept, or the last save failed, in the user's words; empty while
    // all is kept.
    QString problem() const;
    // The same, or that a save did not end in time where nothing failed.
    QString problemOrDelay() const;
    // Whether keeping failed for want of room in the data folder, which retry() may find.
    bool mayRetry() const { return !keeping && folderUnwritable; }
    // Tries again to keep the list where the data folder could not be written, writing
    // all of it as it is now; empty on success, else why not.
    QString retry();

signals:
    // A save ended; problem says why it failed, empty when it did not.
    void saved(const QString &problem);

private:
    struct State;
    // Runs work on the store's thread, after what was handed to it before.
    std::shared_future<void> onStoreThread(std::function<void()> work);
    void watchList();
    // Shows the list saved last where this window may not write it.
    Restored restoreToRead();
    void changed();
    void write();
    void written(const QString &problem);

    InvoiceList &invoices;
    const QString path;
    QLockFile lock;
    std::shared_ptr<State> state;
    // The store's connection belongs to the thread that made it: one thread, for its life.
    QThread storeThread;
    QObject *storeContext;
    std::shared_future<void> lastWrite;
    QTimer saveTimer;
    bool keeping = false;
    bool folderUnwritable = false;
    QString notKeptReason;
    // What restoreToRead showed of the list saved last, each entry by its file and content.
    QList<std::pair<QString, QByteArray>> shownSaved;
    bool writing = false;
    bool changedWhileWriting = false;
    QString lastProblem;
};
