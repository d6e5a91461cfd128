/*
 * Turns the XML of an OFD package into a page model ready to paint. PageReader::read() follows
 * OFD.xml to the document and its first page, loads the resource tables, then appends graphics in
 * painting order: background templates, the page's layers, foreground templates, annotations,
 * seals. Objects name fonts, pictures, drawing parameters and composite units by ID, so the tables
 * must be filled before any object is read. An unreadable template or annotation is passed over,
 * while a missing document, page or page size ends the reading with nothing.
 */
#include "ofd/ofdreader.h"

#include "ofd/jbig2image.h"
#include "ofd/ofdfonts.h"
#include "ofd/ofdpackage.h"
#include "ofd/ofdseal.h"

#include <QFontDatabase>
#include <QHash>
#include <QMap>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace {

// Bounds that no invoice comes near: a file past them is damaged or hostile.
constexpr int maxXmlDepth = 64;
constexpr int maxXmlNodes = 200'000;
// Counted over the whole page, the content of composite units included; addGraphic() drops what
// comes after.
constexpr int maxGraphics = 100'000;
constexpr int maxGlyphsPerText = 10'000;
constexpr int maxNestedSeals = 1;
constexpr qint64 maxPicturePixels = 40'000'000;

// One XML element with what the reader needs of it; namespaces are left out, as OFD
// writers differ in their prefixes.
struct XmlNode
{
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
    QList<XmlNode> children;

    QString attribute(const char *key) const { return attributes.value(QLatin1String(key)).toString(); }
    // The first child of that name, or null. The pointer leads into children, so it holds only
    // while this node lives and the list is unchanged.
    const XmlNode *child(const char *childName) const
    {
        for (const XmlNode &node : children) {
            if (node.name == QLatin1String(childName))
                return &node;
        }
        return nullptr;
    }
    QString childText(const char *childName) const
    {
        const XmlNode *node = child(childName);
        return node ? node->text.trimmed() : QString();
    }
};

// Builds the tree with a stack of the elements still open: a start tag pushes a node, an end tag
// pops it and hands it to the node below. With b inside a, the stack grows to a, b; b ends and
// joins a's children; a ends and becomes the root.
std::optional<XmlNode> parseXml(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    QList<XmlNode> open;
    std::optional<XmlNode> root;
    int nodes = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The finished tree is walked and destroyed by recursion, so its depth has to stay
            // small.
            if (open.size() >= maxXmlDepth || ++nodes > maxXmlNodes)
                return std::nullopt;
            open.append(XmlNode{reader.name().toString(), reader.attributes(), {}, {}});
            break;
        case QXmlStreamReader::Characters:
            if (!open.isEmpty())
                open.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            XmlNode done = open.takeLast();
            if (open.isEmpty())
                root = std::move(done);
            else
                open.last().children.append(std::move(done));
            break;
        }
        default:
            break;
        }
    }
    // An error after the root element has closed still rejects the whole file.
    if (reader.hasError() || !root)
        return std::nullopt;
    return root;
}

// Tokens that are not finite numbers are dropped, not replaced by zero, so a list with a bad value
// comes out short. Callers that need exactly four or six values then disregard it.
QList<double> numbers(const QString &text)
{
    QList<double> values;
    for (const QString &token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = token.toDouble(&ok);
        if (ok && std::isfinite(value))
            values.append(value);
    }
    return values;
}

QRectF rectOf(const QString &text)
{
    const QList<double> v = numbers(text);
    return v.size() == 4 ? QRectF(v[0], v[1], v[2], v[3]) : QRectF();
}

// Unlike rectOf(), this tells a missing or malformed box from one of zero size: readObject() skips
// the first and keeps the second.
std::optional<QRectF> boundaryOf(const QString &text)
{
    const QList<double> v = numbers(text);
    return v.size() == 4 ? std::optional<QRectF>(QRectF(v[0], v[1], v[2], v[3])) : std::nullopt;
}

// A picture resource: JBIG2 (as VAT e-invoices carry their QR codes) or any format the
// image plugins read.
QImage decodePicture(const QByteArray &bytes, const QString &format)
{
    // A bare JBIG2 stream has no file header, so only the resource's Format can reveal it.
    if (isJbig2File(bytes) || format.compare(QLatin1String("GBIG2"), Qt::CaseInsensitive) == 0
        || format.compare(QLatin1String("JBIG2"), Qt::CaseInsensitive) == 0)
        return decodeJbig2(bytes, maxPicturePixels);
    QImage picture = QImage::fromData(bytes);
    return qint64(picture.width()) * picture.height() <= maxPicturePixels ? picture : QImage();
}

// Channel values, decimal or "#ee"-style hexadecimal.
QList<double> channelsOf(const QString &text)
{
    QList<double> values;
    for (const QString &token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        // The # marks hexadecimal: "#ee" gives 238, the same as "238" in decimal.
        const double value = token.startsWith(QLatin1Char('#')) ? token.mid(1).toInt(&ok, 16) : token.toDouble(&ok);
        if (ok && std::isfinite(value))
            values.append(value);
    }
    return values;
}

