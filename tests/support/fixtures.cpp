/*
 * Makes the suite's sample documents in memory, as bytes that write() can put on disk. Ordinary
 * invoices are painted with QPainter through drawPdf, while pages with unusual or damaged
 * structure are spelled out object by object with RawPdf. The number given to an invoice sets its
 * printed numbers and amounts and seeds its random grain, so the same number brings back the same
 * picture. withAttachment works on finished PDF bytes and appends to them, so it comes after the
 * drawing. Failures of the file helpers end the program through qFatal instead of reaching the
 * caller.
 */
#include "tests/support/fixtures.h"

#include "invoicefacts/capitalamount.h"
#include "tests/support/rawpdf.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <functional>

// Gives draw the whole page in device units: at 300 dpi a 240 mm page is about 2835 units wide,
// some 11.8 to the millimetre. The margins are zero, so the rectangle starts at the paper's
// corner. draw is called before this returns, so it may capture the caller's locals by reference.
QByteArray Fixtures::drawPdf(const QPageSize &pageSize, QPageLayout::Orientation orientation,
                             const std::function<void(QPainter &, const QRectF &)> &draw)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(pageSize, orientation, QMarginsF()));
    QPainter painter(&writer);
    draw(painter, QRectF(QPointF(), QSizeF(writer.width(), writer.height())));
    // Ending the painter writes the PDF's closing parts, the cross-reference table and trailer
    // among them; bytes taken earlier would be an incomplete file.
    painter.end();
    return buffer.data();
}

namespace {

using Fixtures::drawPdf;

// Everything is measured in 240ths of the page's width and the height is not consulted, so the
// same drawing fits any paper by scaling. On a narrower portrait sheet it shrinks and leaves the
// lower part blank.
void drawInvoice(QPainter &painter, const QRectF &page, int number)
{
    const QColor ink(QStringLiteral("#8b4513"));
    // A true millimetre only on paper 240 mm wide: on upright A4 it is 210 / 240 = 0.875 mm, on
    // landscape A4 about 1.24 mm.
    const qreal unit = page.width() / 240.0; // one millimetre
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // Sized in device units rather than points, so the text scales with the table.
    font.setPixelSize(int(7 * unit));
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(0, 6 * unit, page.width(), 10 * unit), Qt::AlignCenter,
                     QStringLiteral("电子发票（普通发票）"));
    font.setPixelSize(int(3 * unit));
    painter.setFont(font);
    // Padding to four digits keeps the printed number's length the same up to 9999: 7 is printed
    // as 0007.
    painter.drawText(QRectF(170 * unit, 8 * unit, 60 * unit, 5 * unit), Qt::AlignLeft,
                     QStringLiteral("发票号码：2444000000000000%1").arg(number, 4, 10, QLatin1Char('0')));
    painter.drawText(QRectF(170 * unit, 13 * unit, 60 * unit, 5 * unit), Qt::AlignLeft,
                     QStringLiteral("开票日期：2026年12月13日"));

    const QRectF table(10 * unit, 22 * unit, 220 * unit, 100 * unit);
    painter.setPen(QPen(ink, 0.3 * unit));
    painter.drawRect(table);
    // Four rules cut the 100-unit table into five rows of 20, one for each string of invoiceLines;
    // a sixth string would land below the frame.
    for (int row = 1; row < 5; ++row)
        painter.drawLine(QPointF(table.left(), table.top() + row * 20 * unit),
                         QPointF(table.right(), table.top() + row * 20 * unit));
    painter.drawLine(QPointF(table.center().x(), table.top()), QPointF(table.center().x(), table.top() + 20 * unit));

    const QStringList lines = Fixtures::invoiceLines(number);
    painter.setPen(Qt::black);
    for (qsizetype row = 0; row < lines.size(); ++row)
        painter.drawText(QRectF(table.left() + 3 * unit, table.top() + row * 20 * unit + 6 * unit, 214 * unit, 8 * unit),
                         Qt::AlignLeft | Qt::AlignVCenter, lines.at(row));

    // The stamp comes last, over the right end of the two lowest rows; without a brush its ellipse
    // hides nothing beneath it.
    painter.setPen(QPen(Qt::red, 0.8 * unit));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(185 * unit, 95 * unit, 38 * unit, 26 * unit));
    painter.drawText(QRectF(185 * unit, 95 * unit, 38 * unit, 26 * unit), Qt::AlignCenter,
                     QStringLiteral("发票专用章"));
}

