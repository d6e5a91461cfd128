#pragma once

#include <QLabel>

// One sheet of the preview: its picture (the label's pixmap) on a thin shadow, and under
// it "第 n 页 / 共 m 页". The picture is centred across the label, at its top.
class SheetLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr int captionHeight = 24;

    SheetLabel();

    // The sheet's place among all of them, from 1.
    void setPlace(int number, int count);
    QString caption() const { return placeCaption; }
    // Where the picture is drawn, in the label.
    QRect sheetRect() const;

    // Marks drawn over the picture, in its coordinates: the invoice under the pointer, and
    // where an invoice dragged would be dropped. Empty rectangles draw nothing.
    void setHoverMark(const QRect &mark);
    void setDropMark(const QRect &mark);
    QRect hoverMark() const { return hovered; }
    QRect dropMark() const { return dropped; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString placeCaption;
    QRect hovered;
    QRect dropped;
};
