#include "renderworker/renderpool.h"

#include "helperprograms/helperlifetime.h"
#include "helperprograms/programbeside.h"
#include "renderworker/renderpackets.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <functional>
#include <optional>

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

// More processes than this gain little on a desktop and cost memory.
constexpr int maxWorkers = 8;
// Address space that a worker needs for itself, its libraries and its fonts mapped, and
// a typical invoice: the least a worker is started with.
constexpr qint64 minWorkerMemoryBytes = qint64(768) << 20;
constexpr qint64 maxWorkerMemoryBytes = qint64(2) << 30;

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

qint64 workerMemoryBudget()
{
    const qint64 physical = physicalMemoryBytes();
    // Unknown, the budget is what the workers took before there was one.
    return physical > 0 ? qint64(double(physical) * RenderLimits::workerMemoryShare) : maxWorkers * maxWorkerMemoryBytes;
}

// The workers' environment: the window's, with OCR on one thread in each. The workers
// are the parallel part; OCR's own threads in each would only contend with them.
QProcessEnvironment workerEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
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

} // namespace

// One worker process and the file (or page to read) it is working on.
class RenderWorker
{
public:
    using Answer = std::function<void(quint32 token, const LoadedInvoice &invoice)>;
    using ReadAnswer = std::function<void(quint32 token, const std::optional<OcrFacts> &read)>;

    RenderWorker(const RenderLimits &limits, Answer answer, ReadAnswer readAnswer)
        : limits(limits)
        , answer(std::move(answer))
        , readAnswer(std::move(readAnswer))
    {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [this] { fail(LoadFailure::TimedOut); });
    }
    ~RenderWorker() { stop(); }

    bool isBusy() const { return job.has_value(); }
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
        send(Job{token, path, {}, {}}, encode(Type::RenderRequest, token, RenderRequest{path, previewBox}.toBody()),
             limits.timePerFile);
    }

    void read(quint32 token, const InvoiceImage &page)
    {
        send(Job{token, page.source(), page, {}}, encode(Type::ReadRequest, token, readRequestBody(page)),
             limits.timePerFile * readingTimeFactor);
    }

    // Ends the process and forgets its file, which is not answered.
    void stop()
    {
        job.reset();
        deadline.stop();
        discardProcess();
    }

private:
    struct Job
    {
        quint32 token;
        QString path;
        InvoiceImage page; // the page to read; null for a file to render
        QByteArray pageBytes; // the rendered page, packed, which comes ahead of its result
    };

    void send(const Job &sent, const QByteArray &request, std::chrono::milliseconds timeAllowed)
    {
        // A process that ended while it waited (killed from outside) may not have been
        // noticed yet: the file would be answered as the cause of its end. Noticed now,
        // with no file of its own, it is discarded, and a fresh one takes the file.
        if (process)
            process->waitForFinished(0);
        job = sent;
        if (!process && !startProcess()) {
            // Answered from the event loop: the pool may be handing out files right now.
            QMetaObject::invokeMethod(&deadline, [this] { fail(LoadFailure::Damaged); }, Qt::QueuedConnection);
            return;
        }
        process->write(request);
        deadline.start(timeAllowed);
    }

    void discardProcess()
    {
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

    bool startProcess()
    {
        process = std::make_unique<QProcess>();
        process->setStandardErrorFile(QProcess::nullDevice());
        process->setProcessEnvironment(workerEnvironment());
        limitWorkerProcess(*process, limits);
        QObject::connect(process.get(), &QProcess::readyReadStandardOutput, [this] { readAnswers(); });
        QObject::connect(process.get(), &QProcess::finished, [this] { died(); });
        process->start(RenderPool::workerProgram(),
                       {QStringLiteral("--cpu-seconds-per-file"), QString::number(workerCpuSecondsPerFile(limits))},
                       QIODevice::ReadWrite);
        if (!process->waitForStarted()) {
            discardProcess();
            return false;
        }
#ifdef Q_OS_WIN
        memoryJob = limitMemory(process->processId(), limits.workerMemoryBytes);
        if (!memoryJob) {
            discardProcess();
            return false;
        }
#endif
        return true;
    }

    void readAnswers()
    {
        parser.readFrom(*process);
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

    // Hands on the answer to the job; false for one that does not answer it. The job is
    // a copy: finishing it lets go of the worker's own.
    bool takeAnswer(const Packet &packet, Job current)
    {
        if (!current.page.isNull()) {
            const std::optional<ReadResult> result = readResultFrom(packet, current);
            if (!result)
                return false;
            finishJob();
            readAnswer(current.token, result->read);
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
        answer(current.token, *invoice);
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

    // A page to read is answered as read by nothing, whatever the reason.
    void answerFailed(const Job &failed, LoadFailure why)
    {
        if (failed.page.isNull())
            answer(failed.token, LoadedInvoice::failed(why));
        else
            readAnswer(failed.token, std::nullopt);
    }

    const RenderLimits limits;
    const Answer answer;
    const ReadAnswer readAnswer;
    std::unique_ptr<QProcess> process;
    QTimer deadline;
    PacketParser parser;
    std::optional<Job> job;
#ifdef Q_OS_WIN
    HANDLE memoryJob = nullptr;
#endif
};

int RenderLimits::defaultWorkerCount()
{
    const int fitting = int(workerMemoryBudget() / minWorkerMemoryBytes);
    return qBound(1, std::min(QThread::idealThreadCount(), fitting), maxWorkers);
}

qint64 RenderLimits::defaultWorkerMemoryBytes(int workerCount)
{
    return std::clamp(workerMemoryBudget() / std::max(1, workerCount), minWorkerMemoryBytes, maxWorkerMemoryBytes);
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
        // Runs in the child between fork and exec: only async-signal-safe calls.
        const rlimit addressSpace{memory, memory};
        setrlimit(RLIMIT_AS, &addressSpace);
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

RenderWorker *RenderPool::idleWorker()
{
    for (RenderWorker *worker : std::as_const(workers)) {
        if (!worker->isBusy())
            return worker;
    }
    if (workers.size() >= currentLimits.workerCount)
        return nullptr;
    return addWorker();
}

RenderWorker *RenderPool::addWorker()
{
    workers.append(new RenderWorker(
            currentLimits, [this](quint32 token, const LoadedInvoice &invoice) { finishJob(token, invoice); },
            [this](quint32 token, const std::optional<OcrFacts> &facts) {
                dispatch();
                emit readingFinished(token, facts);
            }));
    return workers.last();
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
