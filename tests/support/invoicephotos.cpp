/*
 * Draws invoices from fixed facts and turns them into the pictures and PDFs that people hand in,
 * pairing each with the facts it was drawn from. A page function lays out one kind of invoice in
 * millimetres through Drawer, which scales to pixels. The finished page then goes through a chain
 * of steps that imitate a camera, a scanner, a screenshot or a PDF converter. photoFacts makes the
 * facts from the variant number, and the two public functions at the end choose page, print style
 * and damage for each entry. Nothing here draws on the clock or a random source, so the same
 * variant gives the same facts and the same distortions.
 */
#include "tests/support/invoicephotos.h"

#include "invoicefacts/capitalamount.h"
#include "tests/support/fixtures.h"

#include <QBuffer>
#include <QDate>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <cmath>

namespace Fixtures {

namespace {

// How an invoice is printed: its form, and the machine print of its values.
struct Print
{
    // Print is filled by position in the constants and page functions below, so the order of these
    // fields matters: the two colours, or the two flags, could be swapped without a compile error.
    QColor form;            // lines and labels
    QColor values;          // what the issuer's printer put in
    // Positive x moves the values right and positive y moves them down; labels and lines stay
    // where they are.
    QPointF valueOffset;    // millimetres the values stand off their places
    bool dotMatrix = false; // values in dots, as impact printers leave them
    bool seal = true;       // a red seal over the figures
};

struct Sheet
{
    QImage image;
    double pixelsPerMm;
};

// Splits fen by division and remainder, with no floating point: 107802 becomes ¥1078.02. The
// remainder is padded to two digits, so 103 gives ¥1.03 and not ¥1.3.
QString yuan(qint64 fen)
{
    return QStringLiteral("¥") + QString::number(fen / 100) + QLatin1Char('.')
           + QStringLiteral("%1").arg(fen % 100, 2, 10, QLatin1Char('0'));
}

QFont songFace(double pixels, bool bold = false)
{
    QFont font(QStringLiteral("AR PL UMing CN"));
    // The size is cut to whole pixels, 3.2 mm at 12 pixels per millimetre being 38.4 and so 38. Qt
    // refuses a pixel size of zero or less, hence the floor of 1.
    font.setPixelSize(std::max(1, int(pixels)));
    font.setBold(bold);
    return font;
}

// Takes positions and sizes in millimetres and multiplies them by scale, so one layout serves a
// phone photo, a scan and a small screenshot. label, value and line set the pen they need, and the
// first two their font, so what was drawn before does not matter to them.
class Drawer
{
public:
    // The painter stays open on image for as long as the Drawer lives, so the image must be
    // declared before it and outlive it, as the page functions do.
    Drawer(QImage &image, double pixelsPerMm, const Print &print)
        : painter(&image)
        , scale(pixelsPerMm)
        , print(print)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
    }

    // The point is the left end of the text's baseline, not its top corner, so the letters stand
    // above y.
    void label(double x, double y, const QString &text, double size = 3.2)
    {
        painter.setFont(songFace(size * scale));
        painter.setPen(print.form);
        painter.drawText(QPointF(x, y) * scale, text);
    }

    void value(double x, double y, const QString &text, double size = 3.4)
    {
        painter.setFont(songFace(size * scale));
        // The offset is added in millimetres, before scaling. With machineBlack's (1.5, 1.2) at 12
        // pixels per millimetre, a value placed at (185, 10) lands at (186.5, 11.2) mm, which is
        // pixel (2238, 134.4).
        const QPointF at = (QPointF(x, y) + print.valueOffset) * scale;
        // A pen with a patterned brush leaves holes in the strokes, which breaks the glyphs into
        // dots while their shapes stay those of the same font.
        if (print.dotMatrix)
            painter.setPen(QPen(QBrush(print.values, Qt::Dense2Pattern), 1));
        else
            painter.setPen(print.values);
        painter.drawText(at, text);
    }

    void line(double x1, double y1, double x2, double y2)
    {
        // A rule is 0.25 mm wide: 3 pixels at 12 per millimetre, about 1.2 on the 1,000 pixel
        // screenshot. The floor of 1 keeps it from fading at smaller scales.
        painter.setPen(QPen(print.form, std::max(1.0, 0.25 * scale)));
        painter.drawLine(QPointF(x1, y1) * scale, QPointF(x2, y2) * scale);
    }

