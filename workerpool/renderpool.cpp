#include "workerpool/renderpool.h"

#include "helperprograms/helperlifetime.h"
#include "helperprograms/programbeside.h"
#include "renderworker/renderpackets.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace RenderPackets;

namespace {

// The worker's own backstop: the window's deadline stops a worker long before.
int workerCpuSecondsPerFile(const RenderLimits &limits)
{
    return int(std::chrono::duration_cast<std::chrono::seconds>(limits.timePerFile).count()) * 2 + 1;
}

// A worker that fails to start this many times in a row is not tried again until work
// comes anew; when no worker can start, what waits is answered as such.
constexpr int maxStartFailures = 3;

qint64 physicalMemoryBytes()
{
#ifdef Q_OS_WIN
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? qint64(status.ullTotalPhys) : 0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
#endif
}

qint64 workerMemoryBudget(qint64 physicalBytes)
{
    // Unknown, the budget is what the workers took before there was one.
    return physicalBytes > 0 ? qint64(double(physicalBytes) * RenderLimits::workerMemoryShare)
                             : RenderLimits::maxWorkers * RenderLimits::maxWorkerMemoryBytes;
}

// The workers' environment: the window's, with OCR's libraries on the worker's threads.
// The workers are the parallel part; threads of their own in each would only contend
// with them, and each costs memory under the worker's limit.
QProcessEnvironment workerEnvironment(int threads)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString count = QString::number(std::max(1, threads));
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), count);
    environment.insert(QStringLiteral("OMP_NUM_THREADS"), count);
    environment.insert(QStringLiteral("OPENBLAS_NUM_THREADS"), count);
    return environment;
}

#ifndef Q_OS_WIN
// Why a worker that ended without answering ended: a signal's number says, where the
// process was killed by one.
LoadFailure failureOfCrash(int signal)
{
    switch (signal) {
    case SIGXCPU: // its own CPU-time limit
        return LoadFailure::TimedOut;
    case SIGABRT: // the libraries abort when an allocation fails
    case SIGKILL: // and the system kills a process that runs it out of memory
        return LoadFailure::OutOfMemory;
    default:
        return LoadFailure::Damaged;
    }
}
#endif

#ifdef Q_OS_WIN
// A job object that kills the worker when it passes the memory limit or when the
// window's process goes away.
HANDLE limitMemory(qint64 pid, qint64 bytes)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    info.ProcessMemoryLimit = SIZE_T(bytes);
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(pid));
    const bool limited = process
                         && SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)
                         && AssignProcessToJobObject(job, process);
    if (process)
        CloseHandle(process);
    if (!limited) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}
#endif

const QString endedAtStart = QStringLiteral("程序启动时意外结束");

// Why a worker ended before it said it was ready, in the user's words.
QString startFailureOf(const QProcess &ended)
{
    if (ended.error() == QProcess::FailedToStart)
        return QStringLiteral("找不到程序 %1").arg(QDir::toNativeSeparators(ended.program()));
    if (ended.exitStatus() == QProcess::NormalExit && ended.exitCode() == exitWithoutThreads)
        return QStringLiteral("无法创建线程");
#ifndef Q_OS_WIN
    if (ended.exitStatus() == QProcess::CrashExit && failureOfCrash(ended.exitCode()) == LoadFailure::OutOfMemory)
        return QStringLiteral("内存不足");
#endif
    return endedAtStart;
}

} // namespace

// One worker process and the file (or page to read) it is working on. A file given to a
// worker that is still starting waits in it until the worker says it is ready: its
// deadline starts then.
class RenderWorker
{
public:
    struct Job
    {
        quint32 token;
        QString path;
        QSize previewBox;
        InvoiceImage page; // the page to read; null for a file to render
        QByteArray pageBytes{}; // the rendered page, packed, which comes ahead of its result
    };

    struct Handlers
    {
        std::function<void(quint32 token, const LoadedInvoice &invoice)> answer;
        std::function<void(quint32 token, const OcrReading &reading)> readAnswer;
        std::function<void(const Job &reading, LoadFailure why)> readingLost;
        std::function<void()> ready;
        // Why it could not start, and the job it was given meanwhile, not yet begun.
        std::function<void(const QString &why, std::optional<Job> waiting)> startFailed;
    };

