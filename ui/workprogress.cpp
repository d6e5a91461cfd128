/*
 * Runs an event loop until work elsewhere is done or cancelled, with a progress dialog that
 * appears late. exec() waits in two stages: waitingLoop holds user input back until the timer
 * shows the dialog, then visibleLoop lets the user reach the cancel button. finish() ends both,
 * and cancel() goes through it too. The static functions put work on a QThread whose finished
 * signal calls finish(), and differ in what they do with the thread after a cancel.
 */
#include "ui/workprogress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QThread>

#include <climits>

WorkProgress::WorkProgress(QWidget *window, const QString &labelPattern, int total)
    : dialog(new QProgressDialog(window))
    , labelPattern(labelPattern)
    , total(total)
{
    dialog->setObjectName(QStringLiteral("workProgress"));
    dialog->setWindowTitle(window ? window->windowTitle() : QString());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setCancelButtonText(QStringLiteral("取消"));
    dialog->setRange(0, total);
    // With these two off, reaching the total neither hides nor resets the dialog; exec() hides it
    // at the end.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Shown by the timer below, never by the dialog's own guess.
    dialog->setMinimumDuration(INT_MAX);
    dialog->hide();
    setDone(0);
    connect(dialog, &QProgressDialog::canceled, this, &WorkProgress::cancel);

    showTimer.setSingleShot(true);
    connect(&showTimer, &QTimer::timeout, this, &WorkProgress::showWhenNothingElseIsModal);
}

WorkProgress::~WorkProgress()
{
    delete dialog;
}

void WorkProgress::setDone(int count)
{
    dialog->setLabelText(labelPattern.arg(count).arg(total));
    dialog->setValue(count);
}

void WorkProgress::finish()
{
    // quit() does nothing to a loop that is not running yet, so this flag is what lets exec()
    // return at once after an early finish().
    done = true;
    showTimer.stop();
    waitingLoop.quit();
    visibleLoop.quit();
}

bool WorkProgress::exec()
{
    if (!done) {
        showTimer.start(showAfterMs);
        waitingLoop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!done)
        visibleLoop.exec();
    showTimer.stop();
    dialog->hide();
    return !wasCancelled;
}

void WorkProgress::showWhenNothingElseIsModal()
{
    // A message box about one item is answered first; the dialog would cover it.
    if (QApplication::activeModalWidget()) {
        // The timer is single-shot, so it is started again to look once more in 100 ms.
        showTimer.start(100);
        return;
    }
    dialog->show();
    waitingLoop.quit();
}

void WorkProgress::cancel()
{
    // A cancel that comes after the end changes nothing: exec() still returns true.
    if (done)
        return;
    wasCancelled = true;
    if (cancelled)
        cancelled();
    finish();
}

QThread *WorkProgress::startWithProgress(QWidget *window, const QString &labelPattern, int total,
                                        const std::function<void()> &work, const std::function<int()> &done,
                                        const std::function<void()> &cancel)
{
    WorkProgress progress(window, labelPattern, total);
    QThread *thread = QThread::create(work);
    // Connected before the thread starts, so that the end of very short work is not missed.
    connect(thread, &QThread::finished, &progress, &WorkProgress::finish);
    QTimer progressTimer;
    connect(&progressTimer, &QTimer::timeout, &progress, [&] { progress.setDone(done()); });
    progress.onCancel(cancel);
    // The count is polled ten times a second on the calling thread, so done() must be readable
    // while work runs.
    progressTimer.start(100);
    thread->start();
    progress.exec();
    return thread;
}

void WorkProgress::runOnThread(QWidget *window, const QString &labelPattern, int total,
                               const std::function<void()> &work, const std::function<int()> &done,
                               const std::function<void()> &cancel)
{
    QThread *thread = startWithProgress(window, labelPattern, total, work, done, cancel);
    thread->wait(); // after a cancel, until the work has let go of everything
    delete thread;
}

bool WorkProgress::runOnThreadOrAbandon(QWidget *window, const QString &labelPattern, int total,
                                        const std::function<void()> &work, const std::function<int()> &done,
                                        const std::function<void()> &cancel,
                                        const std::function<void()> &abandonedEnded)
{
    QThread *thread = startWithProgress(window, labelPattern, total, work, done, cancel);
    // Work that ended just as the user cancelled counts as completed.
    if (thread->isFinished()) {
        thread->wait();
        delete thread;
        return true;
    }
    // Owned by nothing that the window's end could destroy while it runs.
    connect(thread, &QThread::finished, thread, [thread, abandonedEnded] {
        abandonedEnded();
        thread->deleteLater();
    });
    return false;
}