// Nothing only when the element is absent, which lets an outer style supply the colour. An element
// that is present yields a colour even without a usable Value, namely black, and so takes
// precedence over outer styles.
std::optional<QColor> colourOf(const XmlNode *node)
{
    if (!node)
        return std::nullopt;
    const QList<double> rgb = channelsOf(node->attribute("Value"));
    QColor colour = rgb.size() >= 3 ? QColor(qBound(0, int(rgb[0]), 255), qBound(0, int(rgb[1]), 255),
                                             qBound(0, int(rgb[2]), 255))
                                    : QColor(Qt::black);
    if (rgb.size() == 1) // one channel: grey
        colour = QColor(qBound(0, int(rgb[0]), 255), qBound(0, int(rgb[0]), 255), qBound(0, int(rgb[0]), 255));
    const QString alpha = node->attribute("Alpha");
    if (!alpha.isEmpty())
        colour.setAlpha(qBound(0, alpha.toInt(), 255));
    return colour;
}

// "g 3 2.5" stands for three gaps of 2.5.
QList<double> deltas(const QString &text, int limit)
{
    QList<double> values;
    const QStringList tokens = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype index = 0; index < tokens.size() && values.size() < limit; ++index) {
        // With "1 g 2 3 4", 1 is added, g adds 3 twice and its two operands are skipped, then 4 is
        // added: 1, 3, 3, 4. The count is cut to the room left under limit, so a huge repeat stays
        // bounded.
        if (tokens.at(index) == QLatin1String("g") && index + 2 < tokens.size()) {
            const int count = qBound(0, tokens.at(index + 1).toInt(), limit - int(values.size()));
            const double value = tokens.at(index + 2).toDouble();
            for (int repeat = 0; repeat < count; ++repeat)
                values.append(value);
            index += 2;
        } else {
            values.append(tokens.at(index).toDouble());
        }
    }
    return values;
}

// The gap after glyph index. A list shorter than its text lends its last value to every
// glyph after it, as OFD readers draw it; without any value the next glyph keeps this
// one's X (or Y): vertical labels give only DeltaY.
double gapAt(const QList<double> &gaps, int index)
{
    if (gaps.isEmpty())
        return 0;
    return index < gaps.size() ? gaps.at(index) : gaps.last();
}

