#include "session/sessionkeeper.h"

#include "invoicelist/invoicelist.h"
#include "session/sessionstore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

// Touched only on the keeper's thread, which made the store's connection.
struct SessionKeeper::State
{
    std::unique_ptr<SessionStore> store;
};

SessionKeeper::SessionKeeper(InvoiceList &invoices, const QString &path, QObject *parent)
    : QObject(parent)
    , invoices(invoices)
    , path(path)
    , lock(path + QStringLiteral(".lock"))
    , state(std::make_shared<State>())
{
    thread.setMaxThreadCount(1);
    thread.setExpiryTimeout(-1); // the store's connection belongs to this one thread
    saveTimer.setSingleShot(true);
    saveTimer.setInterval(saveAfterMs);
    connect(&saveTimer, &QTimer::timeout, this, &SessionKeeper::write);
}

SessionKeeper::~SessionKeeper()
{
    if (keeping)
        saveNow();
    thread.start([state = state] { state->store.reset(); });
    // Until the end: a write under way answers this object. The store's busy timeout
    // bounds it.
    thread.waitForDone();
}

QString SessionKeeper::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("session.sqlite"));
}

SessionKeeper::Restored SessionKeeper::restore()
{
    QDir().mkpath(QFileInfo(path).path());
    // A lock left by a window that was killed is taken over: its process is gone.
    if (!lock.tryLock(0))
        return {};
    using Opened = std::pair<std::optional<QList<InvoiceEntry>>, QString>;
    QFuture<Opened> opened = QtConcurrent::run(&thread, [state = state, path = path]() -> Opened {
        QString error;
        state->store = SessionStore::open(path, &error);
        std::optional<QList<InvoiceEntry>> entries = state->store ? state->store->load(&error) : std::nullopt;
        if (entries)
            return {entries, {}};
        // Set aside rather than written over: what it held may still be got out of it.
        state->store.reset();
        const QString aside = SessionStore::setAside(path);
        QString note = aside.isEmpty()
                ? QStringLiteral("上次的发票列表无法读取（%1），本次不保存发票列表").arg(error)
                : QStringLiteral("上次的发票列表无法读取（%1），已另存为 %2").arg(error, QFileInfo(aside).fileName());
        if (!aside.isEmpty()) {
            QString again;
            state->store = SessionStore::open(path, &again);
        }
        return {QList<InvoiceEntry>(), note};
    });
    // At start-up, before the window shows: nothing else waits meanwhile.
    const Opened result = opened.result();
    Restored restored{0, result.second};
    const QList<InvoiceEntry> &entries = *result.first;
    keeping = QtConcurrent::run(&thread, [state = state] { return bool(state->store); }).result();
    if (!entries.isEmpty()) {
        invoices.restore(entries);
        restored.count = entries.size();
        if (restored.note.isEmpty())
            restored.note = QStringLiteral("已恢复上次的 %1 张发票").arg(entries.size());
    }
    if (!keeping)
        return restored;
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&invoices, signal, this, &SessionKeeper::changed);
    connect(&invoices, &QAbstractItemModel::rowsMoved, this, &SessionKeeper::changed);
    connect(&invoices, &QAbstractItemModel::dataChanged, this, &SessionKeeper::changed);
    connect(&invoices, &QAbstractItemModel::layoutChanged, this, &SessionKeeper::changed);
    connect(&invoices, &QAbstractItemModel::modelReset, this, &SessionKeeper::changed);
    connect(&invoices, &InvoiceList::changed, this, &SessionKeeper::changed);
    return restored;
}

// The first change starts the wait; those after it are saved with it, so that a stream of
// changes is saved at least every quarter of a second.
void SessionKeeper::changed()
{
    if (writing)
        changedWhileWriting = true;
    else if (!saveTimer.isActive())
        saveTimer.start();
}

void SessionKeeper::write()
{
    if (writing) {
        changedWhileWriting = true;
        return;
    }
    writing = true;
    changedWhileWriting = false;
    thread.start([this, state = state, entries = invoices.entries()] {
        QString problem;
        if (state->store && !state->store->save(entries, &problem) && problem.isEmpty())
            problem = QStringLiteral("未知错误");
        // This lives until the thread is done: its end waits for it.
        QMetaObject::invokeMethod(this, [this, problem] { written(problem); }, Qt::QueuedConnection);
    });
}

void SessionKeeper::written(const QString &problem)
{
    if (!writing)
        return; // saveNow() took it already
    writing = false;
    if (problem != lastProblem) {
        lastProblem = problem;
        emit saved(problem);
    }
    if (changedWhileWriting)
        saveTimer.start();
}

bool SessionKeeper::saveNow(int deadlineMs)
{
    if (!keeping)
        return false;
    const QDeadlineTimer deadline(deadlineMs);
    saveTimer.stop();
    // Blocking, not an event loop: closing must not run the window's handlers once more.
    if (!thread.waitForDone(int(deadline.remainingTime())))
        return false;
    writing = false;
    auto saved = std::make_shared<std::atomic<bool>>(false);
    thread.start([state = state, entries = invoices.entries(), saved] {
        QString problem;
        *saved = state->store && state->store->save(entries, &problem);
    });
    const bool done = thread.waitForDone(int(deadline.remainingTime()));
    return done && *saved;
}