    RenderWorker(const RenderLimits &limits, Handlers handlers)
        : limits(limits)
        , handlers(std::move(handlers))
    {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [this] { fail(LoadFailure::TimedOut); });
        startDeadline.setSingleShot(true);
        QObject::connect(&startDeadline, &QTimer::timeout, [this] {
            failToStart(QStringLiteral("启动超过 %1 秒")
                                .arg(std::chrono::duration_cast<std::chrono::seconds>(this->limits.timeToStart).count()));
        });
    }
    ~RenderWorker() { stop(); }

    bool isBusy() const { return job.has_value(); }
    bool isReady() const { return process && ready; }
    // Not given work until work comes anew: it failed to start too often in a row.
    bool isUsable() const { return startFailures < maxStartFailures; }
    void forgiveStartFailures() { startFailures = 0; }
    // The page it is reading by OCR, if that is what it is doing.
    std::optional<std::pair<quint32, InvoiceImage>> reading() const
    {
        if (!job || job->page.isNull())
            return std::nullopt;
        return std::make_pair(job->token, job->page);
    }

    // Starts the process ahead of its first file; it warms up while it waits.
    void start()
    {
        if (!process)
            startProcess();
    }

    void render(quint32 token, const QString &path, const QSize &previewBox)
    {
        take(Job{token, path, previewBox, {}});
    }

    void read(quint32 token, const InvoiceImage &page) { take(Job{token, page.source(), {}, page}); }

    // Ends the process and forgets its file, which is not answered.
    void stop()
    {
        job.reset();
        deadline.stop();
        startDeadline.stop();
        discardProcess();
    }