// The catalog names the page tree as object 2, so reserve() has to come straight after the catalog
// is added. The tree is filled in last because its Kids entry needs the page's number, while the
// page in turn names the tree as its parent.
QByteArray onePage(const QByteArray &mediaBox, const QByteArray &content, const QByteArray &resources = "<< >>")
{
    RawPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int pages = pdf.reserve();
    const int contents = pdf.addStream({}, content);
    const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents " + ref(contents)
                             + " /Resources " + resources + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    return pdf.bytes();
}

// A firm's logo as a picture: a shaded rounded square with a disc, on transparency.
QImage logoPicture()
{
    QImage logo(480, 480, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the corners outside the rounded square would show
    // garbage without this fill.
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 480, 480);
    shade.setColorAt(0, QColor(0x00, 0x5a, 0x9c));
    shade.setColorAt(1, QColor(0x00, 0x2f, 0x5f));
    painter.setBrush(shade);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 480, 480), 80, 80);
    painter.setBrush(QColor(0xf5, 0xa6, 0x23));
    painter.drawEllipse(QRectF(160, 160, 160, 160));
    return logo;
}

} // namespace

namespace Fixtures {

// The text drawInvoice prints, one string to a table row. With number 7 the price is 107.00, the
// tax at 6% is 6.42 and the total 113.42. capitalAmount gets that total as whole hundredths, 107 *
// 106 = 11342, which keeps the amount in words free of rounding.
QStringList invoiceLines(int number)
{
    return {
        QStringLiteral("购买方信息  名称：某某科技有限公司  统一社会信用代码：91440300MA5XXXXX%1").arg(number),
        QStringLiteral("项目名称  *信息技术服务*软件服务费   规格型号   单位 次   数量 1   单价 %1.00").arg(100 + number),
        QStringLiteral("金额 ¥%1.00      税率 6%      税额 ¥%2").arg(100 + number).arg((100 + number) * 0.06, 0, 'f', 2),
        QStringLiteral("价税合计（大写）%1      （小写）¥%2").arg(capitalAmount((100 + number) * 106)).arg((100 + number) * 1.06, 0, 'f', 2),
        QStringLiteral("备注：销售方 某某信息服务有限公司  开票人：张三"),
    };
}

// The paper drawInvoice is measured for: its table ends 122 mm down, leaving 18 mm of the 140
// below it.
QByteArray invoice(int number)
{
    return drawPdf(QPageSize(QSizeF(240, 140), QPageSize::Millimeter), QPageLayout::Portrait,
                   [number](QPainter &painter, const QRectF &page) { drawInvoice(painter, page, number); });
}

// The drawing fills only about the top 107 mm (122 * 0.875) of the 297 mm sheet, and the rest
// stays white.
QByteArray a4Invoice(int number)
{
    return drawPdf(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                   [number](QPainter &painter, const QRectF &page) { drawInvoice(painter, page, number); });
}

QByteArray a4ForeignInvoice(int number)
{
    return drawPdf(QPageSize(QPageSize::A4), QPageLayout::Portrait, [number](QPainter &painter, const QRectF &page) {
        const qreal unit = page.width() / 210.0; // one millimetre
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(int(9 * unit));
        painter.setFont(font);
        painter.drawText(QPointF(20 * unit, 30 * unit), QStringLiteral("INVOICE"));
        font.setPixelSize(int(3.5 * unit));
        painter.setFont(font);
        const QStringList heading{
            QStringLiteral("Invoice no. INV-2026-%1").arg(number, 4, 10, QLatin1Char('0')),
            QStringLiteral("Date: 14.12.2026      Due: 13.01.2027"),
            QStringLiteral("Billed to: Example Trading GmbH, Hauptstrasse 1, 10115 Berlin"),
            QStringLiteral("VAT ID: DE123456789"),
        };
        for (qsizetype line = 0; line < heading.size(); ++line)
            painter.drawText(QPointF(20 * unit, (45 + line * 7) * unit), heading.at(line));
        painter.setPen(QPen(Qt::darkGray, 0.3 * unit));
        // Thirteen rules, from 80 to 200 mm, enclose the twelve items, whose baselines lie 7 mm
        // below the rule above them.
        for (int row = 0; row <= 12; ++row)
            painter.drawLine(QPointF(20 * unit, (80 + row * 10) * unit), QPointF(190 * unit, (80 + row * 10) * unit));
        painter.setPen(Qt::black);
        // Hours are number % 7 + row, at 90 an hour: number 3 starts with 3 h and EUR 270.00, then
        // 4 h and EUR 360.00. A multiple of 7 starts with 0 h.
        for (int row = 0; row < 12; ++row)
            painter.drawText(QPointF(22 * unit, (87 + row * 10) * unit),
                             QStringLiteral("Consulting services, item %1      %2 h      EUR %3.00")
                                     .arg(row + 1).arg(number % 7 + row).arg(90 * (number % 7 + row)));
        painter.drawText(QPointF(120 * unit, 215 * unit), QStringLiteral("Total due: EUR %1.00").arg(1000 + number));
    });
}

namespace {

// What a real business's invoice adds to the dense page: a photograph as its letterhead,
// shaded table rows and a scanned signature.
struct BusinessExtras
{
    // The defaults mean a plain page: no shading, and null images that drawBusinessInvoice skips.
    bool shadedRows = false;
    QImage photograph;
    QImage signature;
};

// Painted from back to front: photographs, then fills, then rules and text. Moving a fill or a
// photograph later would cover what is printed there. Positions are in millimetres of A4, 210 by
// 297.
void drawBusinessInvoice(QPainter &painter, const QRectF &page, int number, const BusinessExtras &extras)
{
    const qreal mm = page.width() / 210.0;
    // Takes sizes in millimetres and sets the painter's font at once, so each call holds for the
    // text up to the next one. The floor of 1 is there because Qt refuses a pixel size of zero or
    // less.
    const auto face = [&painter, mm](const char *family, qreal size, bool bold = false) {
        QFont font(QString::fromLatin1(family));
        font.setPixelSize(qMax(1, int(size * mm)));
        font.setBold(bold);
        painter.setFont(font);
    };
    // A letterhead's photograph across the top of the page and again along its foot, under
    // what is printed there.
    if (!extras.photograph.isNull()) {
        painter.drawImage(QRectF(0, 0, page.width(), 46 * mm), extras.photograph);
        painter.drawImage(QRectF(0, 247 * mm, page.width(), 50 * mm), extras.photograph);
    }
    // The logo: a picture with transparency, as firms' logos are, and the firm's name.
    painter.drawImage(QRectF(15 * mm, 12 * mm, 18 * mm, 18 * mm), logoPicture());
    painter.setPen(Qt::black);
    face("Liberation Serif", 8, true);
    painter.drawText(QPointF(37 * mm, 25 * mm), QStringLiteral("Northwind Systems AG"));
    face("DejaVu Sans", 2.6);
    const QStringList sender = {QStringLiteral("Industriestrasse 12 · 8005 Zürich · Switzerland"),
                                QStringLiteral("+41 44 000 00 00 · billing@northwind.example · CHE-123.456.789 MWST")};
    for (qsizetype line = 0; line < sender.size(); ++line)
        painter.drawText(QPointF(37 * mm, (30 + 4 * line) * mm), sender.at(line));
    face("Liberation Sans", 3.2);
    const QStringList addresses = {QStringLiteral("Example Trading GmbH"), QStringLiteral("Purchasing, Ms. A. Muster"),
                                   QStringLiteral("Hauptstrasse 1"), QStringLiteral("10115 Berlin, Germany")};
    for (qsizetype line = 0; line < addresses.size(); ++line)
        painter.drawText(QPointF(15 * mm, (48 + 5 * line) * mm), addresses.at(line));
    face("Liberation Mono", 3);
    const QStringList references = {QStringLiteral("Invoice      INV-2026-%1").arg(number, 5, 10, QLatin1Char('0')),
                                    QStringLiteral("Date         14.12.2026"), QStringLiteral("Due          13.01.2027"),
                                    QStringLiteral("Order        PO-88%1").arg(number, 4, 10, QLatin1Char('0')),
                                    QStringLiteral("Customer     C-20931")};
    for (qsizetype line = 0; line < references.size(); ++line)
        painter.drawText(QPointF(125 * mm, (48 + 5 * line) * mm), references.at(line));
    // The items: a shaded heading and thirty ruled rows.
    const qreal top = 80 * mm, row = 4.6 * mm;
    // The heading and thirty items at 4.6 mm take 142.6 mm and end 222.6 mm down the page, just
    // above the signature at 226 mm and the total at 241 mm. More or taller rows would run into
    // them.
    painter.fillRect(QRectF(15 * mm, top, 180 * mm, row), QColor(0xe8, 0xee, 0xf4));
    // Seven edges bound six columns: the last, 195, is only the table's right side and starts no
    // cell.
    const QList<qreal> columns = {15, 27, 110, 128, 150, 172, 195};
    face("Liberation Sans", 2.8, true);
    const QStringList heading = {QStringLiteral("Pos."), QStringLiteral("Description"), QStringLiteral("Qty"),
                                 QStringLiteral("Unit"), QStringLiteral("Price"), QStringLiteral("Amount")};
    for (qsizetype column = 0; column < heading.size(); ++column)
        painter.drawText(QPointF((columns.at(column) + 1.5) * mm, top + 3.4 * mm), heading.at(column));
    face("Liberation Sans", 2.8);
    // Row 0 is the heading, so the even lines are the items with even numbers.
    if (extras.shadedRows) {
        for (int line = 2; line <= 30; line += 2)
            painter.fillRect(QRectF(15 * mm, top + line * row, 180 * mm, row), QColor(0xf3, 0xf5, 0xf8));
    }
    painter.setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 0.2 * mm));
    for (int line = 0; line <= 31; ++line)
        painter.drawLine(QPointF(15 * mm, top + line * row), QPointF(195 * mm, top + line * row));
    for (const qreal x : columns)
        painter.drawLine(QPointF(x * mm, top), QPointF(x * mm, top + 31 * row));
    painter.setPen(Qt::black);
    for (int item = 1; item <= 30; ++item) {
        // Quantities run from 1 to 9 and shift with the invoice: for number 7, item 1 has (7 + 1)
        // % 9 + 1 = 9 and item 2 has 1.
        const int quantity = (number + item) % 9 + 1;
        const QStringList cells = {QString::number(item),
                                   QStringLiteral("Licence renewal, module %1, period 01/2027–12/2027").arg(item),
                                   QString::number(quantity), QStringLiteral("pcs"),
                                   QStringLiteral("%1.50").arg(40 + item), QStringLiteral("%1.00").arg(quantity * (40 + item))};
        // The 0.75 puts the baseline three quarters of the way down the item's row.
        for (qsizetype column = 0; column < cells.size(); ++column)
            painter.drawText(QPointF((columns.at(column) + 1.5) * mm, top + (item + 0.75) * row), cells.at(column));
    }
    face("Liberation Serif", 3.4, true);
    painter.drawText(QPointF(140 * mm, top + 35 * row), QStringLiteral("Total EUR %1.00").arg(9000 + number));
    // The small print.
    face("DejaVu Sans", 2.2);
    for (int line = 0; line < 10; ++line)
        painter.drawText(QPointF(15 * mm, (250 + 3.2 * line) * mm),
                         QStringLiteral("Terms %1: payable within 30 days without deduction; title passes on payment; "
                                        "IBAN CH93 0076 2011 6238 5295 7, BIC EXAMPLEXX.")
                                 .arg(line + 1));
    if (!extras.signature.isNull())
        painter.drawImage(QRectF(20 * mm, 226 * mm, 45 * mm, 15 * mm), extras.signature);
}