    // The seller's round seal, red ink over whatever is printed beneath it.
    void seal(double x, double y, const QString &seller)
    {
        // The multiply mode set next must not leak into later drawing; restore at the end puts
        // back the mode, pen, brush and font.
        painter.save();
        // Multiplying darkens what is there instead of replacing it, so figures under the seal
        // remain visible through the red, as under real ink.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        const QColor red(215, 40, 45);
        painter.setPen(QPen(red, 0.8 * scale));
        painter.setBrush(Qt::NoBrush);
        // These are radii, so the seal measures 40 x 28 mm around (x, y).
        painter.drawEllipse(QPointF(x, y) * scale, 20 * scale, 14 * scale);
        painter.setFont(songFace(3.6 * scale, true));
        painter.setPen(red);
        // Eight characters of 3.6 mm take 28.8 mm, which fits the 32 mm box; a longer seller name
        // is cut.
        painter.drawText(QRectF((x - 16) * scale, (y - 9) * scale, 32 * scale, 7 * scale), Qt::AlignCenter, seller.left(8));
        painter.drawText(QRectF((x - 16) * scale, (y - 1) * scale, 32 * scale, 6 * scale), Qt::AlignCenter,
                         QStringLiteral("91440101MA5CXXXX1X"));
        painter.drawText(QRectF((x - 16) * scale, (y + 5) * scale, 32 * scale, 6 * scale), Qt::AlignCenter,
                         QStringLiteral("发票专用章"));
        painter.restore();
    }