// The SVG-style elliptical arc from the current point, as Bézier curves.
void arcTo(QPainterPath &path, double rx, double ry, double angle, bool large, bool sweep, const QPointF &to)
{
    const QPointF from = path.currentPosition();
    rx = std::abs(rx);
    ry = std::abs(ry);
    // An ellipse without extent, or an arc that goes nowhere, becomes a straight line. The
    // divisions by rx and ry below need both to be non-zero.
    if (rx == 0 || ry == 0 || from == to) {
        path.lineTo(to);
        return;
    }
    const double phi = qDegreesToRadians(angle);
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // Half the chord between the two points, which the next line turns into the ellipse's own axes
    // with the chord's middle as origin. The centre is found in that space and turned back
    // afterwards.
    const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too small to span the two points are enlarged until they just do. From (0, 0) to (10,
    // 0) with radii of 3, x1 is -5, lambda is 25 / 9 and both radii become 5, which makes a half
    // circle.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding can leave the numerator slightly below zero when the radii only just reach, so it
    // is held at zero before the root.
    double factor = denominator == 0 ? 0 : std::sqrt(std::max(0.0, numerator / denominator));
    // Two ellipses of this size can pass through both points, their centres on opposite sides of
    // the chord. The sign picks the one whose arc agrees with both flags.
    if (large == sweep)
        factor = -factor;
    const double cx1 = factor * rx * y1 / ry, cy1 = -factor * ry * x1 / rx;
    const QPointF centre(cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2,
                         sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2);
    const double start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    // The difference of two atan2 results may run the wrong way round. A full turn is added or
    // taken so that its sign agrees with sweep, positive being clockwise with y growing downwards.
    double sweepAngle = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - start;
    if (sweep && sweepAngle < 0)
        sweepAngle += 2 * M_PI;
    else if (!sweep && sweepAngle > 0)
        sweepAngle -= 2 * M_PI;

    // One cubic covers at most a quarter turn, where it stays close to the ellipse: 200 degrees
    // take three pieces.
    const int segments = int(std::ceil(std::abs(sweepAngle) / (M_PI / 2)));
    if (segments < 1) {
        path.lineTo(to);
        return;
    }
    const double step = sweepAngle / segments;
    // The length of the control arms, relative to the derivative, with which a cubic follows an
    // arc of this angle: for a quarter turn 4/3 times tan(22.5°), about 0.552. It takes the sign
    // of step, so both directions work.
    const double kappa = 4.0 / 3.0 * std::tan(step / 4);
    const auto point = [&](double t) {
        return QPointF(centre.x() + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                       centre.y() + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi);
    };
    const auto derivative = [&](double t) {
        return QPointF(-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                       -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi);
    };
    for (int segment = 0; segment < segments; ++segment) {
        const double t0 = start + segment * step, t1 = t0 + step;
        // The last piece ends on the given point itself, so rounding leaves no gap before the next
        // command.
        path.cubicTo(point(t0) + kappa * derivative(t0), point(t1) - kappa * derivative(t1),
                     segment + 1 == segments ? to : point(t1));
    }
}

QPainterPath pathOf(const QString &data)
{
    QPainterPath path;
    const QStringList tokens = data.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qsizetype index = 0;
    // Reads count operands into values, moving index past each token. It fails on one that is
    // missing, not a number or not finite; the command then draws nothing and reading goes on
    // after the bad token.
    const auto take = [&](int count, QList<double> &values) {
        values.clear();
        for (int n = 0; n < count; ++n) {
            bool ok = false;
            const double value = index < tokens.size() ? tokens.at(index++).toDouble(&ok) : 0;
            if (!ok || !std::isfinite(value))
                return false; // an arc of infinite radius would never end
            values.append(value);
        }
        return true;
    };
    QList<double> v;
    // Operands follow their command letter: "M 0 0 L 10 0 L 10 5 C" moves, draws two lines and
    // closes a triangle. A token that is no known command is stepped over.
    while (index < tokens.size()) {
        const QString command = tokens.at(index++);
        if ((command == QLatin1String("M") || command == QLatin1String("S")) && take(2, v))
            path.moveTo(v[0], v[1]);
        else if (command == QLatin1String("L") && take(2, v))
            path.lineTo(v[0], v[1]);
        else if (command == QLatin1String("Q") && take(4, v))
            path.quadTo(v[0], v[1], v[2], v[3]);
        else if (command == QLatin1String("B") && take(6, v))
            path.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
        else if (command == QLatin1String("A") && take(7, v))
            arcTo(path, v[0], v[1], v[2], v[3] != 0, v[4] != 0, QPointF(v[5], v[6]));
        else if (command == QLatin1String("C"))
            path.closeSubpath();
    }
    return path;
}

// The drawing parameters an object is painted with; what one level leaves unset comes
// from the next level out.
struct DrawStyle
{
    std::optional<double> lineWidth;
    std::optional<QColor> fill;
    std::optional<QColor> stroke;

    // Values already set stay, so the order of calls is the order of precedence: what is merged
    // first wins.
    void fillGapsFrom(const DrawStyle &outer)
    {
        if (!lineWidth)
            lineWidth = outer.lineWidth;
        if (!fill)
            fill = outer.fill;
        if (!stroke)
            stroke = outer.stroke;
    }
};

// A parameter as declared. Its Relative stays an ID until styleOfParam() follows it, so it may
// name a parameter that is declared later or in another resource file.
struct DrawParam
{
    QString relative;
    DrawStyle style;
};

std::optional<double> lineWidthOf(const XmlNode &node)
{
    bool ok = false;
    const double width = node.attribute("LineWidth").toDouble(&ok);
    // Zero is a valid width, which the painter draws as a hairline. A negative or unreadable one
    // counts as unset and leaves the choice to the outer styles.
    return ok && std::isfinite(width) && width >= 0 ? std::optional<double>(width) : std::nullopt;
}

DrawStyle ownStyleOf(const XmlNode &node)
{
    return DrawStyle{lineWidthOf(node), colourOf(node.child("FillColor")), colourOf(node.child("StrokeColor"))};
}

// Where graphics read from a container go, and what the container passes on to them.
struct ObjectContext
{
    QList<OfdGraphic> *graphics;
    QPointF offset;   // of the container (an annotation's appearance) on the page
    DrawStyle style;  // of the enclosing layers
};

// Reads the first page of one package and is meant for a single read(), since its tables and
// counters are not reset. It keeps a reference to the package, which must outlive it.
class PageReader
{
public:
    PageReader(const OfdPackage &package, int sealDepth)
        : package(package)
        , sealDepth(sealDepth)
    {
    }

    std::optional<OfdPage> read();

private:
    std::optional<XmlNode> xmlAt(const QString &entry) const
    {
        const std::optional<QByteArray> bytes = package.read(entry);
        return bytes ? parseXml(*bytes) : std::nullopt;
    }

    void readResources(const QString &entry);
    void readObjects(const XmlNode &container, const ObjectContext &context);
    void readObject(const XmlNode &node, const ObjectContext &context);
    void readText(const XmlNode &node, OfdGraphic &graphic);
    static void applyGlyphTransforms(const XmlNode &node, QList<OfdGlyph> &glyphs);
    bool readComposite(const XmlNode &node, OfdGraphic &graphic);
    DrawStyle styleOfParam(const QString &id, int depth = 0) const;
    QStringList familiesOfFont(const QString &id);
    QImage pictureOf(const QString &resourceId);
    void readTemplate(const QString &id);
    void readAnnotations(const QString &documentEntry, const XmlNode &document);
    void readCustomTags(const QString &documentEntry, const XmlNode &document);
    void readTaggedObjects(const XmlNode &node, int depth);
    void readSeals(const QString &signaturesEntry);
    void omit(const QString &part)
    {
        if (!page.omissions.contains(part))
            page.omissions.append(part);
    }
    void addGraphic(QList<OfdGraphic> &graphics, OfdGraphic graphic)
    {
        if (graphicCount++ < maxGraphics)
            graphics.append(std::move(graphic));
    }
    ObjectContext pageContext() { return ObjectContext{&page.graphics, {}, {}}; }

    const OfdPackage &package;
    const int sealDepth;
    OfdPage page;
    QString pageId;
    QHash<QString, QString> templateEntries;
    QHash<QString, XmlNode> media;
    QHash<QString, DrawParam> drawParams;
    QHash<QString, XmlNode> fontNodes;
    QHash<QString, QString> fontEntries;
    QHash<QString, QStringList> fontFamilies;
    QHash<QString, QRawFont> embeddedFonts;
    QHash<QString, XmlNode> compositeUnits;
    // Each shared resource is decoded once per page, however often the page uses it.
    QHash<QString, QImage> pictures;
    // A null entry is a unit that is still being drawn or that cannot be drawn.
    QHash<QString, std::shared_ptr<const OfdPage>> composites;
    int nesting = 0;
    int graphicCount = 0;
};

std::optional<OfdPage> PageReader::read()
{
    const std::optional<XmlNode> ofd = xmlAt(QStringLiteral("OFD.xml"));
    const XmlNode *body = ofd ? ofd->child("DocBody") : nullptr;
    if (!body)
        return std::nullopt;
    const QString documentEntry = OfdPackage::resolve(QStringLiteral("OFD.xml"), body->childText("DocRoot"));
    const std::optional<XmlNode> document = documentEntry.isEmpty() ? std::nullopt : xmlAt(documentEntry);
    const XmlNode *pages = document ? document->child("Pages") : nullptr;
    const XmlNode *firstPage = pages ? pages->child("Page") : nullptr;
    if (!firstPage)
        return std::nullopt;
    pageId = firstPage->attribute("ID");

    const XmlNode *common = document->child("CommonData");
    // Resources are read in the order the document lists them, and a later entry with the same ID
    // replaces an earlier one. The page's own PageRes, read further down, therefore overrides both
    // kinds.
    if (common) {
        for (const XmlNode &node : common->children) {
            if (node.name == QLatin1String("PublicRes") || node.name == QLatin1String("DocumentRes"))
                readResources(OfdPackage::resolve(documentEntry, node.text.trimmed()));
            else if (node.name == QLatin1String("TemplatePage"))
                templateEntries.insert(node.attribute("ID"), OfdPackage::resolve(documentEntry, node.attribute("BaseLoc")));
        }
    }

    const QString pageEntry = OfdPackage::resolve(documentEntry, firstPage->attribute("BaseLoc"));
    const std::optional<XmlNode> content = pageEntry.isEmpty() ? std::nullopt : xmlAt(pageEntry);
    if (!content)
        return std::nullopt;
    // The page's own area takes precedence over the document's default. A PhysicalBox of "0 0 210
    // 140" gives a page of 210 by 140 mm.
    const XmlNode *area = content->child("Area");
    if (!area && common)
        area = common->child("PageArea");
    page.size = area ? rectOf(area->childText("PhysicalBox")).size() : QSizeF();
    // The painter divides by the page's width and height, so a page without a positive size is
    // refused here.
    if (page.size.isEmpty())
        return std::nullopt;
    // Has to come before the first object: pictureOf() and familiesOfFont() cache their result by
    // ID, a failure included, and would not look again.
    for (const XmlNode &node : content->children) {
        if (node.name == QLatin1String("PageRes"))
            readResources(OfdPackage::resolve(pageEntry, node.text.trimmed()));
    }

    // A template that gives no ZOrder counts as Background. Several with the same order are drawn
    // as the page lists them.
    const auto templatesIn = [&](const QString &order) {
        for (const XmlNode &node : content->children) {
            const QString zOrder = node.attribute("ZOrder").isEmpty() ? QStringLiteral("Background") : node.attribute("ZOrder");
            if (node.name == QLatin1String("Template") && zOrder == order)
                readTemplate(node.attribute("TemplateID"));
        }
    };
    // From here the order of calls is the painting order. Seals come last because their pictures
    // multiply with what is already painted beneath them; readCustomTags() only fills a table.
    templatesIn(QStringLiteral("Background"));
    if (const XmlNode *layers = content->child("Content"))
        readObjects(*layers, pageContext());
    templatesIn(QStringLiteral("Foreground"));
    readAnnotations(documentEntry, *document);
    readCustomTags(documentEntry, *document);
    readSeals(OfdPackage::resolve(QStringLiteral("OFD.xml"), body->childText("Signatures")));
    // Returned as a copy that shares embeddedFonts with the reader's own, so the fonts stay
    // registered after the reader is gone.
    return page;
}

void PageReader::readResources(const QString &entry)
{
    const std::optional<XmlNode> res = entry.isEmpty() ? std::nullopt : xmlAt(entry);
    if (!res)
        return;
    // resolve() starts from the folder of an entry, so "x" stands for some file in the folder.
    // From Doc_0/PublicRes.xml, a BaseLoc of Res gives Doc_0/Res/x, and a.ttf then resolves to
    // Doc_0/Res/a.ttf.
    const QString base = res->attribute("BaseLoc");
    // Paths in a resource file are relative to its BaseLoc folder.
    const QString folderEntry = OfdPackage::resolve(entry, base.isEmpty() ? QStringLiteral("x") : base + QStringLiteral("/x"));
    for (const XmlNode &group : res->children) {
        for (const XmlNode &node : group.children) {
            const QString id = node.attribute("ID");
            if (node.name == QLatin1String("Font")) {
                fontNodes.insert(id, node);
                const QString file = node.childText("FontFile");
                if (!file.isEmpty())
                    fontEntries.insert(id, OfdPackage::resolve(folderEntry, file));
            } else if (node.name == QLatin1String("MultiMedia")) {
                // The copy's text is reused to carry the resolved path, which pictureOf() reads
                // from the package.
                XmlNode resolved = node;
                resolved.text = OfdPackage::resolve(folderEntry, node.childText("MediaFile"));
                media.insert(id, resolved);
            } else if (node.name == QLatin1String("DrawParam")) {
                drawParams.insert(id, DrawParam{node.attribute("Relative"), ownStyleOf(node)});
            } else if (node.name == QLatin1String("CompositeGraphicUnit")) {
                compositeUnits.insert(id, node);
            }
        }
    }
}

void PageReader::readTemplate(const QString &id)
{
    const QString entry = templateEntries.value(id);
    const std::optional<XmlNode> content = entry.isEmpty() ? std::nullopt : xmlAt(entry);
    if (content && content->child("Content"))
        readObjects(*content->child("Content"), pageContext());
}

void PageReader::readObjects(const XmlNode &container, const ObjectContext &context)
{
    // The content of a composite unit comes back through here, so the depth is kept in a member
    // rather than an argument. It has to drop on both ways out, or later objects would be refused.
    if (++nesting > maxXmlDepth) {
        --nesting;
        return;
    }
    for (const XmlNode &node : container.children) {
        if (node.name == QLatin1String("Layer") || node.name == QLatin1String("PageBlock")) {
            // A layer's DrawParam holds for everything in it, under the objects' own
            // (GB/T 33190-2016, 7.7 and 8.2: a parameter's Relative fills what it leaves out).
            ObjectContext inner = context;
            inner.style = styleOfParam(node.attribute("DrawParam"));
            inner.style.fillGapsFrom(context.style);
            readObjects(node, inner);
        } else {
            readObject(node, context);
        }
    }
    --nesting;
}

DrawStyle PageReader::styleOfParam(const QString &id, int depth) const
{
    const auto param = drawParams.constFind(id);
    // The depth limit ends a chain that returns to itself, such as A relative to B and B relative
    // to A. At most nine parameters, depth 0 to 8, are followed.
    if (param == drawParams.cend() || depth > 8)
        return {};
    DrawStyle style = param->style;
    if (!param->relative.isEmpty())
        style.fillGapsFrom(styleOfParam(param->relative, depth + 1));
    return style;
}

QStringList PageReader::familiesOfFont(const QString &id)
{
    if (fontFamilies.contains(id))
        return fontFamilies.value(id);
    const XmlNode font = fontNodes.value(id);
    QStringList families;
    // The file is loaded in two forms: the font database gives family names for drawing
    // characters, and the raw font takes glyph indexes. The database's number is kept with the
    // page, whose end unregisters the font.
    if (const auto file = fontEntries.contains(id) ? package.read(fontEntries.value(id)) : std::nullopt) {
        const int added = QFontDatabase::addApplicationFontFromData(*file);
        if (added >= 0) {
            families = QFontDatabase::applicationFontFamilies(added);
            page.embeddedFonts->applicationFontIds.append(added);
        }
        embeddedFonts.insert(id, QRawFont(*file, ofdTextPixelSize));
    }
    // Installed families follow the embedded ones and also serve when the font file is missing or
    // does not load.
    families.append(installedFamiliesFor(font.attribute("FontName"), font.attribute("FamilyName")));
    fontFamilies.insert(id, families);
    return families;
}

QImage PageReader::pictureOf(const QString &resourceId)
{
    const auto decoded = pictures.constFind(resourceId);
    if (decoded != pictures.cend())
        return *decoded;
    const XmlNode resource = media.value(resourceId);
    const std::optional<QByteArray> bytes = resource.text.isEmpty() ? std::nullopt : package.read(resource.text);
    QImage picture;
    if (bytes)
        picture = decodePicture(*bytes, resource.attribute("Format"));
    // A failure is stored too, as a null picture, so a broken resource is tried once.
    pictures.insert(resourceId, picture);
    return picture;
}

void PageReader::readObject(const XmlNode &node, const ObjectContext &context)
{
    const std::optional<QRectF> boundary = boundaryOf(node.attribute("Boundary"));
    if (!boundary)
        return;
    OfdGraphic graphic;
    graphic.boundary = boundary->translated(context.offset);
    graphic.objectId = node.attribute("ID");
    const QList<double> ctm = numbers(node.attribute("CTM"));
    // Six numbers a b c d e f take x to ax + cy + e and y to bx + dy + f: "3 0 0 2 5 1" takes (1,
    // 1) to (8, 3). Any other count leaves the identity.
    if (ctm.size() == 6)
        graphic.ctm = QTransform(ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]);
    if (!node.attribute("Alpha").isEmpty())
        graphic.alpha = qBound(0, node.attribute("Alpha").toInt(), 255);
    // Merged from the nearest outwards: the object's own values, then its DrawParam with the chain
    // behind it, then the enclosing layers.
    DrawStyle style = ownStyleOf(node);
    style.fillGapsFrom(styleOfParam(node.attribute("DrawParam")));
    style.fillGapsFrom(context.style);
    // GB/T 33190-2016, 8.2: a line is 0.353 mm wide unless a parameter says otherwise.
    graphic.lineWidth = style.lineWidth.value_or(0.353);
    graphic.strokeColor = style.stroke.value_or(QColor(Qt::black));
    const auto flag = [&](const char *name, bool fallback) {
        // An absent attribute takes the default of its kind of object; one that is present holds
        // only when it reads exactly "true".
        const QString value = node.attribute(name);
        return value.isEmpty() ? fallback : value == QLatin1String("true");
    };

    if (node.name == QLatin1String("PathObject")) {
        graphic.kind = OfdGraphic::Kind::Path;
        graphic.stroke = flag("Stroke", true);
        // GB/T 33190-2016, 9.1: a path's fill colour defaults to transparent, so a
        // path asked to fill with no colour given anywhere shows no fill.
        graphic.fill = flag("Fill", false) && style.fill.has_value();
        graphic.fillColor = style.fill.value_or(QColor(Qt::transparent));
        graphic.path = pathOf(node.childText("AbbreviatedData"));
        addGraphic(*context.graphics, std::move(graphic));
    } else if (node.name == QLatin1String("TextObject")) {
        graphic.kind = OfdGraphic::Kind::Text;
        graphic.fill = flag("Fill", true);
        graphic.stroke = flag("Stroke", false);
        // GB/T 33190-2016, 11.2: text fills in black unless told otherwise.
        graphic.fillColor = style.fill.value_or(QColor(Qt::black));
        readText(node, graphic);
        addGraphic(*context.graphics, std::move(graphic));
    } else if (node.name == QLatin1String("ImageObject")) {
        graphic.kind = OfdGraphic::Kind::Image;
        graphic.image = pictureOf(node.attribute("ResourceID"));
        if (graphic.image.isNull())
            omit(QStringLiteral("图片"));
        else
            addGraphic(*context.graphics, std::move(graphic));
    } else if (node.name == QLatin1String("CompositeObject")) {
        if (readComposite(node, graphic))
            addGraphic(*context.graphics, std::move(graphic));
    }
}

