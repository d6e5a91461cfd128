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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString placeCaption;
};
