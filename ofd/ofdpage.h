#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QTransform>

#include <memory>

struct OfdPage;

inline constexpr double ofdPointsPerMillimetre = 72.0 / 25.4;

// The first page of an OFD document, as it is to be painted: every graphic object of
// its templates, layers, annotations and seals, in painting order. Lengths are in
// millimetres, y growing downwards, as OFD has them.
struct OfdGlyph
{
    QString text;
    QPointF baseline; // in the object's own space
};

struct OfdGraphic
{
    enum class Kind { Path, Text, Image, Page };

    Kind kind = Kind::Path;
    QString objectId;    // as the document names it, for its custom tags
    QRectF boundary;     // on the page (or in the appearance it belongs to, until placed)
    QTransform ctm;      // object space to boundary space
    int alpha = 255;

    // Paths and text.
    bool stroke = true;
    bool fill = false;
    QColor strokeColor = Qt::black;
    QColor fillColor = Qt::black;
    double lineWidth = 0.353;
    QPainterPath path;

    // Text.
    QList<OfdGlyph> glyphs;
    QStringList fontFamilies;
    double fontSize = 0;

    // Pictures, and pages of their own (a seal may be one), drawn into the unit square
    // that the CTM places.
    QImage image;
    std::shared_ptr<const OfdPage> page;
};

struct OfdPage
{
    QSizeF size;
    QList<OfdGraphic> graphics;
    // The document's custom tags (an e-invoice's fields, such as InvoiceNo): each tag's
    // name, without its namespace, and the IDs of the objects that show its value.
    QHash<QString, QStringList> taggedObjects;
};