void PageReader::readText(const XmlNode &node, OfdGraphic &graphic)
{
    graphic.fontSize = node.attribute("Size").toDouble();
    // Has to come before the next line, because familiesOfFont() is what fills embeddedFonts.
    graphic.fontFamilies = familiesOfFont(node.attribute("Font"));
    graphic.embeddedFont = embeddedFonts.value(node.attribute("Font"));
    bool ok = false;
    const double horizontalScale = node.attribute("HScale").toDouble(&ok);
    if (ok && std::isfinite(horizontalScale) && horizontalScale > 0)
        graphic.horizontalScale = horizontalScale;
    // ReadDirection only orders the glyphs for reading: their places come from the
    // TextCode positions and gaps. CharDirection turns each glyph.
    graphic.glyphRotation = qBound(0, node.attribute("CharDirection").toInt(), 359);
    for (const XmlNode &code : node.children) {
        if (code.name != QLatin1String("TextCode"))
            continue;
        const QList<double> dx = deltas(code.attribute("DeltaX"), maxGlyphsPerText);
        const QList<double> dy = deltas(code.attribute("DeltaY"), maxGlyphsPerText);
        // With X 10 and DeltaX "3 4", glyphs stand at x 10, 13, 17 and, as the last gap repeats,
        // 21. Each TextCode starts afresh from its own X and Y.
        QPointF at(code.attribute("X").toDouble(), code.attribute("Y").toDouble());
        int index = 0;
        for (const QChar character : code.text.left(maxGlyphsPerText)) {
            if (character.isLowSurrogate())
                continue;
            graphic.glyphs.append(OfdGlyph{QString(character), at, std::nullopt});
            at += QPointF(gapAt(dx, index), gapAt(dy, index));
            ++index;
        }
    }
    // Glyph indexes mean something only in the embedded font; without it the characters are drawn
    // from the font families. This waits for the whole loop because CodePosition counts over the
    // glyphs of all TextCodes together.
    if (graphic.embeddedFont.isValid())
        applyGlyphTransforms(node, graphic.glyphs);
}