    // Public because the page functions draw their centred bold titles with it directly.
    QPainter painter;
    const double scale;
    const Print print;
};

// The VAT invoice as the paper form and its printed copies lay it out, 240 x 140 mm.
QImage vatInvoicePage(const InvoiceFacts &facts, const Print &print, double pixelsPerMm)
{
    // The size is rounded to whole pixels: 2880 x 1680 at 12 pixels per millimetre. amount, tax
    // and total must be set in facts, since they are dereferenced below without a check.
    QImage page(QSize(240, 140) * pixelsPerMm, QImage::Format_RGB32);
    page.fill(QColor(250, 249, 244));
    Drawer draw(page, pixelsPerMm, print);
    draw.painter.setFont(songFace(6.5 * pixelsPerMm, true));
    draw.painter.setPen(print.form);
    draw.painter.drawText(QRectF(0, 4 * pixelsPerMm, 240 * pixelsPerMm, 10 * pixelsPerMm), Qt::AlignCenter,
                                QStringLiteral("广东") + facts.type);
    draw.line(90, 15.5, 150, 15.5);
    draw.label(165, 10, QStringLiteral("发票代码："));
    draw.value(185, 10, facts.code);
    draw.label(165, 16, QStringLiteral("发票号码："));
    draw.value(185, 16, facts.number);
    draw.label(165, 22, QStringLiteral("开票日期："));
    // Cuts the date by position, so issueDate must read yyyy-MM-dd: 2025-03-08 is printed as
    // 2025年03月08日.
    draw.value(185, 22, facts.issueDate.left(4) + QStringLiteral("年") + facts.issueDate.mid(5, 2) + QStringLiteral("月")
                                + facts.issueDate.right(2) + QStringLiteral("日"));
    // The buyer's box, the goods, the sums, the seller's box.
    for (const double y : {27.0, 49.0, 92.0, 101.0, 126.0})
        draw.line(10, y, 230, y);
    draw.line(10, 27, 10, 126);
    draw.line(230, 27, 230, 126);
    draw.line(20, 27, 20, 49);
    draw.line(20, 101, 20, 126);
    draw.label(12, 36, QStringLiteral("购"));
    draw.label(12, 42, QStringLiteral("买方"));
    draw.label(22, 34, QStringLiteral("名    称："));
    draw.value(44, 34, facts.buyer);
    draw.label(22, 41, QStringLiteral("纳税人识别号："));
    draw.value(52, 41, QStringLiteral("91440300MA5DXXXX2Y"));
    draw.label(14, 55, QStringLiteral("货物或应税劳务、服务名称    规格型号  单位  数量   单价      金额     税率    税额"));
    draw.value(14, 63, QStringLiteral("*信息技术服务*软件服务费          次     1"));
    // The goods row shows bare figures, so the leading ¥ is dropped; the row of sums below prints
    // the same amount with it.
    draw.value(150, 63, QString(yuan(*facts.amount)).mid(1));
    draw.value(180, 63, QStringLiteral("6%"));
    draw.value(200, 63, QString(yuan(*facts.tax)).mid(1));
    draw.label(14, 89, QStringLiteral("合    计"));
    draw.value(150, 89, yuan(*facts.amount));
    draw.value(200, 89, yuan(*facts.tax));
    draw.label(14, 98, QStringLiteral("价税合计（大写）"));
    // The total in words and the one in figures come from the same number, so the two cannot
    // disagree on the page.
    draw.value(55, 98, capitalAmount(*facts.total));
    draw.label(150, 98, QStringLiteral("（小写）"));
    draw.value(166, 98, yuan(*facts.total));
    draw.label(12, 110, QStringLiteral("销"));
    draw.label(12, 116, QStringLiteral("售方"));
    draw.label(22, 108, QStringLiteral("名    称："));
    draw.value(44, 108, facts.seller);
    draw.label(22, 115, QStringLiteral("纳税人识别号："));
    draw.value(52, 115, QStringLiteral("91440101MA5CXXXX1X"));
    draw.label(12, 133, QStringLiteral("收款人：王五     复核：赵六     开票人：孙七"));
    // Drawn last, because it has to multiply over print that is already there. Centred at (185,
    // 95), it reaches over the places of the tax sum at (200, 89) and of the total at (166, 98).
    if (print.seal)
        draw.seal(185, 95, facts.seller);
    return page;
}

// A roll invoice from a till: 76 mm wide, long, printed in black.
QImage rollInvoicePage(const InvoiceFacts &facts, double pixelsPerMm)
{
    QImage page(QSize(76, 150) * pixelsPerMm, QImage::Format_RGB32);
    page.fill(QColor(246, 246, 242));
    const Print print{QColor(40, 40, 40), QColor(25, 25, 25), {}, false, false};
    Drawer draw(page, pixelsPerMm, print);
    draw.painter.setFont(songFace(4.2 * pixelsPerMm, true));
    draw.painter.setPen(print.form);
    draw.painter.drawText(QRectF(0, 4 * pixelsPerMm, 76 * pixelsPerMm, 8 * pixelsPerMm), Qt::AlignCenter,
                          QStringLiteral("广东") + facts.type);
    draw.label(5, 22, QStringLiteral("发票代码：") + facts.code);
    draw.label(5, 29, QStringLiteral("发票号码：") + facts.number);
    draw.label(5, 36, QStringLiteral("开票日期：") + facts.issueDate);
    draw.label(5, 43, QStringLiteral("销售方名称：") + facts.seller);
    draw.label(5, 50, QStringLiteral("购买方名称：") + facts.buyer);
    draw.line(5, 55, 71, 55);
    draw.label(5, 62, QStringLiteral("项目      单价   数量   金额"));
    // One item is sold once, so its unit price and its sum are both the total.
    draw.label(5, 69, QStringLiteral("餐饮服务  ") + yuan(*facts.total).mid(1) + QStringLiteral("  1  ") + yuan(*facts.total).mid(1));
    draw.line(5, 74, 71, 74);
    draw.label(5, 82, QStringLiteral("合计金额（小写）：") + yuan(*facts.total));
    draw.label(5, 89, QStringLiteral("校验码：12345 67890 12345 67890"));
    return page;
}

// The fully digital e-invoice as a phone shows it: buyer and seller side by side.
QImage digitalInvoicePage(const InvoiceFacts &facts, double pixelsPerMm)
{
    QImage page(QSize(210, 140) * pixelsPerMm, QImage::Format_RGB32);
    page.fill(Qt::white);
    const Print print{QColor(150, 80, 40), QColor(20, 20, 20), {}, false, false};
    Drawer draw(page, pixelsPerMm, print);
    draw.painter.setFont(songFace(5.5 * pixelsPerMm, true));
    draw.painter.setPen(print.form);
    draw.painter.drawText(QRectF(0, 5 * pixelsPerMm, 210 * pixelsPerMm, 9 * pixelsPerMm), Qt::AlignCenter, facts.type);
    draw.label(140, 10, QStringLiteral("发票号码："));
    draw.value(158, 10, facts.number, 3.2);
    draw.label(140, 16, QStringLiteral("开票日期："));
    draw.value(158, 16, facts.issueDate.left(4) + QStringLiteral("年") + facts.issueDate.mid(5, 2) + QStringLiteral("月")
                                + facts.issueDate.right(2) + QStringLiteral("日"), 3.2);
    for (const double y : {22.0, 45.0, 90.0, 100.0})
        draw.line(5, y, 205, y);
    draw.line(105, 22, 105, 45);
    draw.label(12, 32, QStringLiteral("名称："));
    draw.value(24, 32, facts.buyer, 3.2);
    draw.label(112, 32, QStringLiteral("名称："));
    draw.value(124, 32, facts.seller, 3.2);
    draw.label(8, 52, QStringLiteral("项目名称          规格型号  单位  数量   单价      金额     税率/征收率   税额"));
    draw.value(8, 60, QStringLiteral("*餐饮服务*餐费                    次     1"), 3.2);
    draw.value(128, 60, yuan(*facts.amount).mid(1), 3.2);
    draw.value(160, 60, QStringLiteral("6%"), 3.2);
    draw.value(185, 60, yuan(*facts.tax).mid(1), 3.2);
    draw.label(10, 87, QStringLiteral("合         计"));
    draw.value(125, 87, yuan(*facts.amount), 3.2);
    draw.value(182, 87, yuan(*facts.tax), 3.2);
    draw.label(10, 97, QStringLiteral("价税合计（大写）"));
    draw.value(50, 97, capitalAmount(*facts.total), 3.2);
    draw.label(140, 97, QStringLiteral("（小写）"));
    draw.value(155, 97, yuan(*facts.total), 3.2);
    draw.label(8, 110, QStringLiteral("开票人：李四"));
    return page;
}

// The page as a phone photographs it on a table: its corners where the perspective puts
// them (fractions of the photo), lit more at one side, softened and compressed.
QByteArray photographed(const QImage &page, const QSize &photoSize, const QPolygonF &corners, double shadow,
                        double softness, int quality)
{
    QImage photo(photoSize, QImage::Format_RGB32);
    // The table top, which stays visible wherever the warped page does not reach.
    photo.fill(QColor(96, 88, 80));
    {
        // The block ends the painter before photo is replaced by its softened copy; an image must
        // not be reassigned while it is being painted on.
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        QPolygonF placed;
        // Turns fractions into pixels: a corner at (0.08, 0.14) in a 4032 x 3024 photo lies at
        // about (322.6, 423.4).
        for (const QPointF &corner : corners)
            placed << QPointF(corner.x() * photoSize.width(), corner.y() * photoSize.height());
        QTransform warp;
        // As a QRectF the right and bottom edges lie at the full width and height, whereas QRect's
        // own bottomRight is one pixel short.
        const QRectF whole(page.rect());
        QTransform::quadToQuad(QPolygonF({whole.topLeft(), whole.topRight(), whole.bottomRight(), whole.bottomLeft()}),
                               placed, warp);
        painter.setTransform(warp);
        painter.drawImage(0, 0, page);
        // The light belongs to the photo and not to the page, so it is laid over the whole
        // picture, table included, in plain photo pixels.
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        QRadialGradient light(QPointF(photoSize.width() * 0.3, photoSize.height() * 0.25), photoSize.width() * 0.9);
        light.setColorAt(0, Qt::white);
        // The brightness that remains at the rim. A shadow of 0.45 leaves 0.55 of red and green
        // but 0.64 of blue, so the dark side also turns a little colder.
        light.setColorAt(1, QColor::fromRgbF(1 - shadow, 1 - shadow, 1 - shadow * 0.8));
        painter.fillRect(photo.rect(), light);
    }
    // Shrinking and enlarging again loses fine detail as a soft lens does: with softness 1.3, 4032
    // x 3024 goes through about 3102 x 2326. A softness of 1 changes nothing.
    photo = photo.scaled(photoSize / softness, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .scaled(photoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    photo.save(&jpeg, "jpg", quality);
    return jpeg.data();
}

// A quality of -1 leaves the choice to Qt's default for the format.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return buffer.data();
}

// What a hurried photo adds to one taken with care: a shadow across a corner, a crease
// across the page, blur from a moving hand of blur pixels, and harder compression.
QByteArray hurried(const QByteArray &photo, int blur, int quality)
{
    // The photo was compressed once already, so its JPEG losses are kept and the second
    // compression below adds to them. RGB32 gives the four-byte pixels that the blur loop reads as
    // QRgb.
    QImage image = QImage::fromData(photo).convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        const double w = image.width(), h = image.height();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(120, 115, 110));
        // Covers the lower left corner, from 55% down the left edge to 45% along the bottom, and
        // takes its brightness to a little under half.
        painter.drawPolygon(QPolygonF({QPointF(0, h * 0.55), QPointF(w * 0.45, h), QPointF(0, h)}));
        // Screen only lightens: the crease shows as a pale streak through dark print and hardly at
        // all on white paper.
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        painter.setPen(QPen(QColor(90, 90, 90), std::max(2.0, w / 1500)));
        painter.drawLine(QPointF(w * 0.05, h * 0.62), QPointF(w * 0.95, h * 0.48));
    }
    // A horizontal box blur, the hand's motion.
    QImage blurred = image;
    for (int y = 0; y < image.height(); ++y) {
        // Reads from image and writes to blurred, which gets pixels of its own at the first
        // scanLine. Blurring in place would feed averaged pixels back into the sums.
        const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(blurred.scanLine(y));
        int r = 0, g = 0, b = 0;
        for (int x = 0; x < image.width(); ++x) {
            r += qRed(in[x]), g += qGreen(in[x]), b += qBlue(in[x]);
            // Keeps a running sum over the last blur pixels: with blur 5, the pixel at x = 7
            // averages 3 to 7. The cost per pixel is therefore the same for any blur.
            if (x >= blur)
                r -= qRed(in[x - blur]), g -= qGreen(in[x - blur]), b -= qBlue(in[x - blur]);
            // Near the left edge there are fewer pixels to average, three at x = 2, and dividing
            // by the full blur would darken that edge. blur must be at least 1, since this is the
            // divisor.
            const int count = std::min(x + 1, blur);
            out[x] = qRgb(r / count, g / count, b / count);
        }
    }
    return encoded(blurred, "jpg", quality);
}

