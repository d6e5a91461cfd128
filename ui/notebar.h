#pragma once

#include <QFrame>
#include <QTimer>

#include <functional>

class QLabel;
class QPushButton;

// A bar over the top of a widget that says what was just handed out: a file saved (with
// buttons to open it and its folder) or a job sent to a printer. It goes by itself after
// a few seconds, or at a click; nothing waits for it. A warning (work that is not being
// kept, a failure) is shown in a warning's colours and stays until it is clicked away
// or its action is taken.
class NoteBar : public QFrame
{
    Q_OBJECT

public:
    // Shown over the top edge of over, as wide as it.
    explicit NoteBar(QWidget *over);

    void showSaved(const QString &path);
    void showPrinted(const QString &printer);
    // Any other news, in words, with a button for what may follow it where action is given.
    void showMessage(const QString &message, const QString &actionText = {}, std::function<void()> action = {});
    // A warning, with a button for what the user can do about it where action is given.
    void showWarning(const QString &message, const QString &actionText = {}, std::function<void()> action = {});
    bool isWarning() const { return warning; }
    QString message() const;

    static constexpr int shownForMs = 8000;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNote(const QString &text, bool withFileButtons);
    void setWarning(bool isWarning);
    void offerAction(const QString &actionText, std::function<void()> action);
    void followWidth();

    QWidget *over;
    QLabel *text;
    QPushButton *openButton;
    QPushButton *openFolderButton;
    QPushButton *actionButton;
    std::function<void()> action;
    bool warning = false;
    QString savedPath;
    QTimer hideTimer;
};
