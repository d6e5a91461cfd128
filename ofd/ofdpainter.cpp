#include "ofd/ofdpainter.h"

#include "invoices/invoicepdf.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Text is laid out in hundredths of a millimetre: fonts take whole pixel sizes.
constexpr double textUnitsPerMillimetre = 100;

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlphaF(colour.alphaF() * alpha / 255.0);
    return colour;
}

void paintPath(QPainter &painter, const OfdGraphic &graphic)
{
    painter.setBrush(graphic.fill ? QBrush(withAlpha(graphic.fillColor, graphic.alpha)) : QBrush());
    if (graphic.stroke) {
        QPen pen(withAlpha(graphic.strokeColor, graphic.alpha), graphic.lineWidth);
        pen.setCosmetic(graphic.lineWidth <= 0);
        painter.setPen(pen);
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.drawPath(graphic.path);
}

void paintText(QPainter &painter, const OfdGraphic &graphic)
{
    if (graphic.fontSize <= 0 || graphic.fontSize > 1000)
        return;
    QFont font;
    font.setFamilies(graphic.fontFamilies);
    font.setPixelSize(qMax(1, int(std::lround(graphic.fontSize * textUnitsPerMillimetre))));
    painter.setFont(font);
    painter.setPen(withAlpha(graphic.fill ? graphic.fillColor : graphic.strokeColor, graphic.alpha));
    const QFontMetricsF metrics(font);
    painter.scale(1 / textUnitsPerMillimetre, 1 / textUnitsPerMillimetre);
    double x = 0;
    for (qsizetype index = 0; index < graphic.glyphs.size(); ++index) {
        const OfdGlyph &glyph = graphic.glyphs.at(index);
        // A glyph without a position of its own follows the one before at its advance.
        if (!std::isnan(glyph.baseline.x()))
            x = glyph.baseline.x() * textUnitsPerMillimetre;
        painter.drawText(QPointF(x, glyph.baseline.y() * textUnitsPerMillimetre), glyph.text);
        x += metrics.horizontalAdvance(glyph.text);
    }
}

void paintGraphic(QPainter &painter, const OfdGraphic &graphic);

void paintNestedPage(QPainter &painter, const OfdPage &page)
{
    painter.scale(1 / page.size.width(), 1 / page.size.height());
    for (const OfdGraphic &graphic : page.graphics)
        paintGraphic(painter, graphic);
}

void paintGraphic(QPainter &painter, const OfdGraphic &graphic)
{
    if (!graphic.boundary.isValid())
        return;
    painter.save();
    painter.translate(graphic.boundary.topLeft());
    painter.setClipRect(QRectF(QPointF(), graphic.boundary.size()), Qt::IntersectClip);
    painter.setTransform(graphic.ctm, true);
    switch (graphic.kind) {
    case OfdGraphic::Kind::Path:
        paintPath(painter, graphic);
        break;
    case OfdGraphic::Kind::Text:
        paintText(painter, graphic);
        break;
    case OfdGraphic::Kind::Image:
        painter.setOpacity(graphic.alpha / 255.0);
        painter.drawImage(QRectF(0, 0, 1, 1), graphic.image);
        break;
    case OfdGraphic::Kind::Page:
        if (graphic.page)
            paintNestedPage(painter, *graphic.page);
        break;
    }
    painter.restore();
}

} // namespace

QImage paintOfdPage(const OfdPage &page, double dpi)
{
    const QSize pixels = renderedPixels(page.size.width() * ofdPointsPerMillimetre,
                                        page.size.height() * ofdPointsPerMillimetre, dpi);
    if (pixels.width() <= 1 || pixels.height() <= 1)
        return {};
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(pixels.width() / page.size.width(), pixels.height() / page.size.height());
    for (const OfdGraphic &graphic : page.graphics)
        paintGraphic(painter, graphic);
    return image;
}
