#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>

#include <functional>

// A piece of work that the caller waits for while the event loop goes on: how far it has
// come, and a way to stop it. Whoever shows the progress listens to its signals, cancels
// it, and lets the user's input in once there is something on the screen to take it;
// until then the input waits, as it would for a short task done on the spot.
//
// wait() is an event loop inside the caller's handler. It is safe where nothing the
// handler stands on can go in that loop: the program waits only from a button's or a
// shortcut's handler (the window owns them for its life) or from a queued call (a drop,
// files handed over), never from a signal of a socket, a process, a timer or a model that
// the loop could delete; and the progress dialog is modal, so the window's own handlers
// do not run again meanwhile.
class WorkRun : public QObject
{
    Q_OBJECT

public:
    // labelPattern has %1 for the items done and %2 for all of them.
    WorkRun(const QString &labelPattern, int total);

    QString label() const { return labelPattern.arg(doneCount).arg(totalCount); }
    int done() const { return doneCount; }
    int total() const { return totalCount; }
    bool hasEnded() const { return ended; }

    void setDone(int done);
    // For work that learns how much there is as it goes (the new messages of a mailbox).
    void setTotal(int total);
    // The work is complete; wait() returns.
    void finish();
    // Called once when the run is cancelled, before wait() returns.
    void onCancel(std::function<void()> cancel) { cancelled = std::move(cancel); }

    // Runs the event loop until finish() or cancel(); false when cancelled.
    bool wait();
    // The user's input reaches the window from now on while wait() goes on.
    void letUserIn();
    void cancel();

    // Runs work on a thread of its own meanwhile, reading done() every 100 ms, and returns
    // once it has ended, also after a cancel. stop is called on this thread when the run
    // is cancelled, for the work to stop soon after.
    void runOnThread(const std::function<void()> &work, const std::function<int()> &done,
                     const std::function<void()> &stop);
    // The same for work that may be held up where it cannot be stopped (a print system
    // that does not answer): after a cancel it returns at once, false, and the work goes
    // on by itself; abandonedEnded is called on this thread once it ends. Whatever the
    // work uses must then outlive this call: the functions keep it.
    bool runOnThreadOrAbandon(const std::function<void()> &work, const std::function<int()> &done,
                              const std::function<void()> &stop, const std::function<void()> &abandonedEnded);

signals:
    void progressed(int done);
    void finished();

private:
    // Starts work on a thread and waits until it ends or the run is cancelled; the thread
    // is the caller's.
    QThread *startAndWait(const std::function<void()> &work, const std::function<int()> &done,
                          const std::function<void()> &stop);

    const QString labelPattern;
    int totalCount;
    int doneCount = 0;
    QEventLoop inputWaitingLoop;
    QEventLoop inputTakingLoop;
    std::function<void()> cancelled;
    bool ended = false;
    bool wasCancelled = false;
    bool userIn = false;
};