// The height follows in proportion, so a 4000 x 3000 photo becomes 800 x 600 at width 800.
QByteArray downscaled(const QByteArray &photo, int width, int quality)
{
    return encoded(QImage::fromData(photo).scaledToWidth(width, Qt::SmoothTransformation), "jpg", quality);
}

// A scan: grey, the paper's texture, 300 dpi.
QByteArray scanned(const QImage &page)
{
    QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    // A fixed start makes the grain the same in each run; the unsigned arithmetic below wraps
    // around, as it is meant to.
    quint32 noise = 12345;
    for (int y = 0; y < grey.height(); ++y) {
        uchar *line = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so a pixel moves by -8 to 7; the low bits of such a
            // generator repeat too soon to use. Clamping matters on bright paper, where 250 + 7
            // would otherwise wrap to 1 and leave black specks.
            line[x] = uchar(std::clamp(int(line[x]) + int(noise >> 28) - 8, 0, 255));
        }
    }
    return encoded(grey, "png");
}

// Corners clockwise from the top left, as photographed expects them, in fractions of the photo.
QPolygonF quad(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    return QPolygonF({QPointF(x1, y1), QPointF(x2, y2), QPointF(x3, y3), QPointF(x4, y4)});
}

InvoiceFacts factsOf(const QString &type, const QString &code, const QString &number, const QString &date,
                     const QString &buyer, const QString &seller, qint64 amount, qint64 tax)
{
    InvoiceFacts facts;
    facts.type = type;
    facts.code = code;
    facts.number = number;
    facts.issueDate = date;
    facts.buyer = buyer;
    facts.seller = seller;
    facts.amount = amount;
    facts.tax = tax;
    // The total is worked out and not passed in, so the three sums agree on the invoice.
    facts.total = amount + tax;
    return facts;
}

