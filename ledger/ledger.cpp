#include "ledger/ledger.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QSaveFile>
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
    QList<LedgerRecord> outbox;
    QString outboxPath;
    bool outboxLoaded = false;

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

    void loadOutbox()
    {
        if (outboxLoaded)
            return;
        outboxLoaded = true;
        QFile file(outboxPath);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QDataStream in(&file);
        in.setVersion(QDataStream::Qt_6_0);
        QList<LedgerRecord> kept;
        in >> kept;
        if (in.status() == QDataStream::Ok)
            outbox = kept + outbox;
    }

    void saveOutbox()
    {
        if (outbox.isEmpty()) {
            QFile::remove(outboxPath);
            return;
        }
        QDir().mkpath(QFileInfo(outboxPath).path());
        QSaveFile file(outboxPath);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QDataStream out(&file);
        out.setVersion(QDataStream::Qt_6_0);
        out << outbox;
        file.commit();
    }

    // Writes what waits; the reason where it could not.
    QString flush()
    {
        loadOutbox();
        if (outbox.isEmpty())
            return {};
        QString error;
        LedgerStore *ledger = open(&error);
        if (ledger && ledger->record(outbox, &error)) {
            outbox.clear();
            saveOutbox();
            return {};
        }
        store.reset(); // a server gone, or a file taken away: opened afresh next time
        saveOutbox();
        return error;
    }
};

Ledger::Ledger(QObject *parent)
    : QObject(parent)
    , state(std::make_shared<State>())
{
    thread.setMaxThreadCount(1);
    thread.setExpiryTimeout(-1); // the store's connection belongs to this one thread
    state->outboxPath = QDir(dataFolder()).filePath(QStringLiteral("ledger-outbox.dat"));
}

Ledger::~Ledger()
{
    // The store's connection is let go of on the thread that made it.
    thread.start([state = state] { state->store.reset(); });
    thread.waitForDone(3000);
}

QString Ledger::defaultPath()
{
    return QDir(dataFolder()).filePath(QStringLiteral("ledger.sqlite"));
}

void Ledger::useLocal(const QString &path)
{
    thread.start([state = state, path] {
        state->store.reset();
        state->shared.reset();
        state->localPath = path;
    });
}

void Ledger::useShared(const SharedLedgerSettings &settings)
{
    thread.start([state = state, settings] {
        state->store.reset();
        state->localPath.reset();
        state->shared = settings;
    });
}

std::optional<QHash<QString, LedgerRecord>> Ledger::find(const QStringList &keys, int deadlineMs)
{
    using Answer = std::pair<std::optional<QHash<QString, LedgerRecord>>, QString>;
    QFuture<Answer> asked = QtConcurrent::run(&thread, [state = state, keys]() -> Answer {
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

void Ledger::record(const QList<LedgerRecord> &records)
{
    QPointer<Ledger> self(this);
    thread.start([state = state, records, self] {
        state->loadOutbox();
        state->outbox += records;
        const QString error = state->flush();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, error] {
            if (self)
                self->tellProblem(error.isEmpty() ? QString() : error + QStringLiteral("（记录将在台账可用时补上）"));
        });
    });
}

bool Ledger::waitForWrites(int deadlineMs)
{
    QFuture<bool> written = QtConcurrent::run(&thread, [state = state] {
        state->loadOutbox();
        return state->outbox.isEmpty() || state->flush().isEmpty();
    });
    return resultWithin(written, deadlineMs).value_or(false);
}

void Ledger::tellProblem(const QString &problem)
{
    if (problem == lastProblem)
        return;
    lastProblem = problem;
    emit problemChanged(problem);
}