// GB/T 33190-2016, 11.4: a CGTransform draws CodeCount characters of the text, from
// CodePosition on, with the listed glyphs of the embedded font, each where its
// character stands. The first glyph carries the characters' text, for reading.
void PageReader::applyGlyphTransforms(const XmlNode &node, QList<OfdGlyph> &glyphs)
{
    struct GlyphTransform
    {
        qsizetype count;
        QStringList indexes;
    };
    QMap<qsizetype, GlyphTransform> transforms;
    for (const XmlNode &transform : node.children) {
        const qsizetype position = transform.attribute("CodePosition").toLongLong();
        const QStringList indexes = transform.childText("Glyphs").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (transform.name != QLatin1String("CGTransform") || position < 0 || position >= glyphs.size() || indexes.isEmpty())
            continue;
        // A missing or zero CodeCount means one character, and a large one is cut at the end of
        // the text. As position is below glyphs.size() here, the upper bound is at least 1, as
        // std::clamp needs.
        const qsizetype count = std::clamp<qsizetype>(transform.attribute("CodeCount").toLongLong(), 1, glyphs.size() - position);
        transforms.insert(position, {count, indexes});
    }
    QList<OfdGlyph> drawn;
    // With the text ABCD and a transform at position 1, count 2, glyphs "7 8 9", A stays as it is,
    // 7 stands at B and carries the text BC, 8 and 9 both stand at C without text, and D follows
    // unchanged. A transform that starts inside a range already covered is passed over.
    for (qsizetype code = 0; code < glyphs.size() && drawn.size() < maxGlyphsPerText;) {
        const auto transform = transforms.constFind(code);
        if (transform == transforms.cend()) {
            drawn.append(glyphs.at(code++));
            continue;
        }
        const qsizetype last = code + transform->count - 1;
        QString text;
        for (qsizetype covered = code; covered <= last; ++covered)
            text += glyphs.at(covered).text;
        for (qsizetype index = 0; index < transform->indexes.size() && drawn.size() < maxGlyphsPerText; ++index) {
            OfdGlyph glyph = glyphs.at(std::min(code + index, last));
            glyph.text = index == 0 ? text : QString();
            glyph.glyphIndex = transform->indexes.at(index).toUInt();
            drawn.append(glyph);
        }
        code = last + 1;
    }
    glyphs = drawn;
}

