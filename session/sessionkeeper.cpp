#include "session/sessionkeeper.h"

#include "invoicelist/invoicelist.h"
#include "session/sessionstore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>

// Touched only on the store's thread.
struct SessionKeeper::State
{
    std::unique_ptr<SessionStore> store;
};

namespace {

bool finishedWithin(const std::shared_future<void> &work, const QDeadlineTimer &deadline)
{
    return !work.valid()
           || work.wait_for(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())))
                      == std::future_status::ready;
}

} // namespace

SessionKeeper::SessionKeeper(InvoiceList &invoices, const QString &path, QObject *parent)
    : QObject(parent)
    , invoices(invoices)
    , path(path)
    , lock(path + QStringLiteral(".lock"))
    , state(std::make_shared<State>())
    , storeContext(new QObject)
{
    storeContext->moveToThread(&storeThread);
    storeThread.start();
    saveTimer.setSingleShot(true);
    saveTimer.setInterval(saveAfterMs);
    connect(&saveTimer, &QTimer::timeout, this, &SessionKeeper::write);
}

SessionKeeper::~SessionKeeper()
{
    if (keeping)
        saveNow();
    // After every write handed on before it, which answers this object: the store's busy
    // timeout bounds them.
    onStoreThread([state = state] { state->store.reset(); }).wait();
    storeThread.quit();
    storeThread.wait();
    delete storeContext;
}

QString SessionKeeper::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("session.sqlite"));
}

std::shared_future<void> SessionKeeper::onStoreThread(std::function<void()> work)
{
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> future = done->get_future().share();
    QMetaObject::invokeMethod(
            storeContext,
            [work = std::move(work), done] {
                work();
                done->set_value();
            },
            Qt::QueuedConnection);
    return future;
}

namespace {

const QString otherWindowHoldsIt = QStringLiteral("另一个窗口正在保存发票列表，这个窗口的列表关闭后不会保留");
const QString folderCannotBeWritten = QStringLiteral("数据文件夹已满（或只读），发票列表无法保存");
const QString laterVersionWroteIt =
        QStringLiteral("发票列表由较新版本的程序保存，本程序不改动它；这个窗口的列表关闭后不会保留");

} // namespace

SessionKeeper::Restored SessionKeeper::restore()
{
    // A lock left by a window that was killed is taken over: its process is gone.
    const bool folderMade = QDir().mkpath(QFileInfo(path).path());
    if (!folderMade || !lock.tryLock(0)) {
        if (folderMade && lock.error() == QLockFile::LockFailedError) {
            notKeptReason = otherWindowHoldsIt;
            return {0, notKeptReason, true};
        }
        folderUnwritable = true;
        notKeptReason = folderCannotBeWritten;
        return restoreToRead();
    }
    std::optional<SessionStore::Loaded> loaded;
    bool newer = false;
    bool setAside = false;
    QString note;
    // At start-up, before the window shows: nothing else waits meanwhile.
    onStoreThread([&] {
        QString error;
        SessionStore::Problem problem = SessionStore::Problem::None;
        state->store = SessionStore::open(path, &error, &problem);
        loaded = state->store ? state->store->load(&error, &problem) : std::nullopt;
        if (loaded) {
            setAside = loaded->unreadable.isEmpty() || state->store->setEntriesAside(loaded->unreadable, &error);
            return;
        }
        state->store.reset();
        if (problem == SessionStore::Problem::Newer) {
            newer = true;
            return;
        }
        // Set aside rather than written over: what it held may still be got out of it.
        const QString aside = SessionStore::setAside(path);
        note = aside.isEmpty() ? QStringLiteral("上次的发票列表无法读取（%1），本次不保存发票列表").arg(error)
                               : QStringLiteral("上次的发票列表无法读取（%1），已另存为 %2").arg(error, QFileInfo(aside).fileName());
        if (!aside.isEmpty()) {
            QString again;
            state->store = SessionStore::open(path, &again);
        }
    }).wait();
    keeping = bool(state->store); // the store's thread is idle
    if (newer) {
        notKeptReason = laterVersionWroteIt;
        return {0, notKeptReason, true};
    }
    if (!keeping)
        notKeptReason = QStringLiteral("发票列表无法保存，这个窗口的列表关闭后不会保留");
    Restored restored{0, note, !note.isEmpty()};
    if (loaded && !loaded->entries.isEmpty()) {
        invoices.restore(loaded->entries);
        restored.count = loaded->entries.size();
        restored.note = QStringLiteral("已恢复上次的 %1 张发票").arg(loaded->entries.size());
    }
    if (loaded && !loaded->unreadable.isEmpty()) {
        restored.note = QStringLiteral("已恢复上次的 %1 张发票；%2 张的记录已损坏，未能恢复%3")
                                .arg(restored.count)
                                .arg(loaded->unreadable.size())
                                .arg(setAside ? QStringLiteral("（已单独保存在发票列表文件中）") : QString());
        restored.warning = true;
    }
    if (keeping)
        watchList();
    return restored;
}

