/*
 * Draws a page model into an image by walking its graphics in list order. paintOfdPage() sets the
 * scale from millimetres to pixels; paintGraphic() then adds an object's place, clip and matrix
 * and hands it to the drawing code of its kind. A graphic that holds a page goes back through
 * paintGraphic() for the objects inside, under the transform and clip of its holder. The painter's
 * state is saved and restored around each object, so nothing it sets reaches the next.
 */
#include "ofd/ofdpainter.h"

#include "keptpage/pagesize.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any page: a font size past it is damaged.
constexpr double maxFontSizeMillimetres = 10'000;

// The two opacities multiply: a colour at alpha 128 in an object at alpha 128 comes out near 64.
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
        // A width of zero has nothing to scale, so a cosmetic pen draws it as a hairline whatever
        // the transform.
        pen.setCosmetic(graphic.lineWidth <= 0);
        painter.setPen(pen);
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.drawPath(graphic.path);
}

void paintText(QPainter &painter, const OfdGraphic &graphic)
{
    // Written as a negated range so that a NaN size, which fails both comparisons, is refused too.
    if (!(graphic.fontSize > 0 && graphic.fontSize < maxFontSizeMillimetres) || (!graphic.fill && !graphic.stroke))
        return;
    QFont font;
    font.setFamilies(graphic.fontFamilies);
    font.setPixelSize(ofdTextPixelSize);
    painter.setFont(font);
    painter.setPen(withAlpha(graphic.fill ? graphic.fillColor : graphic.strokeColor, graphic.alpha));
    const double scale = graphic.fontSize / ofdTextPixelSize;
    const QTransform objectSpace = painter.transform();
    QGlyphRun embedded;
    embedded.setRawFont(graphic.embeddedFont);
    for (const OfdGlyph &glyph : graphic.glyphs) {
        // QTransform applies the last call first: the glyph is turned about its origin, then
        // scaled, then moved into place. A font size of 3.2 mm gives a scale of 3.2 / 256 =
        // 0.0125.
        QTransform glyphSpace;
        glyphSpace.translate(glyph.origin.x(), glyph.origin.y());
        glyphSpace.scale(scale * graphic.horizontalScale, scale);
        glyphSpace.rotate(graphic.glyphRotation);
        painter.setTransform(glyphSpace * objectSpace);
        if (glyph.glyphIndex && embedded.rawFont().isValid()) {
            embedded.setGlyphIndexes({*glyph.glyphIndex});
            embedded.setPositions({QPointF()});
            painter.drawGlyphRun(QPointF(), embedded);
        } else {
            painter.drawText(QPointF(), glyph.text);
        }
    }
    painter.setTransform(objectSpace);
}

// How far an object's drawing may reach past its boundary, in the boundary's space: a
// stroke's outer half and a glyph's overhang are the object's own and are not cut.
double overhangOf(const OfdGraphic &graphic)
{
    const double ctmScale = std::sqrt(std::abs(graphic.ctm.determinant()));
    switch (graphic.kind) {
    case OfdGraphic::Kind::Path:
        return graphic.stroke ? graphic.lineWidth * ctmScale : 0;
    case OfdGraphic::Kind::Text:
        return graphic.fontSize * std::max(1.0, graphic.horizontalScale) * ctmScale;
    case OfdGraphic::Kind::Image:
    case OfdGraphic::Kind::Page:
        break;
    }
    return 0;
}

// The area of an object's boundary in its own space. A negative width or height, which
// some writers give, leaves open on which side of the origin the object lies: both sides
// are kept rather than losing the object.
QRectF boundaryArea(const QSizeF &size)
{
    // A length of -4 starts at -4 and spans 8, covering -4 to 4; a length of 4 covers 0 to 4.
    const auto span = [](double length) {
        return length < 0 ? std::pair(length, -2 * length) : std::pair(0.0, length);
    };
    const auto [left, width] = span(size.width());
    const auto [top, height] = span(size.height());
    return QRectF(left, top, width, height);
}

void paintGraphic(QPainter &painter, const OfdGraphic &graphic);

void paintNestedPage(QPainter &painter, const OfdPage &page)
{
    // Shrinks the nested page to the unit square, which the holder's matrix has already placed.
    // Neither side of the page may be zero.
    painter.scale(1 / page.size.width(), 1 / page.size.height());
    for (const OfdGraphic &graphic : page.graphics)
        paintGraphic(painter, graphic);
}

void paintGraphic(QPainter &painter, const OfdGraphic &graphic)
{
    if (!graphic.ctm.isInvertible())
        return;
    painter.save();
    painter.translate(graphic.boundary.topLeft());
    const double overhang = overhangOf(graphic);
    // The clip belongs to the boundary's space, so it is set after the move and before the CTM.
    // Intersecting keeps the objects of a nested page inside their holder's area.
    painter.setClipRect(boundaryArea(graphic.boundary.size()).adjusted(-overhang, -overhang, overhang, overhang),
                        Qt::IntersectClip);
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
        if (graphic.multiplies)
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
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
    // Each axis has its own factor because pixel counts are whole numbers; the page then reaches
    // both far edges of the image.
    painter.scale(pixels.width() / page.size.width(), pixels.height() / page.size.height());
    for (const OfdGraphic &graphic : page.graphics)
        paintGraphic(painter, graphic);
    return image;
}
