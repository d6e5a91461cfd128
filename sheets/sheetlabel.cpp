/*
 * Draws a preview sheet itself rather than through QLabel's own painting: sheetRect() fixes where
 * the picture goes, and the shadow, edge and caption are placed from it.
 */
#include "sheets/sheetlabel.h"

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
    // While the label holds no picture, the size comes from its minimum size less the caption
    // strip: 560 x 815 leaves a blank sheet of 560 x 791.
    const QSize size = pixmap().isNull() ? QSize(minimumWidth(), minimumHeight() - captionHeight)
                                         : pixmap().deviceIndependentSize().toSize();
    return {QPoint((width() - size.width()) / 2, 0), size};
}

void SheetLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect sheet = sheetRect();
    // A soft shadow to the right and below, fading out, and a hairline edge.
    painter.setPen(Qt::NoPen);
    // Farthest and faintest first, alpha 14, then 28 and 42: the overlaps darken toward the sheet.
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

    QFont small = font();
    small.setPixelSize(12);
    painter.setFont(small);
    painter.setPen(QColor(QStringLiteral("#888888")));
    // QRect::bottom() is the last row inside the sheet, hence the 1.
    painter.drawText(QRect(0, sheet.bottom() + 1, width(), captionHeight), Qt::AlignCenter, placeCaption);
}
