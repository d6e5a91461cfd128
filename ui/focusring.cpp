/*
 * Listens to focus changes of the whole application and moves one frame to the newly focused
 * control, or hides it when that control does not qualify.
 */
#include "ui/focusring.h"

#include <QApplication>
#include <QFocusFrame>
#include <QPainter>

namespace {

class RingFrame : public QFocusFrame
{
public:
    explicit RingFrame(QWidget *parent)
        : QFocusFrame(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x19, 0x76, 0xd2), 2));
        // The 2-pixel pen is centred on its path, so an inset of 1 keeps the line inside the
        // frame.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
};

} // namespace

void FocusRing::follow(QWidget *window)
{
    new FocusRing(window);
}

FocusRing::FocusRing(QWidget *window)
    : QObject(window)
    , window(window)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { moveTo(now); });
}

void FocusRing::moveTo(QWidget *focused)
{
    // Only what a user reaches with Tab, in this window.
    const bool ringed = focused && focused != window && focused->window() == window
                        && (focused->focusPolicy() & Qt::TabFocus);
    if (!ringed) {
        // Without a widget to follow, the frame hides itself and can be used again.
        if (frame)
            frame->setWidget(nullptr);
        return;
    }
    // The pointer is null before the first ring and again once the frame has been destroyed.
    if (!frame)
        frame = new RingFrame(window);
    frame->setWidget(focused);
}