private:
    void take(const Job &given)
    {
        // A process that ended while it waited (killed from outside) may not have been
        // noticed yet: the file would be answered as the cause of its end. Noticed now,
        // with no file of its own, it is discarded, and a fresh one takes the file.
        if (process)
            process->waitForFinished(0);
        job = given;
        if (!process)
            startProcess();
        else if (ready)
            sendJob();
    }

    void sendJob()
    {
        if (job->page.isNull()) {
            process->write(encode(Type::RenderRequest, job->token, RenderRequest{job->path, job->previewBox}.toBody()));
            deadline.start(limits.timePerFile);
        } else {
            process->write(encode(Type::ReadRequest, job->token, readRequestBody(job->page)));
            deadline.start(limits.timePerFile * readingTimeFactor);
        }
    }

    void discardProcess()
    {
        ready = false;
        if (!process)
            return;
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
        process.release()->deleteLater(); // may be inside one of its own signals
#ifdef Q_OS_WIN
        if (memoryJob)
            CloseHandle(memoryJob);
        memoryJob = nullptr;
#endif
        parser = PacketParser();
    }

    void startProcess()
    {
        process = std::make_unique<QProcess>();
        process->setStandardErrorFile(QProcess::nullDevice());
        process->setProcessEnvironment(workerEnvironment(limits.threadsPerWorker));
        limitWorkerProcess(*process, limits);
        QObject::connect(process.get(), &QProcess::readyReadStandardOutput, [this] { readAnswers(); });
        QObject::connect(process.get(), &QProcess::finished, [this] { died(); });
        startDeadline.start(limits.timeToStart);
        process->start(RenderPool::workerProgram(),
                       {QStringLiteral("--cpu-seconds-per-file"), QString::number(workerCpuSecondsPerFile(limits)),
                        QStringLiteral("--threads"), QString::number(limits.threadsPerWorker)},
                       QIODevice::ReadWrite);
        bool started = process->waitForStarted();
#ifdef Q_OS_WIN
        memoryJob = started ? limitMemory(process->processId(), limits.workerMemoryBytes) : nullptr;
        started = started && memoryJob;
#endif
        if (!started) {
            const QString why = startFailureOf(*process);
            // Told from the event loop: the pool may be handing out files right now.
            QMetaObject::invokeMethod(&startDeadline, [this, why] { failToStart(why); }, Qt::QueuedConnection);
        }
    }

    void readAnswers()
    {
        parser.readFrom(*process);
        if (!ready && !takeReady())
            return;
        while (job) {
            std::optional<Packet> packet = parser.next();
            if (!packet)
                break;
            const bool taken = packet->type == Type::PageBytes ? keepPageBytes(std::move(*packet), *job)
                                                               : takeAnswer(*packet, *job);
            if (!taken) {
                fail(LoadFailure::Damaged);
                return;
            }
        }
        // Bytes that no worker of ours writes, or an answer nobody asked for.
        if (parser.failed() || (!job && parser.next()))
            fail(LoadFailure::Damaged);
    }

    // The first packet says the worker is ready; false while it has not come yet, or when
    // something else came instead.
    bool takeReady()
    {
        const std::optional<Packet> packet = parser.next();
        if (!packet || packet->type != Type::Ready) {
            if (packet || parser.failed())
                failToStart(endedAtStart);
            return false;
        }
        ready = true;
        startFailures = 0;
        startDeadline.stop();
        if (job)
            sendJob();
        handlers.ready();
        return true;
    }

    // Hands on the answer to the job; false for one that does not answer it. The job is
    // a copy: finishing it lets go of the worker's own.
    bool takeAnswer(const Packet &packet, Job current)
    {
        if (!current.page.isNull()) {
            const std::optional<ReadResult> result = readResultFrom(packet, current);
            if (!result)
                return false;
            finishJob();
            handlers.readAnswer(current.token, result->reading);
            return true;
        }
        const std::optional<LoadedInvoice> invoice = invoiceFrom(packet, current);
        if (!invoice)
            return false;
        finishJob();
        // A worker whose allocations failed is left in no state to trust: the next
        // file gets a fresh one.
        if (invoice->failure == LoadFailure::OutOfMemory)
            discardProcess();
        handlers.answer(current.token, *invoice);
        return true;
    }

    // The page of the file being rendered, ahead of its result; false if it answers no
    // such file or comes twice.
    static bool keepPageBytes(Packet &&packet, Job &current)
    {
        if (packet.token != current.token || !current.page.isNull() || !current.pageBytes.isEmpty())
            return false;
        current.pageBytes = std::move(packet.body);
        return true;
    }

    void finishJob()
    {
        job.reset();
        deadline.stop();
    }

    // An answer that the worker managed to send before it ended still counts.
    void died()
    {
        if (!ready) {
            failToStart(startFailureOf(*process));
            return;
        }
        PacketParser pending = std::move(parser);
        pending.readFrom(*process);
        const LoadFailure failure = failureOfEnd(*process);
        std::optional<Job> current = job;
        stop();
        if (!current)
            return;
        std::optional<Packet> packet = pending.next();
        if (packet && packet->type == Type::PageBytes && keepPageBytes(std::move(*packet), *current))
            packet = pending.next();
        if (!packet || !takeAnswer(*packet, *current))
            answerFailed(*current, failure);
    }

    // The worker did not become ready: its job, not yet begun, is not its file's fault.
    void failToStart(const QString &why)
    {
        const std::optional<Job> waiting = job;
        stop();
        ++startFailures;
        handlers.startFailed(why, waiting);
    }

    static LoadFailure failureOfEnd(const QProcess &ended)
    {
#ifndef Q_OS_WIN
        // A crashed process's exit code is the signal that ended it.
        if (ended.exitStatus() == QProcess::CrashExit)
            return failureOfCrash(ended.exitCode());
#else
        Q_UNUSED(ended);
#endif
        return LoadFailure::Damaged;
    }

    static std::optional<LoadedInvoice> invoiceFrom(const Packet &packet, const Job &job)
    {
        if (packet.type != Type::RenderResult || packet.token != job.token)
            return std::nullopt;
        return invoiceFromResultBody(packet.body, job.pageBytes, job.path);
    }

    static std::optional<ReadResult> readResultFrom(const Packet &packet, const Job &job)
    {
        if (packet.type != Type::ReadResult || packet.token != job.token)
            return std::nullopt;
        return readResultFromBody(packet.body);
    }

    // The worker overran a limit, crashed or spoke out of turn: it is replaced, and
    // its file, if it had one, is answered as unreadable for that reason.
    void fail(LoadFailure why)
    {
        const std::optional<Job> failed = job;
        stop();
        if (failed)
            answerFailed(*failed, why);
    }

    void answerFailed(const Job &failed, LoadFailure why)
    {
        if (failed.page.isNull())
            handlers.answer(failed.token, LoadedInvoice::failed(why));
        else
            handlers.readingLost(failed, why);
    }

    const RenderLimits limits;
    const Handlers handlers;
    std::unique_ptr<QProcess> process;
    bool ready = false; // the process has said so
    int startFailures = 0; // in a row
    QTimer deadline;
    QTimer startDeadline;
    PacketParser parser;
    std::optional<Job> job;
#ifdef Q_OS_WIN
    HANDLE memoryJob = nullptr;
#endif
};

namespace {

struct WorkerShare
{
    int workers;
    qint64 memoryBytes;
};

WorkerShare workerShareOf(int cores, qint64 physicalBytes)
{
    const qint64 budget = workerMemoryBudget(physicalBytes);
    const int fitting = int(budget / RenderLimits::minWorkerMemoryBytes);
    const int workers = qBound(1, std::min(cores, fitting), RenderLimits::maxWorkers);
    return {workers, std::clamp(budget / workers, RenderLimits::minWorkerMemoryBytes, RenderLimits::maxWorkerMemoryBytes)};
}

} // namespace