// A photograph as letterheads carry one: pale light and shade with a camera's fine grain.
// Few long repeats survive the grain, which makes a page's packing slowest: real
// letterheads pack as slowly.
QImage letterheadPhotograph(int width, int seed)
{
    // Always 8 to 3: a width of 600 gives 225 rows.
    QImage photo(width, width * 3 / 8, QImage::Format_RGB32);
    QRandomGenerator noise{quint32(seed)};
    for (int y = 0; y < photo.height(); ++y) {
        // Writing the row as QRgb values relies on Format_RGB32, which stores one 32-bit value to
        // a pixel.
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const double u = double(x) / photo.width(), v = double(y) / photo.height();
            // From -3 to 3, and the same for all three channels, so the grain changes a pixel's
            // brightness and hardly its hue.
            const int grain = int(noise.bounded(7)) - 3;
            const int red = int(200 + 40 * u + 12 * std::sin(9 * v + 4 * u)) + grain;
            const int green = int(210 + 30 * v + 12 * std::cos(7 * u)) + grain;
            const int blue = int(225 + 25 * (1 - u) * v) + grain;
            // With these constants red and green reach 255 at most (200 + 40 + 12 + 3 and 210 + 30
            // + 12 + 3). The clamp matters once they are raised, since qRgb keeps only the low
            // byte and a 256 would turn into 0.
            line[x] = qRgb(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
        }
    }
    return photo;
}

