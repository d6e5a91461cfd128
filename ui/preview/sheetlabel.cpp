/*
 * Paints the whole label itself from the pixmap, the caption and two marks. The setters ask for a
 * repaint only when a value changes, so repeated calls during mouse moves cost little. sheetRect()
 * places both the picture and the marks on it.
 */
#include "ui/preview/sheetlabel.h"

#include <QPainter>

SheetLabel::SheetLabel()
{
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void SheetLabel::setPlace(int number, int count)
{
    const QString placed = QStringLiteral("第 %1 页 / 共 %2 页").arg(number).arg(count);
    if (placed == placeCaption)
        return;
    placeCaption = placed;
    update();
}

QRect SheetLabel::sheetRect() const
{
    // Before there is a picture, the minimum size stands for it: 560 x 815 less the caption's 24
    // gives 560 x 791. A pixmap 1120 wide at ratio 2 also counts as 560.
    const QSize size = pixmap().isNull() ? QSize(minimumWidth(), minimumHeight() - captionHeight)
                                         : pixmap().deviceIndependentSize().toSize();
    return {QPoint((width() - size.width()) / 2, 0), size};
}

void SheetLabel::setHoverMark(const QRect &mark)
{
    if (mark == hovered)
        return;
    hovered = mark;
    update();
}

void SheetLabel::setDropMark(const QRect &mark)
{
    if (mark == dropped)
        return;
    dropped = mark;
    update();
}

void SheetLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect sheet = sheetRect();
    // A soft shadow to the right and below, fading out, and a hairline edge.
    painter.setPen(Qt::NoPen);
    // Offsets 3, 2, 1 get alpha 14, 28, 42, darkest nearest the sheet.
    for (int step = 3; step >= 1; --step) {
        painter.setBrush(QColor(0, 0, 0, 14 * (4 - step)));
        painter.drawRect(sheet.translated(step, step));
    }
    if (!pixmap().isNull())
        painter.drawPixmap(sheet.topLeft(), pixmap());
    else
        painter.fillRect(sheet, Qt::white);
    painter.setPen(QColor(QStringLiteral("#d0d0d0")));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(sheet.adjusted(-1, -1, 0, 0)); // just outside the picture
    if (!hovered.isEmpty()) {
        painter.setPen(QPen(QColor(QStringLiteral("#90caf9")), 2));
        painter.drawRect(hovered.translated(sheet.topLeft()).adjusted(-1, -1, 0, 0));
    }
    if (!dropped.isEmpty()) {
        const QColor blue(QStringLiteral("#1976d2"));
        QColor wash = blue;
        wash.setAlpha(40);
        painter.setPen(QPen(blue, 2));
        // A mark under 12 either way is filled solid, to show as a bar; a larger one lets the
        // invoice show through.
        painter.setBrush(dropped.width() < 12 || dropped.height() < 12 ? QBrush(blue) : QBrush(wash));
        painter.drawRect(dropped.translated(sheet.topLeft()));
        painter.setBrush(Qt::NoBrush);
    }

    QFont small = font();
    small.setPixelSize(12);
    painter.setFont(small);
    painter.setPen(QColor(QStringLiteral("#888888")));
    // bottom() is the last row inside the sheet, so the caption starts one below.
    painter.drawText(QRect(0, sheet.bottom() + 1, width(), captionHeight), Qt::AlignCenter, placeCaption);
}
