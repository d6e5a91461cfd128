#include "ledger/ledger.h"

#include "ledger/ledgeroutbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Waits, with the events going on, for future; nothing once deadlineMs have passed. The
// user's input waits meanwhile, as for a short task done on the spot: a click would run
// another handler inside the one waiting here (a look-up waits inside adding).
template<typename T>
std::optional<T> resultWithin(QFuture<T> future, int deadlineMs)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return future.isFinished() ? std::optional<T>(future.result()) : std::nullopt;
}

} // namespace

// Touched only on the ledger's thread.
struct Ledger::State
{
    std::optional<QString> localPath;
    std::optional<SharedLedgerSettings> shared;
    std::unique_ptr<LedgerStore> store;
    QString outboxPath;
    std::unique_ptr<LedgerOutbox> outbox; // this thread's connection, for sending and removing

    // The store, opened where it is not; nothing, with the reason, where it cannot be.
    LedgerStore *open(QString *error)
    {
        if (store)
            return store.get();
        if (shared)
            store = LedgerStore::openShared(*shared, error);
        else if (localPath)
            store = LedgerStore::openLocal(*localPath, error);
        else
            *error = QStringLiteral("未设置台账");
        return store.get();
    }

    // Writes what waits in the outbox, and takes it out once written; the reason where it
    // could not. waiting gets whether anything is left.
    QString flush(bool *waiting = nullptr)
    {
        QString error;
        if (!outbox && !(outbox = LedgerOutbox::open(outboxPath, &error)))
            return QStringLiteral("无法读取待记录的台账：%1").arg(error);
        const std::optional<QList<LedgerOutbox::Waiting>> kept = outbox->waiting(&error);
        if (!kept)
            return QStringLiteral("无法读取待记录的台账：%1").arg(error);
        if (waiting)
            *waiting = !kept->isEmpty();
        if (kept->isEmpty())
            return {};
        QList<LedgerRecord> records;
        QList<qint64> ids;
        for (const LedgerOutbox::Waiting &one : *kept) {
            records.append(one.record);
            ids.append(one.id);
        }
        LedgerStore *ledger = open(&error);
        if (!ledger || !ledger->record(records, &error)) {
            store.reset(); // a server gone, or a file taken away: opened afresh next time
            return error;
        }
        // Written twice at worst, where this fails: the ledger keeps one of each.
        if (!outbox->remove(ids, &error))
            return QStringLiteral("无法更新待记录的台账：%1").arg(error);
        if (waiting)
            *waiting = false;
        return {};
    }
};

Ledger::Ledger(QObject *parent, const QString &outboxPath)
    : QObject(parent)
    , state(std::make_shared<State>())
    , thread(new QThreadPool)
    , outboxPath(outboxPath.isEmpty() ? LedgerOutbox::defaultPath() : outboxPath)
{
    thread->setMaxThreadCount(1);
    thread->setExpiryTimeout(-1); // the store's connection belongs to this one thread
    state->outboxPath = this->outboxPath;
}

Ledger::~Ledger()
{
    // The store's connection is let go of on the thread that made it.
    thread->start([state = state] {
        state->store.reset();
        state->outbox.reset();
    });
    if (thread->waitForDone(endDeadlineMs))
        delete thread;
    // Otherwise a statement still runs past the end's deadline: every record it was
    // writing is in the outbox, and the thread is left to end with the process.
}

QString Ledger::defaultPath()
{
    return QDir(dataFolder()).filePath(QStringLiteral("ledger.sqlite"));
}

void Ledger::useLocal(const QString &path)
{
    thread->start([state = state, path] {
        state->store.reset();
        state->shared.reset();
        state->localPath = path;
    });
}

void Ledger::useShared(const SharedLedgerSettings &settings)
{
    thread->start([state = state, settings] {
        state->store.reset();
        state->localPath.reset();
        state->shared = settings;
    });
}

std::optional<QHash<QString, LedgerRecord>> Ledger::find(const QStringList &keys, int deadlineMs)
{
    using Answer = std::pair<std::optional<QHash<QString, LedgerRecord>>, QString>;
    QFuture<Answer> asked = QtConcurrent::run(thread, [state = state, keys]() -> Answer {
        QString error = state->flush();
        LedgerStore *ledger = error.isEmpty() ? state->open(&error) : nullptr;
        if (!ledger)
            return {std::nullopt, error};
        auto found = ledger->find(keys, &error);
        if (!found)
            state->store.reset();
        return {found, error};
    });
    const std::optional<Answer> answer = resultWithin(asked, deadlineMs);
    if (!answer) {
        tellProblem(QStringLiteral("台账没有及时回应，本次未核对已交过的发票"));
        return std::nullopt;
    }
    tellProblem(answer->second);
    return answer->first;
}

LedgerOutbox *Ledger::outboxHere(QString *error)
{
    if (!outbox)
        outbox = LedgerOutbox::open(outboxPath, error);
    return outbox.get();
}

bool Ledger::record(const QList<LedgerRecord> &records)
{
    if (records.isEmpty())
        return true;
    QString error;
    LedgerOutbox *kept = outboxHere(&error);
    if (!kept || !kept->add(records, &error)) {
        outbox.reset();
        tellProblem(QStringLiteral("无法保存待记录的台账：%1").arg(error));
        return false;
    }
    recordsWaiting = true;
    QPointer<Ledger> self(this);
    thread->start([state = state, self] {
        bool waiting = true;
        const QString error = state->flush(&waiting);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, error, waiting] {
            if (!self)
                return;
            self->recordsWaiting = waiting;
            self->tellProblem(error);
        });
    });
    return true;
}

bool Ledger::waitForWrites(int deadlineMs)
{
    QFuture<bool> written = QtConcurrent::run(thread, [state = state] {
        bool waiting = true;
        return state->flush(&waiting).isEmpty() && !waiting;
    });
    const bool done = resultWithin(written, deadlineMs).value_or(false);
    if (done)
        recordsWaiting = false;
    return done;
}

void Ledger::tellProblem(const QString &problem)
{
    if (problem == lastProblem)
        return;
    lastProblem = problem;
    emit problemChanged(problem);
}
