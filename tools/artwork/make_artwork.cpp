// Draws the program's pictures into resources/: run through make-artwork.sh, which
// builds it. The files it writes are committed; the build does not run it.

#include "ui/mainwindow.h"

#include <qrencode.h>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

const QColor accent(QStringLiteral("#1976d2"));
const QColor light(QStringLiteral("#e3f0fb"));
const QColor grey(QStringLiteral("#bdbdbd"));

QImage transparentCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without this fill the parts no later drawing
    // covers would show noise.
    image.fill(Qt::transparent);
    return image;
}

// Takes its measures as shares of the box, so one drawing serves the logo at 112 pixels and the
// icons from 16 to 256. It leaves the painter without a pen and with a white brush; a caller that
// draws on must set its own.
void drawMark(QPainter &painter, const QRectF &box)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(box, box.width() * 0.18, box.width() * 0.18);
    // Two invoices, one above the other, and the cut line between them.
    const qreal margin = box.width() * 0.2;
    // For a box 100 wide and high the margin is 20, inset by 16 at top and bottom, so the sheet is
    // 60 by 68. The gap is then 8.16 and each half 29.92 high.
    const QRectF sheet = box.adjusted(margin, margin * 0.8, -margin, -margin * 0.8);
    painter.setBrush(Qt::white);
    const qreal gap = sheet.height() * 0.12;
    const qreal half = (sheet.height() - gap) / 2;
    painter.drawRect(QRectF(sheet.left(), sheet.top(), sheet.width(), half));
    // Measured up from the bottom so that the lower half ends flush with the sheet;
    // QRectF::bottom() is the true edge, not one less as with QRect.
    painter.drawRect(QRectF(sheet.left(), sheet.bottom() - half, sheet.width(), half));
}

QImage logo()
{
    QImage image = transparentCanvas(566, 136);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawMark(painter, QRectF(8, 12, 112, 112));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(78);
    font.setBold(true);
    painter.setFont(font);
    // Text is drawn with the pen, which drawMark() switched off; without this line no wording
    // would appear.
    painter.setPen(accent);
    painter.drawText(QRectF(140, 0, 420, 136), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tavrel"));
    return image;
}

QImage uploadIcon()
{
    QImage image = transparentCanvas(124, 145);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(accent, 5, Qt::DashLine));
    painter.setBrush(light);
    painter.drawRoundedRect(QRectF(6, 6, 112, 133), 12, 12);
    painter.setPen(QPen(accent, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(62, 105), QPointF(62, 42));
    // The head's tip lies two pixels above the shaft's end, and the round caps hide the joint. A
    // polyline is not filled, so the light brush still set does not close the head into a
    // triangle.
    painter.drawPolyline(QPolygonF({QPointF(38, 64), QPointF(62, 40), QPointF(86, 64)}));
    return image;
}

QImage emptyIllustration()
{
    QImage image = transparentCanvas(548, 432);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    // Drawn first, because the sheet reaches down to 350 and has to cover the upper part of this
    // ellipse, which begins at 330.
    painter.drawEllipse(QRectF(74, 330, 400, 70));
    // An empty sheet: two blank halves and the dashed cut line.
    painter.setBrush(Qt::white);
    painter.setPen(QPen(grey, 6));
    painter.drawRoundedRect(QRectF(164, 30, 220, 320), 14, 14);
    painter.setPen(QPen(grey, 4, Qt::DashLine));
    painter.drawLine(QPointF(176, 190), QPointF(372, 190));
    painter.setPen(QPen(accent, 8, Qt::SolidLine, Qt::RoundCap));
    // The cut line at 190 halves the sheet, which runs from 30 to 350. Row 0 draws at 70 and 100,
    // row 1 at 230 and 260, so the first stroke is 40 below the top of its half both times.
    for (int row = 0; row < 2; ++row) {
        const qreal top = 70 + row * 160;
        painter.drawLine(QPointF(200, top), QPointF(300, top));
        painter.drawLine(QPointF(200, top + 30), QPointF(340, top + 30));
    }
    return image;
}

QImage downloadPicture()
{
    QImage image = transparentCanvas(400, 82);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(QRectF(0, 0, 400, 82), 16, 16);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(36);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("下载PDF"));
    return image;
}

QImage iconImage(int side = 64)
{
    QImage image = transparentCanvas(side, side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawMark(painter, QRectF(0, 0, side, side));
    return image;
}

QImage qrCode(const char *text)
{
    // Version 0 lets the library choose the smallest code that holds the text, and the final 1
    // keeps upper and lower case apart.
    QRcode *code = QRcode_encodeString(text, 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    // The null image returned here is refused by QImageWriter, so a text that cannot be encoded
    // ends as a failed save().
    if (!code)
        return {};
    const int quietZone = 4;
    const int modules = code->width + 2 * quietZone;
    QImage image(430, 430, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Whole pixels per module keep every module the same size for scanners.
    const int module = 430 / modules;
    // The division's remainder is shared between both sides. A code 29 modules wide makes 37 with
    // its quiet zone, so a module is 11 pixels, 23 are left over, and the origin is 11 + 44 = 55.
    // The last module then ends at 374, leaving 56 on the right.
    const int origin = (430 - module * modules) / 2 + quietZone * module;
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit says whether a module is black; the library uses the other bits
            // to mark the module's role.
            if (code->data[y * code->width + x] & 1)
                painter.fillRect(origin + x * module, origin + y * module, module, module, Qt::black);
        }
    }
    // The library allocated the code, so it is released here, once its modules have been drawn.
    QRcode_free(code);
    return image;
}

// The format argument decides the encoding, whatever the path's suffix. On failure the reason goes
// to stderr and the caller gets false.
bool save(const QImage &image, const QString &path, const char *format)
{
    QImageWriter writer(path, format);
    if (writer.write(image))
        return true;
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
}

// Reduces a picture to at most 256 colours, taking the nearest colour instead of dithering, so
// that flat areas stay flat.
QImage palette(const QImage &image)
{
    return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the first picture is drawn, since fonts need it.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork RESOURCES_DIR\n");
        return 2;
    }
    const QDir resources(QString::fromLocal8Bit(argv[1]));
    // This folder and linux/ must already exist: saving does not create folders, and only the icon
    // sizes' folders are made below.
    const QString images = resources.filePath(QStringLiteral("images/"));
    const QImage icon = iconImage();
    // The chain stops at the first file that fails, and the ones after it are not attempted. The
    // icon sizes below are tried regardless.
    const bool written = save(palette(logo()), images + "logo.png", "png")
                         && save(palette(uploadIcon()), images + "upload.png", "png")
                         // Named .jpg, stored as PNG: readers go by the content.
                         && save(qrCode(feedbackUrl), images + "qrcode.jpg", "png")
                         && save(palette(emptyIllustration()), images + "1.png", "png")
                         && save(downloadPicture(), images + "download.png", "png")
                         && save(icon, images + "logo.ico", "ico")
                         && save(icon, resources.filePath(QStringLiteral("linux/tavrel.png")), "png");
    // The desktop's icon theme, at the sizes menus and file managers ask for.
    bool iconsWritten = true;
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        // One arg() call replaces both places, so 48 gives linux/icons/48x48.
        const QString folder = QStringLiteral("linux/icons/%1x%1").arg(side);
        resources.mkpath(folder);
        // save() stands before the && so that one failed size does not keep the remaining sizes
        // from being written.
        iconsWritten = save(iconImage(side), resources.filePath(folder + QStringLiteral("/tavrel.png")), "png") && iconsWritten;
    }
    return written && iconsWritten ? 0 : 1;
}