// A composite object draws a unit of graphics from the resources (GB/T 33190-2016, 13):
// the unit's content, Width by Height, placed by the object's CTM.
bool PageReader::readComposite(const XmlNode &node, OfdGraphic &graphic)
{
    const QString id = node.attribute("ResourceID");
    // A unit is built once and shared by the objects that name it, so its content is read without
    // any one object's offset or style.
    auto unit = composites.constFind(id);
    if (unit == composites.cend()) {
        composites.insert(id, nullptr); // a unit that draws itself draws nothing
        const XmlNode resource = compositeUnits.value(id);
        const QSizeF size(resource.attribute("Width").toDouble(), resource.attribute("Height").toDouble());
        std::shared_ptr<OfdPage> drawn;
        if (const XmlNode *content = resource.child("Content"); content && size.isValid() && !size.isEmpty()) {
            drawn = std::make_shared<OfdPage>();
            drawn->size = size;
            readObjects(*content, ObjectContext{&drawn->graphics, {}, {}});
        }
        // The iterator is taken anew, as units nested in this one may have been inserted and made
        // the old one invalid. A unit without content or size stays null and is not tried again.
        unit = composites.insert(id, std::move(drawn));
    }
    if (!*unit)
        return false;
    graphic.kind = OfdGraphic::Kind::Page;
    graphic.page = *unit;
    // The painter shrinks a page to the unit square; this scale, applied before the CTM, undoes
    // that. In a unit of 40 by 20 the corner (40, 20) becomes (1, 1), then (40, 20) again, and the
    // CTM places it.
    graphic.ctm = QTransform::fromScale((*unit)->size.width(), (*unit)->size.height()) * graphic.ctm;
    return true;
}

