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

// The image turned into place, for turning layouts: it is scaled upright first, so
// that the turn moves whole pixels.
QImage turnedAnticlockwise(const QImage &image)
{
    return image.transformed(QTransform().rotate(-90));
}

void drawPreScaled(QPainter &painter, const QImage &image, const QRect &place, bool turned)
{
    const QSize upright = turned ? place.size().transposed() : place.size();
    const QImage scaled = image.scaled(upright, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(place.topLeft(), turned ? turnedAnticlockwise(scaled) : scaled);
}

void drawAtOwnResolution(QPainter &painter, const QImage &image, const QRect &place, bool turned)
{
    const QSize upright = turned ? place.size().transposed() : place.size();
    if (image.width() > upright.width() || image.height() > upright.height()) {
        drawPreScaled(painter, image, place, turned);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::LosslessImageRendering, storesSmallerLossless(image));
    if (turned) {
        // The image's top edge runs up the place's left edge.
        painter.translate(place.left(), place.top() + place.height());
        painter.rotate(-90);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(upright)), image);
    } else {
        painter.drawImage(QRectF(place), image);
    }
    painter.restore();
}

void drawInCell(QPainter &painter, const SheetLayout &layout, const QImage &image, int slot, ImageDrawing drawing)
{
    if (image.isNull())
        return;
    const QRect place = layout.placement(image.size(), slot);
    if (place.isEmpty())
        return;
    const bool turned = layout.turns(image.size());
    if (drawing == ImageDrawing::PreScaled)
        drawPreScaled(painter, image, place, turned);
    else
        drawAtOwnResolution(painter, image, place, turned);
}

} // namespace

void paintInvoices(QPainter &painter, const SheetLayout &layout, const QList<QImage> &images, ImageDrawing drawing)
{
    for (int slot = 0; slot < qMin(qsizetype(layout.invoicesPerSheet()), images.size()); ++slot)
        drawInCell(painter, layout, images.at(slot), slot, drawing);
}

void paintSheet(QPainter &painter, const SheetLayout &layout, const QList<QImage> &images, ImageDrawing drawing)
{
    paintInvoices(painter, layout, images, drawing);
    painter.setPen(cutLinePen());
    for (const QLine &line : layout.cutLines())
        painter.drawLine(line);
}
