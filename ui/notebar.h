#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;
class QPushButton;

// A bar over the top of a widget that says what was just handed out: a file saved (with
// buttons to open it and its folder) or a job sent to a printer. It goes by itself after
// a few seconds, or at a click; nothing waits for it.
class NoteBar : public QFrame
{
public:
    // Shown over the top edge of over, as wide as it.
    explicit NoteBar(QWidget *over);

    void showSaved(const QString &path);
    void showPrinted(const QString &printer);
    // Any other news, in words.
    void showMessage(const QString &message);

    static constexpr int shownForMs = 8000;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNote(const QString &text, bool withFileButtons);
    void followWidth();

    QWidget *over;
    QLabel *text;
    QPushButton *openButton;
    QPushButton *openFolderButton;
    QString savedPath;
    QTimer hideTimer;
};
