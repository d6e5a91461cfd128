#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// What a test saw of one modal dialog.
struct SeenDialog
{
    QString className;
    QString title;
    QString text;        // message boxes: the text; file dialogs: the name filters
    QString informativeText; // message boxes
    QString detailedText;    // message boxes
    int textFormat = Qt::AutoText; // message boxes
    QStringList buttons; // message boxes
    QString fileName;    // file dialogs: the name proposed in the name field
    QString selectedFilter; // file dialogs: the filter they open on
    QString directory;      // file dialogs: the folder they open in
};

// Answers the real modal dialogs that the code under test opens, in order: each
// answer is given to the next modal widget that appears. A dialog that comes with no
// answer left is recorded and rejected, so a failing test never hangs.
class DialogDriver : public QObject
{
public:
    using Answer = std::function<void(QWidget *dialog)>;

    DialogDriver();
    ~DialogDriver() override;

    void answer(Answer answer);
    // Message boxes: press the given button, or the one of that text.
    void press(int standardButton);
    void click(const QString &buttonText);
    // File dialogs: choose these files (absolute paths in one folder), or cancel.
    void chooseFiles(const QStringList &paths);
    // Save dialogs: type this path into the name field and accept it.
    void saveAs(const QString &path);
    void cancel();
    // Progress dialogs are left to run, unless a cancel is queued: it presses "取消" on
    // the next one that shows.
    void cancelProgress();
    int progressDialogsShown() const { return progressShown; }

    const QList<SeenDialog> &seen() const { return dialogs; }
    bool allAnswered() const { return answers.isEmpty(); }
    // Files that the last file dialog reported as chosen, in its order.
    const QStringList &chosenFiles() const { return lastChosenFiles; }

private:
    void poll();

    QTimer timer;
    QQueue<Answer> answers;
    int progressCancels = 0;
    int progressShown = 0;
    QList<SeenDialog> dialogs;
    QStringList lastChosenFiles;
    // Every dialog seen so far: one that shows again once a dialog it opened has
    // closed is not answered twice.
    QList<QPointer<QWidget>> handled;
};