// A signature scanned in blue ink: anti-aliased strokes on white, as scanners give it.
QImage scannedSignature(int seed)
{
    QImage signature(540, 180, QImage::Format_RGB32);
    signature.fill(Qt::white);
    QPainter painter(&signature);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1a, 0x2a, 0x8a), 5, Qt::SolidLine, Qt::RoundCap));
    QRandomGenerator shake{quint32(seed)};
    QPainterPath stroke(QPointF(20, 120));
    // Each curve starts where the last one ended, so the six form one unbroken line. The last ends
    // at 40 + 5 * 80 + 70 = 510, inside the picture's 540. The random shifts stay under 30 pixels
    // and change the shape from seed to seed.
    for (int loop = 0; loop < 6; ++loop) {
        const double x = 40 + loop * 80;
        stroke.cubicTo(QPointF(x, 10 + shake.bounded(30)), QPointF(x + 40, 170 - shake.bounded(30)),
                       QPointF(x + 70, 90 + shake.bounded(20)));
    }
    painter.drawPath(stroke);
    return signature;
}

// The page with its XML data attached, as e-invoicing standards carry it.
QByteArray withItsData(const QByteArray &pdf, int number)
{
    // The amount follows the same 9000 + number as the total drawBusinessInvoice prints, 9007.00
    // for number 7; change both together or page and data disagree.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice><ID>INV-2026-" + QByteArray::number(number)
                           + "</ID><IssueDate>2026-12-14</IssueDate><PayableAmount currencyID=\"EUR\">"
                           + QByteArray::number(9000 + number) + ".00</PayableAmount></Invoice>\n";
    return withAttachment(pdf, "factur-x.xml", xml);
}

} // namespace

