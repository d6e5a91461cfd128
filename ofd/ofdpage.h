#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRawFont>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QTransform>

#include <memory>
#include <optional>

struct OfdPage;

inline constexpr double ofdPointsPerMillimetre = 72.0 / 25.4;
// Text is drawn at this pixel size and scaled by the painter to the size the file asks
// for: a font's pixel size is a whole number of limited range, sizes in a file are not.
inline constexpr int ofdTextPixelSize = 256;

// The first page of an OFD document, as it is to be painted: every graphic object of
// its templates, layers, annotations and seals, in painting order. Lengths are in
// millimetres, y growing downwards, as OFD has them.
struct OfdGlyph
{
    QString text;
    QPointF origin; // in the object's own space, on the baseline
    // The glyph of the embedded font that draws it, when the file names one.
    std::optional<quint32> glyphIndex;
};

struct OfdGraphic
{
    enum class Kind { Path, Text, Image, Page };

    Kind kind = Kind::Path;
    QString objectId;    // as the document names it, for its custom tags
    // Where the object's own space starts on the page (the top left), and the area it is
    // drawn within. Some writers give a negative width or height: see ofdpainter.
    QRectF boundary;
    QTransform ctm; // object space to boundary space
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
    QRawFont embeddedFont; // the font that glyph indexes refer to, at ofdTextPixelSize
    double fontSize = 0;
    double horizontalScale = 1;
    int glyphRotation = 0; // degrees clockwise, each glyph about its origin

    // Pictures, and pages of their own (a seal or a composite object may be one), drawn
    // into the unit square that the CTM places.
    QImage image;
    bool multiplies = false; // a seal's picture: its white lets what lies under it show
    std::shared_ptr<const OfdPage> page;
};

// The fonts a document embeds, registered with the application's font database for as
// long as its page lives: a worker reads thousands of documents.
struct OfdEmbeddedFonts
{
    OfdEmbeddedFonts() = default;
    OfdEmbeddedFonts(const OfdEmbeddedFonts &) = delete;
    OfdEmbeddedFonts &operator=(const OfdEmbeddedFonts &) = delete;
    ~OfdEmbeddedFonts();

    QList<int> applicationFontIds;
};

struct OfdPage
{
    QSizeF size;
    QList<OfdGraphic> graphics;
    // The document's custom tags (an e-invoice's fields, such as InvoiceNo): each tag's
    // name, without its namespace, and the IDs of the objects that show its value.
    QHash<QString, QStringList> taggedObjects;
    // Parts of the page that could not be drawn, as the user knows them ("印章", "图片").
    QStringList omissions;
    std::shared_ptr<OfdEmbeddedFonts> embeddedFonts = std::make_shared<OfdEmbeddedFonts>();
};