// A PDF of a page's picture with a text layer whose glyphs decode to letters that make no
// words, as some converters write them: the text says nothing, the picture everything.
QByteArray pdfWithGarbledTextLayer(const QImage &page, double pixelsPerMm)
{
    // Turns pixels back into millimetres, so the PDF page has the size at which the invoice was
    // laid out. Portrait keeps the sides as given, even for a page wider than high.
    const QPageSize size(QSizeF(page.size()) / pixelsPerMm, QPageSize::Millimeter);
    return drawPdf(size, QPageLayout::Portrait, [&page, pixelsPerMm](QPainter &painter, const QRectF &sheet) {
        const double dotsPerMm = sheet.width() / (page.width() / pixelsPerMm);
        painter.drawImage(sheet, page);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(int(3 * dotsPerMm));
        painter.setFont(font);
        // The text is invisible to a reader but stays in the PDF as text. This relies on the
        // page's top left pixel being bare paper.
        painter.setPen(page.pixelColor(0, 0)); // the paper's colour
        painter.drawText(QPointF(5 * dotsPerMm, sheet.height() - 3 * dotsPerMm),
                         QStringLiteral("ŊĦß Ŧŀĸ hX4ÿ%k ;Z!q ÆØ¤ Ţŉ Qw3ĳ ŒŘƒ Ĳǅ ŉŧ"));
    });
}