void PageReader::readAnnotations(const QString &documentEntry, const XmlNode &document)
{
    const QString listEntry = OfdPackage::resolve(documentEntry, document.childText("Annotations"));
    const std::optional<XmlNode> list = listEntry.isEmpty() ? std::nullopt : xmlAt(listEntry);
    if (!list)
        return;
    for (const XmlNode &pageNode : list->children) {
        if (pageNode.name != QLatin1String("Page") || pageNode.attribute("PageID") != pageId)
            continue;
        const QString entry = OfdPackage::resolve(listEntry, pageNode.childText("FileLoc"));
        const std::optional<XmlNode> annotations = entry.isEmpty() ? std::nullopt : xmlAt(entry);
        if (!annotations)
            continue;
        for (const XmlNode &annot : annotations->children) {
            const XmlNode *appearance = annot.child("Appearance");
            if (annot.attribute("Visible") == QLatin1String("false") || !appearance)
                continue;
            // Objects in an appearance are placed from its top left: with an appearance at "150 5
            // 30 30", an object at (1, 1) lands at (151, 6).
            const QPointF offset = boundaryOf(appearance->attribute("Boundary")).value_or(QRectF()).topLeft();
            readObjects(*appearance, ObjectContext{&page.graphics, offset, {}});
        }
    }
}

