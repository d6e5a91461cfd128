#pragma once

#include <QImage>
#include <QList>
#include <QRect>

class QPainter;

// How an invoice image reaches the surface.
enum class ImageDrawing {
    // Scaled smoothly to its place first, then drawn pixel for pixel: for the screen.
    PreScaled,
    // Drawn into its place at its own resolution, never enlarged, and marked lossless
    // where that stores smaller: for PDF pages, which then carry the invoice's own
    // pixels instead of many times as many.
    OwnResolution,
};

// The two-up layout of a sheet of width x height device pixels: two halves of equal
// height, one above the other, and a 4-pixel band between them that holds the cut line.
struct SheetLayout
{
    SheetLayout(qreal width, qreal height);

    // Where an image of imageSize goes in the upper (0) or lower (1) half: fitted to
    // the half keeping its aspect ratio, centred. Empty when nothing can be drawn.
    QRect placement(const QSize &imageSize, int half) const;

    int cutLineRow() const { return halfHeight + 2; }
    // The box an image is fitted into, in either half.
    QSize halfSize() const { return {wholeWidth, halfHeight}; }

    qreal width;
    int wholeWidth;
    int halfHeight;
};

// The size that QImage::scaled gives an image of imageSize fitted into box keeping its
// aspect ratio; empty if the box is empty.
QSize fittedSize(const QSize &imageSize, const QSize &box);

// Paints one sheet: images[0] in the upper half, images[1] (if there is one) in the
// lower half, the grey dashed cut line between them. Null images leave their half as
// it was. The painter must be active, with its origin at the sheet's top-left corner.
void paintSheet(QPainter &painter, qreal width, qreal height, const QList<QImage> &images,
                ImageDrawing drawing = ImageDrawing::PreScaled);

// The images of the sheet that starts at index first: that image and the next one.
template<typename Image>
QList<Image> sheetImages(const QList<Image> &images, qsizetype first)
{
    return images.mid(first, 2);
}
