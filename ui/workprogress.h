#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

class QProgressDialog;
class QThread;
class QWidget;

// Keeps the window alive while work goes on elsewhere (worker processes, a thread).
// A progress dialog modal to the window, with a "取消" button, appears only when the
// work takes longer than about half a second; until then the user's input waits, as it
// would for a short task done on the spot.
class WorkProgress : public QObject
{
public:
    // labelPattern has %1 for the items done and %2 for all of them.
    WorkProgress(QWidget *window, const QString &labelPattern, int total);
    ~WorkProgress() override;

    void setDone(int done);
    // Ends exec(); the work is complete.
    void finish();
    // Called once when the user cancels, before exec() returns.
    void onCancel(std::function<void()> cancel) { cancelled = std::move(cancel); }

    // Runs the event loop until finish() or until the user cancels; false when cancelled.
    bool exec();

    // Runs work on a thread of its own meanwhile, and returns once it has ended, also
    // after a cancel. The dialog shows done() of total; cancel() is called on the window's
    // thread when the user cancels, for work to stop soon after.
    static void runOnThread(QWidget *window, const QString &labelPattern, int total, const std::function<void()> &work,
                            const std::function<int()> &done, const std::function<void()> &cancel);
    // The same for work that may be held up where it cannot be stopped (a print system
    // that does not answer): after a cancel it returns at once, false, and the work goes
    // on by itself; abandonedEnded is called on the window's thread once it ends. Whatever
    // the work uses must then outlive this call: the functions keep it.
    static bool runOnThreadOrAbandon(QWidget *window, const QString &labelPattern, int total,
                                     const std::function<void()> &work, const std::function<int()> &done,
                                     const std::function<void()> &cancel, const std::function<void()> &abandonedEnded);

    static constexpr int showAfterMs = 500;

private:
    // Starts work on a thread and shows its progress until it ends or the user cancels;
    // the thread is the caller's.
    static QThread *startWithProgress(QWidget *window, const QString &labelPattern, int total,
                                      const std::function<void()> &work, const std::function<int()> &done,
                                      const std::function<void()> &cancel);
    void showWhenNothingElseIsModal();
    void cancel();

    QProgressDialog *dialog;
    const QString labelPattern;
    const int total;
    QTimer showTimer;
    QEventLoop waitingLoop;
    QEventLoop visibleLoop;
    std::function<void()> cancelled;
    bool done = false;
    bool wasCancelled = false;
};