// Empty extras: text, rules and the logo, without photographs, shading or signature.
QByteArray denseA4Invoice(int number)
{
    return withItsData(drawPdf(QPageSize(QPageSize::A4), QPageLayout::Portrait, [number](QPainter &painter, const QRectF &page) {
                           drawBusinessInvoice(painter, page, number, {});
                       }),
                       number);
}

// The photograph's width goes round in eights: number 0 gives 600 by 225 pixels, 7 gives 3400 by
// 1275, and 8 is back at 600 with other grain. Eight numbers in a row therefore cover the whole
// range of sizes.
QByteArray realLikeA4Invoice(int number)
{
    // Letterheads from a small picture to a large one: files of about 100 to 800 KB.
    BusinessExtras extras{true, letterheadPhotograph(600 + (number % 8) * 400, number), scannedSignature(number)};
    return withItsData(drawPdf(QPageSize(QPageSize::A4), QPageLayout::Portrait, [number, &extras](QPainter &painter, const QRectF &page) {
                           drawBusinessInvoice(painter, page, number, extras);
                       }),
                       number);
}

// Attaches by an incremental update: the given bytes stay as they are, and the file data, its
// description and a new copy of the catalog are appended with a cross-reference section of their
// own. It reads plain text, so it needs a classic trailer within the last 400 bytes, a catalog of
// generation 0 outside any object stream, and no /Names entry in that catalog.
QByteArray withAttachment(const QByteArray &pdf, const QByteArray &name, const QByteArray &data)
{
    // The trailer's catalog and size, and where its cross-reference table starts.
    static const QRegularExpression root(QStringLiteral("/Root (\\d+) 0 R"));
    // /Size is one more than the highest object number, hence the first free one: with /Size 12
    // the new objects are 12 and 13 and the new size is 14.
    static const QRegularExpression size(QStringLiteral("/Size (\\d+)"));
    // Latin-1 maps each byte to one character, so binary data ahead of the trailer cannot upset
    // the decoding.
    const QString tail = QString::fromLatin1(pdf.right(400));
    const int catalog = root.match(tail).captured(1).toInt();
    const int first = size.match(tail).captured(1).toInt();
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    // The 9 skips the word startxref itself; the line after it holds the old table's offset, which
    // becomes /Prev below.
    const QByteArray previous = pdf.mid(startxref + 9).trimmed().split('\n').first().trimmed();
    // The line break in front keeps a search for object 1 from stopping inside "11 0 obj".
    const QByteArray objectStart = "\n" + QByteArray::number(catalog) + " 0 obj";
    const qsizetype bodyStart = pdf.indexOf(objectStart) + objectStart.size();
    QByteArray body = pdf.mid(bodyStart, pdf.indexOf("endobj", bodyStart) - bodyStart).trimmed();
    // Leaves the dictionary open, so that /Names can be added and the brackets closed again
    // further down.
    body.chop(2); // its closing >>

    QByteArray update = pdf;
    if (!update.endsWith('\n'))
        update += '\n';
    // Each offset is the length of the file just before its object is appended, counted from the
    // first byte as the cross-reference table requires.
    QList<qsizetype> offsets;
    offsets.append(update.size());
    // /Length counts the data alone, not the line break before endstream. The data is stored
    // uncompressed, so no /Filter is named.
    update += QByteArray::number(first) + " 0 obj\n<< /Type /EmbeddedFile /Length " + QByteArray::number(data.size())
              + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    // The name goes into a PDF string in parentheses as it is, so it must hold no backslash or
    // unpaired parenthesis.
    offsets.append(update.size());
    update += QByteArray::number(first + 1) + " 0 obj\n<< /Type /Filespec /F (" + name + ") /UF (" + name + ") /EF << /F "
              + QByteArray::number(first) + " 0 R >> >>\nendobj\n";
    offsets.append(update.size());
    // Reuses the catalog's own number: readers take the newest entry for an object, so this copy
    // replaces the old one and /Root need not change.
    update += QByteArray::number(catalog) + " 0 obj\n" + body + " /Names << /EmbeddedFiles << /Names [(" + name + ") "
              + QByteArray::number(first + 1) + " 0 R] >> >> >>\nendobj\n";
    const qsizetype xref = update.size();
    // An entry must be exactly 20 bytes, as readers find entries by position: ten digits, a space,
    // five digits, a space, n, a space and the line break. Offset 1234 becomes 0000001234.
    const auto entry = [](qsizetype offset) { return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n"; };
    // Two runs of numbers, since the catalog's lies apart from the new ones: for first 12 and
    // catalog 1 the headers are "12 2" and "1 1".
    update += "xref\n" + QByteArray::number(first) + " 2\n" + entry(offsets.at(0)) + entry(offsets.at(1))
              + QByteArray::number(catalog) + " 1\n" + entry(offsets.at(2));
    // /Prev leads to the old table, through which all the unchanged objects are still found.
    update += "trailer\n<< /Size " + QByteArray::number(first + 2) + " /Root " + QByteArray::number(catalog) + " 0 R /Prev "
              + previous + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return update;
}

// At 297 mm wide the drawing grows by 297 / 240, and its table ends about 151 mm down the 210 mm
// page.
QByteArray landscapeInvoice()
{
    return drawPdf(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                   [](QPainter &painter, const QRectF &page) { drawInvoice(painter, page, 7); });
}

QByteArray photographicPage()
{
    return drawPdf(QPageSize(QSizeF(240, 140), QPageSize::Millimeter), QPageLayout::Portrait,
                   [](QPainter &painter, const QRectF &page) {
                       // Smooth gradients with grain, as a scanned or photographed invoice has.
                       QImage photo(1200, 700, QImage::Format_RGB32);
                       // The fixed seed makes the same picture on every run.
                       QRandomGenerator grain(42);
                       for (int y = 0; y < photo.height(); ++y) {
                           auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
                           for (int x = 0; x < photo.width(); ++x) {
                               const int noise = int(grain.bounded(24));
                               // The noise is 0 to 23, so red can come to 120 + 119 + 23 = 262 at
                               // the right edge and needs its bound.
                               line[x] = qRgb(qBound(0, 120 + x / 10 + noise, 255),
                                              qBound(0, 80 + y / 5 + noise, 255),
                                              qBound(0, 200 - x / 12 + noise, 255));
                           }
                       }
                       // 1200 by 700 pixels have the proportions of 240 by 140 mm, so the picture
                       // fills the page undistorted at 5 pixels a millimetre.
                       painter.drawImage(page, photo);
                   });
}

// Imitates a camera's shot of a page: tilted on a grey ground, blurred, then packed as JPEG, whose
// bytes it returns. A softness of 1 leaves the sharpness alone and larger values blur more; it
// must be above zero, being a divisor.
QByteArray photographed(const QImage &page, double degrees, double softness)
{
    // A fifth larger each way, which leaves room for a slight tilt: a page of 1000 by 1400 turned
    // by 8 degrees is about 1185 wide and still fits into 1200.
    QImage photo(page.size() * 1.2, QImage::Format_RGB32);
    photo.fill(QColor(0x8a, 0x8a, 0x86));
    {
        // The inner block ends this painter before photo is replaced below; an image must not be
        // reassigned while it is being painted on.
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Read from the bottom up: the page's centre moves to the origin, the page turns about it,
        // and the centre moves to the middle of the photo. In another order the page would swing
        // out of the frame.
        painter.translate(photo.rect().center());
        painter.rotate(degrees);
        painter.translate(-page.rect().center());
        painter.drawImage(0, 0, page);
    }
    const QSize size = photo.size();
    // Shrinking throws away the fine detail and enlarging cannot bring it back: at softness 2 each
    // pixel left has to stand for four.
    photo = photo.scaled(size / softness, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    photo.save(&jpeg, "jpg", 70);
    return jpeg.data();
}

// The size is in PDF points, 72 to the inch, and the colour in parts from 0 to 1, as rg takes it.
// Pure blue on 200 by 100 gives "0 0 1 rg 0 0 200 100 re f".
QByteArray colourPage(const QSizeF &points, const QColor &colour)
{
    const QByteArray width = QByteArray::number(points.width());
    const QByteArray height = QByteArray::number(points.height());
    const QByteArray fill = QByteArray::number(colour.redF()) + ' ' + QByteArray::number(colour.greenF()) + ' '
                            + QByteArray::number(colour.blueF()) + " rg 0 0 " + width + ' ' + height + " re f";
    return onePage("0 0 " + width + ' ' + height, fill);
}

QByteArray brokenFirstPage()
{
    RawPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int pages = pdf.reserve();
    // A string where the page tree expects a page dictionary: the file opens and counts two pages,
    // but only the second can be drawn.
    const int broken = pdf.add("(not a page)");
    const int contents = pdf.addStream({}, "0 0 1 rg 0 0 200 100 re f");
    const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + ref(contents) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(broken) + ' ' + ref(page) + "] /Count 2 >>");
    return pdf.bytes();
}

QByteArray noPages()
{
    RawPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    // With no kids there is no number to wait for, so the tree is written at once instead of being
    // reserved.
    pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
    return pdf.bytes();
}

QByteArray passwordProtected()
{
    // The standard security handler checks /U against the key made from the password
    // given; with these values no empty password opens the file.
    RawPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int pages = pdf.reserve();
    const int contents = pdf.addStream({}, "0 0 1 rg 0 0 200 100 re f");
    const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + ref(contents) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    // 64 hex digits each, the 32 bytes that /O and /U have in this revision of the handler.
    const int encrypt = pdf.add("<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(64, 'a') + "> /U <"
                                + QByteArray(64, 'b') + "> /P -4 >>");
    const QByteArray id = "<0123456789abcdef0123456789abcdef>";
    // The handler mixes the first /ID string into the key, so the trailer has to carry one beside
    // /Encrypt.
    return pdf.bytes("/Encrypt " + ref(encrypt) + " /ID [" + id + ' ' + id + ']');
}

// Keeps the start of a real PDF but loses the cross-reference table and trailer, which stand at
// its end.
QByteArray truncated()
{
    return invoice().left(64);
}

QByteArray textFile()
{
    return "这不是PDF文件, just text that happens to be named .pdf\n";
}

// 14400 points are 200 inches, about 5 m a side. Drawn at 300 dpi that would be 60000 by 60000
// pixels, some 14 GB at four bytes each, so code that renders it has to limit its resolution.
QByteArray hugePage()
{
    return onePage("0 0 14400 14400", "0 0.5 0 rg 0 0 14400 14400 re f");
}

QByteArray slivers()
{
    RawPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int pages = pdf.reserve();
    const int contents = pdf.addStream({}, "0 0 1 rg 0 0 300 300 re f");
    // 0.2 points are about 0.8 of a pixel at 300 dpi, so a size rounded down to whole pixels comes
    // to zero.
    const int tall = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0.2 300] /Contents " + ref(contents) + " >>");
    const int wide = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 0.3] /Contents " + ref(contents) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(tall) + ' ' + ref(wide) + "] /Count 5 >>");
    return pdf.bytes();
}

