/*
 * Builds a hidden progress dialog for a run and ties the two by signals: progress updates the
 * dialog, its button cancels the run, and the run's end or destruction removes the dialog. A
 * single-shot timer, owned by the dialog, decides when it is shown.
 */
#include "ui/workprogressdialog.h"

#include "progress/workrun.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include <climits>

namespace {

constexpr int shownAfterMs = 500;

void showWhenNothingElseIsModal(QProgressDialog *dialog, QTimer *showTimer, WorkRun *run)
{
    // A message box about one item is answered first; the dialog would cover it.
    if (QApplication::activeModalWidget()) {
        // The timer fires once per start, so each attempt that finds a box open has to arm the
        // next.
        showTimer->start(100);
        return;
    }
    dialog->show();
    run->letUserIn();
}

} // namespace

void showWorkProgress(WorkRun *run, QWidget *window)
{
    if (run->hasEnded())
        return;
    auto *dialog = new QProgressDialog(window);
    dialog->setObjectName(QStringLiteral("workProgress"));
    dialog->setWindowTitle(window ? window->windowTitle() : QString());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setCancelButtonText(QStringLiteral("取消"));
    dialog->setRange(0, run->total());
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Shown by the timer below, never by the dialog's own guess.
    dialog->setMinimumDuration(INT_MAX);
    dialog->hide();
    dialog->setValue(run->done());
    dialog->setLabelText(run->label());

    QObject::connect(run, &WorkRun::progressed, dialog, [dialog, run](int done) {
        dialog->setLabelText(run->label());
        dialog->setMaximum(run->total());
        // The value goes last: setValue() on a modal dialog may process events, and label and
        // maximum should match by then.
        dialog->setValue(done);
    });
    QObject::connect(dialog, &QProgressDialog::canceled, run, &WorkRun::cancel);
    auto *showTimer = new QTimer(dialog);
    showTimer->setSingleShot(true);
    const auto close = [dialog, showTimer] {
        showTimer->stop();
        dialog->hide();
        dialog->deleteLater();
    };
    QObject::connect(run, &WorkRun::finished, dialog, close);
    // A run deleted before it finishes must stop the timer too, whose lambda holds a bare pointer
    // to the run.
    QObject::connect(run, &QObject::destroyed, dialog, close);
    QObject::connect(showTimer, &QTimer::timeout, dialog,
                     [dialog, showTimer, run] { showWhenNothingElseIsModal(dialog, showTimer, run); });
    showTimer->start(shownAfterMs);
}
