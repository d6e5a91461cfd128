#pragma once

#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

// A ring in the accent colour around whichever control of a window has the keyboard's
// focus: flat buttons and links styled without a border would show none of their own.
class FocusRing : public QObject
{
    Q_OBJECT

public:
    // Follows the focus among window's controls; the window owns it.
    static void follow(QWidget *window);

private:
    explicit FocusRing(QWidget *window);
    void moveTo(QWidget *focused);

    QWidget *window;
    // The frame lives beside the control it rings, and goes with that control's parent:
    // a new one is made when it has gone.
    QPointer<QFocusFrame> frame;
};