RenderLimits RenderLimits::forMachine(int cores, qint64 physicalBytes)
{
    const WorkerShare share = workerShareOf(cores, physicalBytes);
    RenderLimits limits;
    limits.workerCount = share.workers;
    limits.workerMemoryBytes = share.memoryBytes;
    return limits;
}

int RenderLimits::defaultWorkerCount()
{
    return workerShareOf(QThread::idealThreadCount(), physicalMemoryBytes()).workers;
}

qint64 RenderLimits::defaultWorkerMemoryBytes(int workerCount)
{
    const qint64 budget = workerMemoryBudget(physicalMemoryBytes());
    return std::clamp(budget / std::max(1, workerCount), minWorkerMemoryBytes, maxWorkerMemoryBytes);
}

RenderPool::RenderPool(QObject *parent)
    : QObject(parent)
{
}

RenderPool::~RenderPool()
{
    qDeleteAll(workers);
}

void RenderPool::setLimits(const RenderLimits &limits)
{
    cancelAll();
    // Pages being read are read again by the new workers.
    for (RenderWorker *worker : std::as_const(workers))
        requeueReading(worker);
    qDeleteAll(workers);
    workers.clear();
    currentLimits = limits;
    startWorkers();
    dispatch();
}

quint32 RenderPool::submit(const QString &path, const QSize &previewBox)
{
    const quint32 token = ++lastToken;
    const LoadFailure refusal = refusalBeforeOpening(path, currentLimits.maxFileBytes);
    if (refusal == LoadFailure::None) {
        queue.enqueue({token, path, previewBox});
        dispatch();
    } else {
        // Answered from the event loop, as every other file is.
        QMetaObject::invokeMethod(
                this, [this, token, refusal] { finishJob(token, LoadedInvoice::failed(refusal)); }, Qt::QueuedConnection);
    }
    return token;
}

void RenderPool::startWorkers()
{
    while (workers.size() < currentLimits.workerCount)
        addWorker();
    for (RenderWorker *worker : std::as_const(workers))
        worker->start();
}

int RenderPool::readyWorkerCount() const
{
    return int(std::count_if(workers.cbegin(), workers.cend(), [](const RenderWorker *worker) { return worker->isReady(); }));
}

void RenderPool::cancelAll()
{
    queue.clear();
    for (RenderWorker *worker : std::as_const(workers)) {
        if (worker->isBusy() && !worker->reading())
            worker->stop();
    }
    lastCancelledToken = lastToken;
}

quint32 RenderPool::submitReading(const InvoiceImage &page)
{
    const quint32 token = ++lastToken;
    readings.append({token, page});
    dispatch();
    return token;
}

void RenderPool::cancelReading(quint32 token)
{
    readAgain.remove(token);
    readings.removeIf([token](const Reading &reading) { return reading.token == token; });
}

bool RenderPool::requeueReading(RenderWorker *worker)
{
    const std::optional<std::pair<quint32, InvoiceImage>> reading = worker->reading();
    if (!reading)
        return false;
    worker->stop();
    readings.prepend({reading->first, reading->second});
    return true;
}

void limitWorkerProcess(QProcess &process, const RenderLimits &limits)
{
#ifdef Q_OS_WIN
    Q_UNUSED(process)
    Q_UNUSED(limits)
#else
    const rlim_t memory = rlim_t(limits.workerMemoryBytes);
    const rlim_t cpuSeconds = rlim_t(workerCpuSecondsPerFile(limits));
    const pid_t window = getpid();
    process.setChildProcessModifier([memory, cpuSeconds, window] {
        // Runs in the child between fork and exec: only async-signal-safe calls. What
        // the worker commits counts, not the address space its threads and libraries
        // reserve: that grows with the machine's cores, not with the file.
        const rlimit data{memory, memory};
        setrlimit(RLIMIT_DATA, &data);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // For its start-up; the worker moves it on before each file.
        const rlimit cpu{cpuSeconds, RLIM_INFINITY};
        setrlimit(RLIMIT_CPU, &cpu);
        endWithCaller(window);
    });
#endif
}

QString RenderPool::workerProgram()
{
    return programBeside(QStringLiteral("tavrel-render-worker"));
}

void RenderPool::dispatch()
{
    while (!queue.isEmpty()) {
        RenderWorker *worker = idleWorker();
        if (!worker)
            worker = workerTakenFromReading();
        if (!worker)
            return;
        const Job job = queue.dequeue();
        worker->render(job.token, job.path, job.previewBox);
    }
    while (!readings.isEmpty()) {
        RenderWorker *worker = idleWorker();
        if (!worker)
            return;
        const qsizetype chosen = readingOrder ? readingOrder(readings) : 0;
        const Reading reading = readings.takeAt(qBound<qsizetype>(0, chosen, readings.size() - 1));
        worker->read(reading.token, reading.page);
    }
}