SessionKeeper::Restored SessionKeeper::restoreToRead()
{
    std::optional<SessionStore::Loaded> loaded;
    onStoreThread([&] {
        QString error;
        if (const std::unique_ptr<SessionStore> store = SessionStore::openToRead(path, &error))
            loaded = store->load(&error);
    }).wait();
    Restored restored{0, notKeptReason, true};
    if (loaded && !loaded->entries.isEmpty()) {
        for (const InvoiceEntry &entry : std::as_const(loaded->entries))
            shownSaved.append({entry.path, entry.contentHash});
        invoices.restore(loaded->entries);
        restored.count = loaded->entries.size();
        restored.note = QStringLiteral("%1；已显示上次保存的 %2 张发票").arg(notKeptReason).arg(restored.count);
    }
    return restored;
}

QString SessionKeeper::retry()
{
    if (keeping || !folderUnwritable)
        return QString();
    if (!QDir().mkpath(QFileInfo(path).path()) || !lock.tryLock(0))
        return notKeptReason;
    QString problem;
    std::optional<SessionStore::Loaded> stored;
    onStoreThread([this, &problem, &stored] {
        SessionStore::Problem kind = SessionStore::Problem::None;
        state->store = SessionStore::open(path, &problem, &kind);
        stored = state->store ? state->store->load(&problem, &kind) : std::nullopt;
        if (stored || !state->store)
            return;
        // As at the start: a later version's list is left alone, and one that cannot be
        // read is set aside rather than written over.
        state->store.reset();
        if (kind == SessionStore::Problem::Newer)
            problem = laterVersionWroteIt;
        else if (!SessionStore::setAside(path).isEmpty())
            state->store = SessionStore::open(path, &problem);
    }).wait();
    // What the store holds beyond what this window showed of it (it could not be read, or
    // only as it was before its last changes) is kept too, after the window's list: a
    // retry never writes over what it did not show.
    QList<std::pair<QString, QByteArray>> held;
    for (const InvoiceEntry &entry : stored ? stored->entries : QList<InvoiceEntry>())
        held.append({entry.path, entry.contentHash});
    if (stored && held != shownSaved)
        invoices.restore(stored->entries);
    onStoreThread([this, &problem, entries = invoices.entries()] {
        if (state->store && !state->store->save(entries, &problem))
            state->store.reset();
    }).wait();
    if (!state->store) {
        lock.unlock();
        return problem.isEmpty() ? notKeptReason : problem;
    }
    shownSaved.clear();
    keeping = true;
    folderUnwritable = false;
    notKeptReason.clear();
    watchList();
    return QString();
}

QString SessionKeeper::problem() const
{
    if (!keeping)
        return notKeptReason;
    return lastProblem.isEmpty() ? QString() : QStringLiteral("无法保存发票列表：") + lastProblem;
}

QString SessionKeeper::problemOrDelay() const
{
    const QString told = problem();
    return told.isEmpty() ? QStringLiteral("发票列表没有及时保存完") : told;
}

void SessionKeeper::watchList()
{
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&invoices, signal, this, &SessionKeeper::changed);
    connect(&invoices, &QAbstractItemModel::rowsMoved, this, &SessionKeeper::changed);
    connect(&invoices, &QAbstractItemModel::dataChanged, this, &SessionKeeper::changed);
    connect(&invoices, &QAbstractItemModel::layoutChanged, this, &SessionKeeper::changed);
    connect(&invoices, &QAbstractItemModel::modelReset, this, &SessionKeeper::changed);
    connect(&invoices, &InvoiceList::changed, this, &SessionKeeper::changed);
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
    lastWrite = onStoreThread([this, state = state, entries = invoices.entries()] {
        QString problem;
        if (state->store && !state->store->save(entries, &problem) && problem.isEmpty())
            problem = QStringLiteral("未知错误");
        // This object outlives the thread's work: its end waits for it.
        QMetaObject::invokeMethod(this, [this, problem] { written(problem); }, Qt::QueuedConnection);
    });
}

void SessionKeeper::written(const QString &problem)
{
    if (!writing)
        return; // saveNow() took it over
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
    // Waited for without an event loop: closing must not run the window's handlers again.
    if (!finishedWithin(lastWrite, deadline))
        return false;
    writing = false;
    // Read here only once the store's thread is done with it.
    auto outcome = std::make_shared<std::pair<bool, QString>>(false, QString());
    lastWrite = onStoreThread([state = state, entries = invoices.entries(), outcome] {
        outcome->first = state->store && state->store->save(entries, &outcome->second);
    });
    if (!finishedWithin(lastWrite, deadline))
        return false;
    lastProblem = outcome->first ? QString() : outcome->second;
    return outcome->first;
}
