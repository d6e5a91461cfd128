/*
 * Drives modal dialogs from inside the event loops they run: a 10 ms timer finds the active modal
 * widget, records it and hands it to the next queued answer. Since a modal exec() blocks its
 * caller, a test queues its answers before it triggers the code that opens the dialogs. The
 * convenience methods wrap a lambda for answer(), so they share one first-in, first-out queue;
 * progress dialogs draw on a counter of their own and use up no answer.
 */
#include "tests/support/dialogdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

namespace {

// Runs before the answer does, so the record holds what the dialog first showed. Dialogs that are
// neither message boxes nor file dialogs give only their class and title.
SeenDialog describe(QWidget *dialog)
{
    SeenDialog seen;
    seen.className = QString::fromLatin1(dialog->metaObject()->className());
    seen.title = dialog->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        seen.text = box->text();
        seen.informativeText = box->informativeText();
        seen.detailedText = box->detailedText();
        seen.textFormat = box->textFormat();
        for (QAbstractButton *button : box->buttons())
            seen.buttons.append(button->text());
    } else if (auto *fileDialog = qobject_cast<QFileDialog *>(dialog)) {
        seen.text = fileDialog->nameFilters().join(QStringLiteral(";;"));
        seen.selectedFilter = fileDialog->selectedNameFilter();
        seen.directory = fileDialog->directory().absolutePath();
        // The field goes by the object name it has in Qt's own file dialog; without such a child
        // fileName stays empty.
        if (auto *nameEdit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            seen.fileName = nameEdit->text();
    }
    return seen;
}

} // namespace

DialogDriver::DialogDriver()
{
    connect(&timer, &QTimer::timeout, this, &DialogDriver::poll);
    timer.start(10);
}

DialogDriver::~DialogDriver() = default;

void DialogDriver::answer(Answer answer)
{
    answers.enqueue(std::move(answer));
}

void DialogDriver::press(int standardButton)
{
    answer([standardButton](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            // button() gives null when the box lacks that button, and the dialog is then rejected
            // below so that it cannot block the test.
            if (QAbstractButton *button = box->button(QMessageBox::StandardButton(standardButton))) {
                button->click();
                return;
            }
        }
        static_cast<QDialog *>(dialog)->reject();
    });
}

void DialogDriver::click(const QString &buttonText)
{
    answer([buttonText](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            for (QAbstractButton *button : box->buttons()) {
                // The whole text must match, including any & that marks a shortcut.
                if (button->text() == buttonText) {
                    button->click();
                    return;
                }
            }
        }
        static_cast<QDialog *>(dialog)->reject();
    });
}

void DialogDriver::chooseFiles(const QStringList &paths)
{
    answer([this, paths](QWidget *dialog) {
        auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
        if (!fileDialog) {
            static_cast<QDialog *>(dialog)->reject();
            return;
        }
        // Connected before accept(), which is what makes the dialog emit filesSelected.
        connect(fileDialog, &QFileDialog::filesSelected, this,
                [this](const QStringList &files) { lastChosenFiles = files; });
        // The name field below gets bare file names, so the folder must be set first; it is taken
        // from the first path alone.
        fileDialog->setDirectory(QFileInfo(paths.value(0)).absolutePath());
        QStringList quoted;
        // Several names go into the field as "a.pdf" "b.pdf", the quotes keeping names with spaces
        // whole.
        for (const QString &path : paths)
            quoted.append(QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"'));
        fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(quoted.join(QLatin1Char(' ')));
        static_cast<QDialog *>(fileDialog)->accept(); // virtual: QFileDialog checks the names
    });
}

void DialogDriver::saveAs(const QString &path)
{
    answer([path](QWidget *dialog) {
        auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
        if (!fileDialog) {
            static_cast<QDialog *>(dialog)->reject();
            return;
        }
        fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast.
        static_cast<QDialog *>(fileDialog)->accept();
    });
}

void DialogDriver::cancel()
{
    answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
}

void DialogDriver::cancelProgress()
{
    // Cancels add up: two calls cancel the next two progress dialogs.
    ++progressCancels;
}

void DialogDriver::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    // A dialog not yet visible is left for a later tick, unrecorded.
    if (!dialog || handled.contains(dialog) || !dialog->isVisible())
        return;
    handled.append(dialog);
    if (auto *progress = qobject_cast<QProgressDialog *>(dialog)) {
        ++progressShown;
        if (progressCancels > 0) {
            --progressCancels;
            progress->findChild<QPushButton *>()->click(); // as the user does: canceled() follows
        }
        return;
    }
    dialogs.append(describe(dialog));
    if (answers.isEmpty()) {
        static_cast<QDialog *>(dialog)->reject();
        return;
    }
    // Answered from the event loop rather than inside this timer's slot: an answer may
    // open a dialog of its own (a file dialog asking whether to replace a file), which
    // a timer cannot be polled for while its own slot is running.
    QMetaObject::invokeMethod(
            this, [answer = answers.dequeue(), dialog = QPointer<QWidget>(dialog)] {
                // The dialog may have been destroyed between the queuing and this call; the
                // QPointer is then null.
                if (dialog)
                    answer(dialog);
                // An answer whose check failed may have left its dialog open: closed
                // here, the test ends and reports the failure instead of waiting for ever.
                if (dialog && dialog->isVisible() && QTest::currentTestFailed())
                    static_cast<QDialog *>(dialog.data())->reject();
            },
            Qt::QueuedConnection);
}