// A fully digital invoice as converters from OFD write it: every character a text object
// of its own at the pitch the OFD gives, far wider than the glyphs, digits at the same
// pitch as Chinese characters.
void drawLetterSpaced(QPainter &painter, const InvoiceFacts &facts)
{
    // Tied to the 300 dots per inch at which drawPdf draws; if that changed, the places and the
    // font size here would be wrong.
    constexpr double dotsPerMm = 300 / 25.4;
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(int(3.5 * dotsPerMm));
    painter.setFont(font);
    // A label at the pitch of its characters, its value after it at the value's own.
    const auto spaced = [&painter](double x, double y, const QString &label, const QString &value, double labelPitch,
                                   double valuePitch) {
        // Draws the characters one by one and moves x itself, so the font's own widths play no
        // part. The label 发票号码： from 80 mm takes five steps of 5.6 mm, so the number starts at 108
        // mm, and its twentieth digit stands at 193.5 mm, within the 210 mm page. Steps are UTF-16
        // units, so a character outside the basic plane would be split.
        const QString text = label + value;
        for (qsizetype index = 0; index < text.size(); ++index) {
            painter.drawText(QPointF(x * dotsPerMm, y * dotsPerMm), text.mid(index, 1));
            x += index < label.size() ? labelPitch : valuePitch;
        }
    };
    // Without grouping commas, so that no separator takes up a whole step between digits. The
    // value must be set.
    const auto figure = [](const std::optional<qint64> &fen) { return formatAmount(*fen).remove(QLatin1Char(',')); };
    painter.drawText(QPointF(12 * dotsPerMm, 22 * dotsPerMm), facts.type);
    spaced(80, 10, QStringLiteral("发票号码："), facts.number, 5.6, 4.5);
    spaced(80, 16, QStringLiteral("开票日期："),
           QDate::fromString(facts.issueDate, Qt::ISODate).toString(QStringLiteral("yyyy年MM月dd日")), 5.6, 7);
    // Gaps of more than a character's height: "名   称   ：   北   京 …".
    spaced(12, 40, QStringLiteral("名称："), facts.buyer, 8, 8);
    spaced(12, 100, QStringLiteral("名称："), facts.seller, 8, 8);
    spaced(12, 70, QStringLiteral("合计"), QString(), 5.6, 5.6);
    // With an empty label the value's pitch applies from the first character, so the figure starts
    // exactly at x.
    spaced(110, 70, QString(), figure(facts.amount), 5, 5);
    spaced(160, 70, QString(), figure(facts.tax), 5, 5);
    spaced(12, 80, QStringLiteral("价税合计（大写）"), capitalAmount(*facts.total), 5.6, 5.6);
    spaced(130, 80, QStringLiteral("（小写）"), figure(facts.total), 5.6, 5);
}