// A file to render goes before a page to read: the page is read again later, and adding
// never waits for OCR.
RenderWorker *RenderPool::workerTakenFromReading()
{
    for (RenderWorker *worker : std::as_const(workers)) {
        if (requeueReading(worker))
            return worker;
    }
    return nullptr;
}

// A ready worker first; else one that will be, once started.
RenderWorker *RenderPool::idleWorker()
{
    RenderWorker *starting = nullptr;
    for (RenderWorker *worker : std::as_const(workers)) {
        if (worker->isBusy() || !worker->isUsable())
            continue;
        if (worker->isReady())
            return worker;
        if (!starting)
            starting = worker;
    }
    if (starting || workers.size() >= currentLimits.workerCount)
        return starting;
    return addWorker();
}

RenderWorker *RenderPool::addWorker()
{
    RenderWorker::Handlers handlers;
    handlers.answer = [this](quint32 token, const LoadedInvoice &invoice) { finishJob(token, invoice); };
    handlers.readAnswer = [this](quint32 token, const OcrReading &reading) { finishReading(token, reading); };
    handlers.readingLost = [this](const RenderWorker::Job &reading, LoadFailure why) {
        readingLost(reading.token, reading.page, why);
    };
    handlers.ready = [this] { dispatch(); };
    handlers.startFailed = [this](const QString &why, const std::optional<RenderWorker::Job> &waiting) {
        std::optional<Job> job;
        std::optional<Reading> reading;
        if (waiting && waiting->page.isNull())
            job = Job{waiting->token, waiting->path, waiting->previewBox};
        else if (waiting)
            reading = Reading{waiting->token, waiting->page};
        workerFailedToStart(why, job, reading);
    };
    workers.append(new RenderWorker(currentLimits, std::move(handlers)));
    return workers.last();
}

void RenderPool::workerFailedToStart(const QString &why, std::optional<Job> job, std::optional<Reading> reading)
{
    if (job)
        queue.prepend(*job);
    if (reading)
        readings.prepend(*reading);
    const bool anyCanStart = std::any_of(workers.cbegin(), workers.cend(),
                                         [](const RenderWorker *worker) { return worker->isUsable(); });
    if (anyCanStart) {
        // Handed on from the event loop: a worker that fails at once must not recurse.
        QMetaObject::invokeMethod(this, &RenderPool::dispatch, Qt::QueuedConnection);
        return;
    }
    answerAllUnstartable(why);
}

void RenderPool::answerAllUnstartable(const QString &why)
{
    // Tried afresh for the next file that comes.
    for (RenderWorker *worker : std::as_const(workers))
        worker->forgiveStartFailures();
    const QQueue<Job> files = std::exchange(queue, {});
    const QList<Reading> pages = std::exchange(readings, {});
    for (const Job &job : files)
        finishJob(job.token, LoadedInvoice::failed(LoadFailure::NoWorker, why));
    for (const Reading &page : pages)
        finishReading(page.token, OcrReading{std::nullopt, OcrFailure::NoWorker, installedOcrReader()});
}

void RenderPool::finishReading(quint32 token, const OcrReading &reading)
{
    readAgain.remove(token);
    dispatch();
    emit readingFinished(token, reading);
}

void RenderPool::readingLost(quint32 token, const InvoiceImage &page, LoadFailure why)
{
    // One that overran its time would only overrun it again.
    if (why != LoadFailure::TimedOut && !readAgain.contains(token)) {
        readAgain.insert(token);
        readings.prepend({token, page});
        // From the event loop: the worker that lost it is inside its own process's signal.
        QMetaObject::invokeMethod(this, &RenderPool::dispatch, Qt::QueuedConnection);
        return;
    }
    const OcrFailure failure = why == LoadFailure::TimedOut      ? OcrFailure::TimedOut
                               : why == LoadFailure::OutOfMemory ? OcrFailure::OutOfMemory
                                                                 : OcrFailure::WorkerEnded;
    finishReading(token, OcrReading{std::nullopt, failure, installedOcrReader()});
}

void RenderPool::finishJob(quint32 token, const LoadedInvoice &invoice)
{
    // The next file goes out before the window looks at this one: it may show a box.
    dispatch();
    if (token > lastCancelledToken)
        emit finished(token, invoice);
}

LoadFailure refusalBeforeOpening(const QString &path, qint64 maxBytes)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return LoadFailure::NotInvoice;
    return file.size() > maxBytes ? LoadFailure::TooLarge : LoadFailure::None;
}