void PageReader::readCustomTags(const QString &documentEntry, const XmlNode &document)
{
    const QString listEntry = OfdPackage::resolve(documentEntry, document.childText("CustomTags"));
    const std::optional<XmlNode> list = listEntry.isEmpty() ? std::nullopt : xmlAt(listEntry);
    if (!list)
        return;
    for (const XmlNode &tag : list->children) {
        const QString entry = OfdPackage::resolve(listEntry, tag.childText("FileLoc"));
        const std::optional<XmlNode> tags = entry.isEmpty() ? std::nullopt : xmlAt(entry);
        if (tags)
            readTaggedObjects(*tags, 0);
    }
}

// Every element that holds ObjectRef children tags those objects with its own name.
void PageReader::readTaggedObjects(const XmlNode &node, int depth)
{
    if (depth > maxXmlDepth)
        return;
    // An InvoiceNo element holding an ObjectRef of 66 adds "66" under InvoiceNo, to be matched
    // with OfdGraphic::objectId. A name met again, in this file or another, adds to the same list.
    for (const XmlNode &child : node.children) {
        if (child.name == QLatin1String("ObjectRef"))
            page.taggedObjects[node.name].append(child.text.trimmed());
        else
            readTaggedObjects(child, depth + 1);
    }
}

void PageReader::readSeals(const QString &signaturesEntry)
{
    const std::optional<XmlNode> list = signaturesEntry.isEmpty() ? std::nullopt : xmlAt(signaturesEntry);
    if (!list)
        return;
    for (const XmlNode &signature : list->children) {
        if (signature.name != QLatin1String("Signature"))
            continue;
        const QString entry = OfdPackage::resolve(signaturesEntry, signature.attribute("BaseLoc"));
        const std::optional<XmlNode> signatureXml = entry.isEmpty() ? std::nullopt : xmlAt(entry);
        const XmlNode *signedInfo = signatureXml ? signatureXml->child("SignedInfo") : nullptr;
        if (!signedInfo)
            continue;
        QList<const XmlNode *> stamps;
        for (const XmlNode &stamp : signedInfo->children) {
            if (stamp.name == QLatin1String("StampAnnot") && stamp.attribute("PageRef") == pageId)
                stamps.append(&stamp);
        }
        // A signature without a stamp on this page shows nothing here, so it is not counted as an
        // omission and its value is not read.
        if (stamps.isEmpty())
            continue;
        const auto signedValue = package.read(OfdPackage::resolve(entry, signatureXml->childText("SignedValue")));
        const QByteArray picture = signedValue ? sealPictureOf(*signedValue) : QByteArray();
        // A seal is a picture, or an OFD page of its own drawn on clear paper.
        QImage image;
        std::shared_ptr<const OfdPage> sealPage;
        if (picture.startsWith("PK")) {
            // The document's page has depth 0 and may open a seal's package; the reader of that
            // seal has depth 1 and opens no further one, so nesting comes to an end.
            const std::unique_ptr<OfdPackage> seal = sealDepth < maxNestedSeals ? OfdPackage::openData(picture) : nullptr;
            // This local page is the seal's and hides the member of the same name until the block
            // ends. It refers to nothing in the package, which is closed on leaving the block.
            std::optional<OfdPage> page = seal ? PageReader(*seal, sealDepth + 1).read() : std::nullopt;
            if (page && !page->size.isEmpty())
                sealPage = std::make_shared<const OfdPage>(std::move(*page));
        } else if (!picture.isEmpty()) {
            // No Format is known for a seal's picture, so JBIG2 is recognised by its file header
            // alone.
            image = decodePicture(picture, QString());
        }
        if (image.isNull() && !sealPage) {
            omit(QStringLiteral("印章"));
            continue;
        }
        for (const XmlNode *stamp : std::as_const(stamps)) {
            OfdGraphic graphic;
            graphic.kind = sealPage ? OfdGraphic::Kind::Page : OfdGraphic::Kind::Image;
            // A negative size is turned round: "50 20 -30 40" becomes a box from x 20 to 50, 30
            // wide.
            graphic.boundary = boundaryOf(stamp->attribute("Boundary")).value_or(QRectF()).normalized();
            // Stretches the unit square over the boundary. A boundary of no size gives a matrix
            // that cannot be inverted, and paintGraphic() skips the graphic.
            graphic.ctm = QTransform::fromScale(graphic.boundary.width(), graphic.boundary.height());
            graphic.image = image;
            // Seal pictures come on white: readers lay them on the page as ink does.
            graphic.multiplies = !image.isNull();
            graphic.page = sealPage;
            addGraphic(page.graphics, std::move(graphic));
        }
    }
}

} // namespace

// Runs when the last copy of the page is gone, as the copies share one object.
OfdEmbeddedFonts::~OfdEmbeddedFonts()
{
    for (const int id : std::as_const(applicationFontIds))
        QFontDatabase::removeApplicationFont(id);
}

std::optional<OfdPage> readFirstOfdPage(const OfdPackage &package)
{
    return PageReader(package, 0).read();
}

// The package lives only for this call; the page keeps its own decoded pictures, paths and fonts.
std::optional<OfdPage> readFirstOfdPage(const QByteArray &bytes)
{
    const std::unique_ptr<OfdPackage> package = OfdPackage::openData(bytes);
    return package ? readFirstOfdPage(*package) : std::nullopt;
}
