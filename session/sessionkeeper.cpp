#include "session/sessionkeeper.h"

#include "invoicelist/invoicelist.h"
#include "session/sessionstore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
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

SessionKeeper::Restored SessionKeeper::restore()
{
    QDir().mkpath(QFileInfo(path).path());
    // A lock left by a window that was killed is taken over: its process is gone.
    if (!lock.tryLock(0))
        return {};
    std::optional<QList<InvoiceEntry>> entries;
    QString note;
    // At start-up, before the window shows: nothing else waits meanwhile.
    onStoreThread([&] {
        QString error;
        state->store = SessionStore::open(path, &error);
        entries = state->store ? state->store->load(&error) : std::nullopt;
        if (entries)
            return;
        // Set aside rather than written over: what it held may still be got out of it.
        state->store.reset();
        const QString aside = SessionStore::setAside(path);
        note = aside.isEmpty() ? QStringLiteral("上次的发票列表无法读取（%1），本次不保存发票列表").arg(error)
                               : QStringLiteral("上次的发票列表无法读取（%1），已另存为 %2").arg(error, QFileInfo(aside).fileName());
        if (!aside.isEmpty()) {
            QString again;
            state->store = SessionStore::open(path, &again);
        }
    }).wait();
    Restored restored{0, note};
    keeping = bool(state->store); // the store's thread is idle
    if (entries && !entries->isEmpty()) {
        invoices.restore(*entries);
        restored.count = entries->size();
        restored.note = QStringLiteral("已恢复上次的 %1 张发票").arg(entries->size());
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
    auto saved = std::make_shared<std::atomic<bool>>(false);
    lastWrite = onStoreThread([state = state, entries = invoices.entries(), saved] {
        QString problem;
        *saved = state->store && state->store->save(entries, &problem);
    });
    return finishedWithin(lastWrite, deadline) && *saved;
}