QByteArray letterSpacedPdf(const InvoiceFacts &facts)
{
    return drawPdf(QPageSize(QSizeF(210, 140), QPageSize::Millimeter), QPageLayout::Portrait,
                   [&facts](QPainter &painter, const QRectF &) { drawLetterSpaced(painter, facts); });
}

struct PhotoFacts
{
    // photoFacts fills these, and the public functions unpack them, by position. The four have one
    // type, so a change of order would compile and give pictures the wrong facts.
    InvoiceFacts special, ordinary, digital, roll;
};

PhotoFacts photoFacts(int variant)
{
    // Two digits at least, so 3 gives 03. Variants from 0 to 99 keep the invoice numbers at their
    // usual length; 100 would add a digit.
    const QString numberTail = QStringLiteral("%1").arg(variant, 2, 10, QLatin1Char('0'));
    const qint64 amount = 100000 + variant * 1700;
    // The amount is a multiple of 100 fen, so 6% comes out exact and agrees with the rate printed:
    // variant 1 has 101700, 6102 of tax and 107802 in total.
    const qint64 tax = amount * 6 / 100;
    const InvoiceFacts special = factsOf(QStringLiteral("增值税专用发票"), QStringLiteral("4400191130"),
                                         QStringLiteral("012345") + numberTail, QStringLiteral("2025-03-08"),
                                         QStringLiteral("深圳市甲乙科技有限公司"), QStringLiteral("广州丙丁服务有限公司"), amount, tax);
    InvoiceFacts ordinary = special;
    ordinary.type = QStringLiteral("增值税普通发票");
    ordinary.number = QStringLiteral("076543") + numberTail;
    ordinary.code = QStringLiteral("044001900111");
    InvoiceFacts digital = factsOf(QStringLiteral("电子发票（普通发票）"), QString(), QStringLiteral("254420000001234567") + numberTail,
                                   QStringLiteral("2025-11-20"), QStringLiteral("北京戊己有限公司"),
                                   QStringLiteral("上海庚辛餐饮有限公司"), 10000 + variant * 300, 600 + variant * 18);
    InvoiceFacts roll = factsOf(QStringLiteral("增值税普通发票（卷票）"), QStringLiteral("044001900211"),
                                QStringLiteral("123456") + numberTail, QStringLiteral("2025-06-18"),
                                QStringLiteral("深圳市甲乙科技有限公司"), QStringLiteral("广州壬癸餐饮有限公司"), 0, 0);
    // The roll invoice does not print these two, so they are emptied: left at 0, they would claim
    // that the picture shows an amount and a tax of zero.
    roll.amount.reset();
    roll.tax.reset();
    roll.total = 8800 + variant * 100;
    return {special, ordinary, digital, roll};
}

// Here the values stand to the right of their places and low; in dotMatrixBlue they stand to the
// right and high, and are broken into dots.
const Print machineBlack{QColor(165, 95, 60), QColor(20, 20, 30), {1.5, 1.2}, false, true};
const Print dotMatrixBlue{QColor(200, 75, 60), QColor(30, 55, 160), {2.0, -0.8}, true, true};
const Print laserOnWhite{QColor(60, 60, 60), QColor(10, 10, 10), {}, false, true};

} // namespace