QByteArray sliverThenPage()
{
    RawPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int pages = pdf.reserve();
    // Both pages share this stream; each shows only the part that falls inside its own MediaBox.
    const int contents = pdf.addStream({}, "0 0 1 rg 0 0 300 300 re f");
    const int sliver = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0.2 300] /Contents " + ref(contents) + " >>");
    const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + ref(contents) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(sliver) + ' ' + ref(page) + "] /Count 2 >>");
    return pdf.bytes();
}

QByteArray endlessPattern()
{
    RawPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int pages = pdf.reserve();
    // The steps are a thousandth of a point, so filling the 600 by 800 page calls for 600,000 by
    // 800,000 tiles, 480 billion in all. A renderer that paints them one by one does not finish in
    // any useful time.
    const int pattern = pdf.addStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                                      "/XStep 0.001 /YStep 0.001 /Resources << >>",
                                      "0 0 1 rg 0 0 0.0005 0.0005 re f");
    const int contents = pdf.addStream({}, "/Pattern cs /P1 scn 0 0 600 800 re f");
    const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents " + ref(contents)
                             + " /Resources << /Pattern << /P1 " + ref(pattern) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    return pdf.bytes();
}

QByteArray nonEmbeddedChineseText()
{
    RawPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int pages = pdf.reserve();
    // 发票 in UCS-2, big end first.
    const int contents = pdf.addStream({}, "BT /F1 48 Tf 20 30 Td <53D17968> Tj ET");
    // No font file is named here, so whoever draws the page has to find a substitute for the
    // typeface.
    const int descriptor = pdf.add("<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 "
                                   "/FontBBox [-25 -254 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 "
                                   "/CapHeight 880 /StemV 93 >>");
    const int cidFont = pdf.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
                                "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >> "
                                "/FontDescriptor " + ref(descriptor) + " /DW 1000 >>");
    // This encoding reads two bytes to a character, so the four bytes shown are two glyphs. At /DW
    // 1000 and 48 points each is 48 wide, and the text runs from 20 to 116 on the 140-point page.
    const int font = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light-UniGB-UCS2-H "
                             "/Encoding /UniGB-UCS2-H /DescendantFonts [" + ref(cidFont) + "] >>");
    const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 140 100] /Contents " + ref(contents)
                             + " /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    return pdf.bytes();
}

QImage solidImage(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

void forgetHandedInInvoices()
{
    // The suite's own data folder (tests/support/freshdata.cpp), which the programs it
    // starts share: never a user's.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // Stands before the recursive delete: an unset variable or a folder that is not under the
    // temporary directory ends the program with nothing removed.
    if (data.isEmpty() || !data.startsWith(QDir::tempPath()))
        qFatal("the suite's data folder is not a temporary one: %s", qPrintable(data));
    QDir(data).removeRecursively();
    // Made anew at once, so that the folder exists, empty, for whatever runs next.
    QDir().mkpath(data);
}

// Replaces a file of the same name; dir must exist already, since QFile creates no folders. The
// file closes on return, so the caller can hand the path straight to another program.
QString write(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    // A short write counts as a failure too, so no test runs on half a fixture.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

} // namespace Fixtures
