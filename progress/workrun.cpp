/*
 * Holds the caller in one of two nested event loops until the work ends or is cancelled. Both
 * outcomes go through finish(), which quits the loops and so lets wait() return. The threaded
 * variants reach it from the thread's finished signal, while a timer served by the same loops
 * polls the count; they differ in what becomes of a thread still running after a cancel.
 */
#include "progress/workrun.h"

#include <QThread>
#include <QTimer>

WorkRun::WorkRun(const QString &labelPattern, int total)
    : labelPattern(labelPattern)
    , totalCount(total)
{
}

void WorkRun::setDone(int done)
{
    if (done == doneCount)
        return;
    doneCount = done;
    emit progressed(done);
}

void WorkRun::setTotal(int total)
{
    if (total == totalCount)
        return;
    totalCount = total;
    // The signal has no room for the total, so the unchanged count goes out again.
    emit progressed(doneCount);
}

void WorkRun::finish()
{
    if (ended)
        return;
    ended = true;
    inputWaitingLoop.quit();
    inputTakingLoop.quit();
    emit finished();
}

bool WorkRun::wait()
{
    // If finish() came first, neither loop starts, as its quit() would not stop a later exec().
    if (!ended && !userIn)
        inputWaitingLoop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!ended)
        inputTakingLoop.exec();
    return !wasCancelled;
}

void WorkRun::letUserIn()
{
    userIn = true;
    inputWaitingLoop.quit();
}

void WorkRun::cancel()
{
    if (ended)
        return;
    // Set before finish(), so that wait() returns false.
    wasCancelled = true;
    if (cancelled)
        cancelled();
    finish();
}

QThread *WorkRun::startAndWait(const std::function<void()> &work, const std::function<int()> &done,
                               const std::function<void()> &stop)
{
    QThread *thread = QThread::create(work);
    connect(thread, &QThread::finished, this, &WorkRun::finish);
    QTimer doneReader;
    // Holding done by reference works because the timer dies before this call returns.
    connect(&doneReader, &QTimer::timeout, this, [this, &done] { setDone(done()); });
    onCancel(stop);
    doneReader.start(100);
    thread->start();
    wait();
    return thread;
}

void WorkRun::runOnThread(const std::function<void()> &work, const std::function<int()> &done,
                          const std::function<void()> &stop)
{
    QThread *thread = startAndWait(work, done, stop);
    thread->wait(); // after a cancel, until the work has let go of everything
    delete thread;
}

bool WorkRun::runOnThreadOrAbandon(const std::function<void()> &work, const std::function<int()> &done,
                                   const std::function<void()> &stop, const std::function<void()> &abandonedEnded)
{
    QThread *thread = startAndWait(work, done, stop);
    // Asks the thread, not wasCancelled: work that ended despite a cancel still gives true.
    if (thread->isFinished()) {
        thread->wait();
        delete thread;
        return true;
    }
    disconnect(thread, nullptr, this, nullptr);
    // Owned by nothing that the window's end could destroy while it runs.
    connect(thread, &QThread::finished, thread, [thread, abandonedEnded] {
        abandonedEnded();
        thread->deleteLater();
    });
    return false;
}
