#pragma once

#include "rendering/loadedinvoice.h"

#include <QList>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>

class QProcess;

// How far render workers may go before they are stopped.
struct RenderLimits
{
    // The share of the machine's physical memory that all workers together may take.
    static constexpr double workerMemoryShare = 0.5;
    // More processes than this gain little on a desktop and cost memory.
    static constexpr int maxWorkers = 8;
    // What a worker commits to read a 12-megapixel photo by OCR, with its libraries, fonts
    // and models: the least a worker is given. A machine whose share holds fewer workers
    // of this size than it has cores starts fewer workers, never smaller ones.
    static constexpr qint64 minWorkerMemoryBytes = qint64(1) << 30;
    static constexpr qint64 maxWorkerMemoryBytes = qint64(2) << 30;

    // Wall-clock time for opening one file and rendering its first valid page, from when
    // a worker that is ready takes it.
    std::chrono::milliseconds timePerFile{20'000};
    // For a worker to start and warm up; one that is not ready by then is replaced.
    std::chrono::milliseconds timeToStart{30'000};
    // Larger files are refused before any worker sees them: far above any invoice.
    qint64 maxFileBytes = qint64(256) << 20;
    // Worker processes rendering at once: one per core, up to maxWorkers, and no more than
    // the memory share holds at minWorkerMemoryBytes each.
    int workerCount = defaultWorkerCount();
    // Memory one worker may commit (its heap, mappings and thread stacks, not the address
    // space it reserves): an even part of the memory share, at most maxWorkerMemoryBytes.
    qint64 workerMemoryBytes = defaultWorkerMemoryBytes(workerCount);
    // Threads each worker's libraries may run besides its own (Qt's pool, OpenCV's).
    int threadsPerWorker = 1;

    // The workers and their memory on a machine of cores and physicalBytes (0: unknown).
    static RenderLimits forMachine(int cores, qint64 physicalBytes);
    static int defaultWorkerCount();
    static qint64 defaultWorkerMemoryBytes(int workerCount);
};

class RenderWorker;

// Renders invoice files in worker processes of their own, several at a time, so that no
// file can freeze, crash or exhaust the window. Each file is answered exactly once with
// finished(): the invoice image, or a null image when the file cannot be read, renders
// no page, or its worker overran a limit or died. The same workers read rendered pages
// by OCR when no file waits: each page is answered once with readingFinished(). A page
// whose worker ended midway (killed as the system does when memory runs short, or
// crashed) is read once more on a fresh worker.
class RenderPool : public QObject
{
    Q_OBJECT

public:
    explicit RenderPool(QObject *parent = nullptr);
    ~RenderPool() override;

    void setLimits(const RenderLimits &limits);
    const RenderLimits &limits() const { return currentLimits; }

    // Queues a file; previewBox is the largest cell of a preview sheet that the image's
    // preview copy is fitted to. Returns the token that finished() will carry.
    quint32 submit(const QString &path, const QSize &previewBox);
    // Forgets every queued and running file: none of them is answered. Workers busy
    // with one are stopped. Pages being read are not files: they go on.
    void cancelAll();
    // Queues a rendered page to read by OCR; a file to render always goes first. Returns
    // the token that readingFinished() will carry.
    quint32 submitReading(const InvoiceImage &page);
    // Forgets a page that waits to be read; one being read is answered all the same.
    void cancelReading(quint32 token);
    struct Reading
    {
        quint32 token;
        InvoiceImage page;
    };
    // Which of the waiting pages to read next (an index into them); the first by default.
    void setReadingOrder(std::function<qsizetype(const QList<Reading> &waiting)> order)
    {
        readingOrder = std::move(order);
    }

    // Starts every worker before the first file comes, so that none of them makes the
    // user wait for its start-up.
    void startWorkers();
    // Workers that have started and said they are ready.
    int readyWorkerCount() const;

    // The worker executable, beside the program's own.
    static QString workerProgram();

signals:
    void finished(quint32 token, const LoadedInvoice &invoice);
    // What OCR read on the page, or why nothing: it could not run, gave up, or its worker
    // failed (on a fresh one too, where it ended midway).
    void readingFinished(quint32 token, const OcrReading &reading);

private:
    struct Job
    {
        quint32 token;
        QString path;
        QSize previewBox;
    };

    void dispatch();
    void finishJob(quint32 token, const LoadedInvoice &invoice);
    void finishReading(quint32 token, const OcrReading &reading);
    // The worker reading page ended midway or overran its time.
    void readingLost(quint32 token, const InvoiceImage &page, LoadFailure why);
    // A worker could not start; what it was to work on waits for another, unless none can start.
    void workerFailedToStart(const QString &why, std::optional<Job> job, std::optional<Reading> reading);
    // Answers every file and page that waits: no worker can start to take them.
    void answerAllUnstartable(const QString &why);
    RenderWorker *idleWorker();
    RenderWorker *addWorker();
    RenderWorker *workerTakenFromReading();
    // Puts the page that worker reads back first in line, and stops the worker; false
    // when it reads none.
    bool requeueReading(RenderWorker *worker);

    RenderLimits currentLimits;
    QQueue<Job> queue;
    QList<Reading> readings;
    QSet<quint32> readAgain; // pages whose worker ended midway, read once more
    std::function<qsizetype(const QList<Reading> &)> readingOrder;
    QList<RenderWorker *> workers;
    quint32 lastToken = 0;
    quint32 lastCancelledToken = 0;
};

// Why path is refused before any reader sees it, or None: FIFOs, devices, folders and
// dangling links would block or mislead the reader, and a file over maxBytes is no invoice.
LoadFailure refusalBeforeOpening(const QString &path, qint64 maxBytes);

// Starts process (a worker) within the limits: the memory it commits and its processor
// time, no core dump, and its end with the window's. On Windows a job object limits it.
void limitWorkerProcess(QProcess &process, const RenderLimits &limits);