QList<InvoicePhoto> invoicePhotos(int variant)
{
    const auto [special, ordinary, digital, roll] = photoFacts(variant);
    // Gives -0.01, 0 or 0.01 for variants 0, 1 and 2 and then repeats. On a photo 4032 pixels wide
    // 0.01 is about 40 pixels, enough to change the perspective and keep the page in view.
    const double tilt = (variant % 3 - 1) * 0.01;
    return {
        {QStringLiteral("paper-special-photo.jpg"),
         photographed(vatInvoicePage(special, machineBlack, 12), QSize(4032, 3024),
                      quad(0.08 + tilt, 0.14, 0.93, 0.10 + tilt, 0.95, 0.86, 0.05, 0.90 - tilt), 0.45, 1.3, 80),
         special},
        {QStringLiteral("paper-ordinary-dotmatrix-photo.jpg"),
         photographed(vatInvoicePage(ordinary, dotMatrixBlue, 12), QSize(4032, 3024),
                      quad(0.06, 0.12 - tilt, 0.94, 0.16, 0.92 + tilt, 0.90, 0.09, 0.87), 0.35, 1.5, 75),
         ordinary},
        {QStringLiteral("printed-special-scan.png"), scanned(vatInvoicePage(special, laserOnWhite, 300 / 25.4)), special},
        {QStringLiteral("digital-invoice-screenshot.png"), encoded(digitalInvoicePage(digital, 1080 / 210.0), "png"), digital},
        {QStringLiteral("digital-invoice-printed-photo.jpg"),
         photographed(digitalInvoicePage(digital, 12), QSize(4000, 3000),
                      quad(0.10, 0.08, 0.90 + tilt, 0.12, 0.93, 0.88 - tilt, 0.07, 0.92), 0.5, 1.6, 70),
         digital},
        {QStringLiteral("roll-invoice-photo.jpg"),
         photographed(rollInvoicePage(roll, 16), QSize(2268, 4032),
                      quad(0.22, 0.06, 0.80, 0.08 + tilt, 0.78, 0.95, 0.20 - tilt, 0.93), 0.4, 1.4, 75),
         roll},
        {QStringLiteral("digital-invoice-garbled-text-layer.pdf"),
         pdfWithGarbledTextLayer(digitalInvoicePage(digital, 200 / 25.4), 200 / 25.4), digital},
        {QStringLiteral("digital-invoice-letter-spaced.pdf"), letterSpacedPdf(digital), digital},
    };
}

QList<InvoicePhoto> hardInvoicePhotos(int variant)
{
    const auto [special, ordinary, digital, roll] = photoFacts(variant);
    // Shifts some corners by 4% of the photo, to one side for odd variants and to the other for
    // even ones: the first photo's top left corner lies at 0.16 for variant 0 and at 0.24 for
    // variant 1. The photos that go on to hurried are first saved at quality 90, so most of the
    // compression loss comes from its own 60.
    const double lean = (variant % 2 ? 1 : -1) * 0.04;
    return {
        {QStringLiteral("hard-special-photo-steep.jpg"),
         hurried(photographed(vatInvoicePage(special, machineBlack, 12), QSize(4032, 3024),
                              quad(0.20 + lean, 0.10, 0.80 + lean, 0.16, 0.97, 0.90, 0.03, 0.84), 0.55, 1.8, 90),
                 5, 60),
         special},
        {QStringLiteral("hard-dotmatrix-photo-turned.jpg"),
         hurried(photographed(vatInvoicePage(ordinary, dotMatrixBlue, 12), QSize(4032, 3024),
                              quad(0.14, 0.04 + lean, 0.97, 0.22, 0.86, 0.97, 0.03, 0.78 - lean), 0.5, 1.7, 90),
                 4, 60),
         ordinary},
        {QStringLiteral("hard-screenshot-1000.png"), encoded(digitalInvoicePage(digital, 1000 / 210.0), "png"), digital},
        {QStringLiteral("hard-photo-downscaled-800.jpg"),
         downscaled(photographed(digitalInvoicePage(digital, 12), QSize(4000, 3000),
                                 quad(0.10, 0.08, 0.90, 0.12 + lean, 0.93, 0.88, 0.07, 0.92), 0.5, 1.6, 80),
                    800, 70),
         digital},
        {QStringLiteral("hard-roll-photo.jpg"),
         hurried(photographed(rollInvoicePage(roll, 16), QSize(2268, 4032),
                              quad(0.25, 0.05, 0.78, 0.10 + lean, 0.82, 0.96, 0.16, 0.90), 0.55, 1.6, 90),
                 4, 60),
         roll},
    };
}

} // namespace Fixtures
