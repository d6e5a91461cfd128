#include "sheets/sheetpainter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

namespace {

QPen cutLinePen()
{
    QPen pen(Qt::DashLine);
    pen.setColor(QColor(QStringLiteral("#bdbdbd")));
    pen.setWidth(1);
    pen.setDashPattern({4, 4});
    return pen;
}

// A quarter of each side, every fourth pixel: small enough to compress in a few
// milliseconds, and still sharp where the page has text and lines.
QImage compressionSample(const QImage &image)
{
    constexpr int step = 4;
    constexpr int smallestSampled = 256;
    if (image.width() < smallestSampled || image.height() < smallestSampled)
        return image;
    return image.scaled(image.width() / step, image.height() / step, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Whether the image stores smaller without loss (deflated, as a PDF writer stores
// lossless images) than as a high-quality JPEG. Text and lines do; photographs don't.
// Decided on a sample: compressing the whole page both ways took most of an export.
bool storesSmallerLossless(const QImage &image)
{
    const QImage sample = compressionSample(image);
    const QImage rgb = sample.convertToFormat(QImage::Format_RGB888);
    const qsizetype losslessSize = qCompress(rgb.constBits(), rgb.sizeInBytes()).size();

    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    QImageWriter writer(&jpeg, "jpeg");
    writer.setQuality(94);
    return !writer.write(sample) || losslessSize <= jpeg.size();
}

void drawPreScaled(QPainter &painter, const QImage &image, const QRect &place)
{
    painter.drawImage(place.topLeft(),
                      image.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void drawAtOwnResolution(QPainter &painter, const QImage &image, const QRect &place)
{
    const bool savedHint = painter.testRenderHint(QPainter::LosslessImageRendering);
    painter.setRenderHint(QPainter::LosslessImageRendering, storesSmallerLossless(image));
    if (image.width() > place.width() || image.height() > place.height())
        drawPreScaled(painter, image, place);
    else
        painter.drawImage(QRectF(place), image);
    painter.setRenderHint(QPainter::LosslessImageRendering, savedHint);
}

void drawInHalf(QPainter &painter, const SheetLayout &layout, const QImage &image, int half,
                ImageDrawing drawing)
{
    if (image.isNull())
        return;
    const QRect place = layout.placement(image.size(), half);
    if (place.isEmpty())
        return;
    if (drawing == ImageDrawing::PreScaled)
        drawPreScaled(painter, image, place);
    else
        drawAtOwnResolution(painter, image, place);
}

} // namespace

SheetLayout::SheetLayout(qreal width, qreal height)
    : width(width)
    , wholeWidth(int(width))
    , halfHeight(int((height - 4) * 0.5))
{
}

QRect SheetLayout::placement(const QSize &imageSize, int half) const
{
    const QSize size = fittedSize(imageSize, QSize(wholeWidth, halfHeight));
    if (size.isEmpty())
        return {};
    const int halfTop = half == 0 ? 0 : halfHeight + 4;
    const int x = int((width - size.width()) * 0.5);
    const int y = halfTop + (halfHeight - size.height()) / 2;
    return {QPoint(x, y), size};
}

QSize fittedSize(const QSize &imageSize, const QSize &box)
{
    if (box.isEmpty() || imageSize.isEmpty())
        return {0, 0};
    const QSize fitted = imageSize.scaled(box, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

void paintSheet(QPainter &painter, qreal width, qreal height, const QList<QImage> &images,
                ImageDrawing drawing)
{
    const SheetLayout layout(width, height);
    if (!images.isEmpty())
        drawInHalf(painter, layout, images.at(0), 0, drawing);

    painter.setPen(cutLinePen());
    painter.drawLine(0, layout.cutLineRow(), layout.wholeWidth, layout.cutLineRow());

    if (images.size() > 1)
        drawInHalf(painter, layout, images.at(1), 1, drawing);
}
