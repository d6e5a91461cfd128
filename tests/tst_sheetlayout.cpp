/*
 * Checks how invoice images are divided over paper sheets: SheetLayout's cells, cut lines, turning
 * and placement as geometry, SheetPlan's split of invoice runs into sheets, and the pixels that
 * paintSheet produces. The geometry tests compare whole rectangles and lines, while the painting
 * tests go through paintedSheet, which lays out and paints one white canvas and returns it for
 * sampling. The tests share only constants, so they do not depend on each other's order.
 */
#include "sheets/sheetlayout.h"
#include "sheets/sheetpainter.h"
#include "sheets/sheetplan.h"
#include "tests/support/fixtures.h"

#include <QPainter>
#include <QTest>

using Fixtures::solidImage;

namespace {

// The expected numbers follow from this size: with 4 pixels between neighbours, two rows get (791
// - 4) / 2 = 393 each and three get (791 - 8) / 3 = 261. Changing it invalidates the rectangles
// and sampled points below.
const QSize previewSheet(560, 791);
// An A4 page at 1200 dpi, without margins.
const QSize printerPage(9921, 14031);
const QRgb cutLineGrey = qRgb(0xbd, 0xbd, 0xbd);

// The layout gets the same size as the canvas, so a cell's coordinates are also pixel positions in
// the returned image. The list may be shorter than perSheet: turnsAnticlockwise passes two images
// for four quarters.
QImage paintedSheet(int perSheet, const QList<QImage> &images, ImageDrawing drawing = ImageDrawing::PreScaled)
{
    QImage canvas(previewSheet, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; white lets the gaps between dashes be compared exactly.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    paintSheet(painter, SheetLayout(perSheet, previewSheet), images, drawing);
    painter.end();
    return canvas;
}

// An invoice whose upper half is red and lower half blue: shows which way it was turned.
QImage topRedBottomBlue(const QSize &size)
{
    QImage image = solidImage(size, Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width(), size.height() / 2, Qt::red);
    return image;
}

// Lets each channel be off by up to 39, since scaling may blend colours. Red and blue differ by
// 255 in two channels, so the tolerance cannot mix them up. Alpha is not compared.
bool isNear(QRgb pixel, QColor expected)
{
    const QColor found(pixel);
    return qAbs(found.red() - expected.red()) < 40 && qAbs(found.green() - expected.green()) < 40
           && qAbs(found.blue() - expected.blue()) < 40;
}

} // namespace

Q_DECLARE_METATYPE(ImageDrawing)

class SheetLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void cellsAndCutLines_data();
    void cellsAndCutLines();
    void sheetCounts_data();
    void sheetCounts();
    void plansRunsOfSheets_data();
    void plansRunsOfSheets();
    void turnsOnlyInTheGridWhereClearlyLarger_data();
    void turnsOnlyInTheGridWhereClearlyLarger();
    void paintsEveryCellAndCutLine_data();
    void paintsEveryCellAndCutLine();
    void turnsAnticlockwise_data();
    void turnsAnticlockwise();
};

// Neighbouring cells lie 4 pixels apart and the cut line runs 2 pixels into that gap: a first row
// of 393 gives a line at 395 and a second row from 397. Lines end at the sheet's full width or
// height, so at 560 rather than at the last pixel, 559.
void SheetLayoutTest::cellsAndCutLines_data()
{
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<QSizeF>("sheet");
    QTest::addColumn<QList<QRect>>("cells");
    QTest::addColumn<QList<QLine>>("cutLines");

    QTest::newRow("two, preview: halves of 393 rows, the line on row 395")
            << 2 << QSizeF(previewSheet) << QList<QRect>{{0, 0, 560, 393}, {0, 397, 560, 393}}
            << QList<QLine>{{0, 395, 560, 395}};
    QTest::newRow("two, printer page")
            << 2 << QSizeF(printerPage) << QList<QRect>{{0, 0, 9921, 7013}, {0, 7017, 9921, 7013}}
            << QList<QLine>{{0, 7015, 9921, 7015}};
    QTest::newRow("two, fractions of a pixel are dropped")
            << 2 << QSizeF(560.9, 791.9) << QList<QRect>{{0, 0, 560, 393}, {0, 397, 560, 393}}
            << QList<QLine>{{0, 395, 560, 395}};
    QTest::newRow("three, preview: rows of 261, lines between neighbours")
            << 3 << QSizeF(previewSheet) << QList<QRect>{{0, 0, 560, 261}, {0, 265, 560, 261}, {0, 530, 560, 261}}
            << QList<QLine>{{0, 263, 560, 263}, {0, 528, 560, 528}};
    QTest::newRow("three, printer page")
            << 3 << QSizeF(printerPage) << QList<QRect>{{0, 0, 9921, 4674}, {0, 4678, 9921, 4674}, {0, 9356, 9921, 4674}}
            << QList<QLine>{{0, 4676, 9921, 4676}, {0, 9354, 9921, 9354}};
    // Width is divided like height: (560 - 4) / 2 = 278, so the right column starts at 282 and the
    // upright line stands at 280. The horizontal line comes first, and the list comparison depends
    // on that order.
    QTest::newRow("four, preview: quarters across, then down; one line each way")
            << 4 << QSizeF(previewSheet)
            << QList<QRect>{{0, 0, 278, 393}, {282, 0, 278, 393}, {0, 397, 278, 393}, {282, 397, 278, 393}}
            << QList<QLine>{{0, 395, 560, 395}, {280, 0, 280, 791}};
    QTest::newRow("four, printer page")
            << 4 << QSizeF(printerPage)
            << QList<QRect>{{0, 0, 4958, 7013}, {4962, 0, 4958, 7013}, {0, 7017, 4958, 7013}, {4962, 7017, 4958, 7013}}
            << QList<QLine>{{0, 7015, 9921, 7015}, {4960, 0, 4960, 14031}};
}

void SheetLayoutTest::cellsAndCutLines()
{
    QFETCH(int, perSheet);
    QFETCH(QSizeF, sheet);
    QFETCH(QList<QRect>, cells);
    QFETCH(QList<QLine>, cutLines);

    const SheetLayout layout(perSheet, sheet);
    QCOMPARE(layout.invoicesPerSheet(), perSheet);
    QList<QRect> found;
    for (int slot = 0; slot < perSheet; ++slot)
        found.append(layout.cell(slot));
    QCOMPARE(found, cells);
    QCOMPARE(layout.cutLines(), cutLines);
}

// The count is invoices divided by perSheet, rounded up: 7 at three per sheet need 3 sheets, the
// last holding one, while 6 fill exactly 2.
void SheetLayoutTest::sheetCounts_data()
{
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<int>("invoices");
    QTest::addColumn<int>("sheets");

    QTest::newRow("none") << 3 << 0 << 0;
    QTest::newRow("two: one alone still takes a sheet") << 2 << 1 << 1;
    QTest::newRow("two: 5 take 3") << 2 << 5 << 3;
    QTest::newRow("three: 5 take 2") << 3 << 5 << 2;
    QTest::newRow("three: 6 take 2") << 3 << 6 << 2;
    QTest::newRow("three: 7 take 3") << 3 << 7 << 3;
    QTest::newRow("four: 8 take 2") << 4 << 8 << 2;
    QTest::newRow("four: 9 take 3") << 4 << 9 << 3;
}

void SheetLayoutTest::sheetCounts()
{
    QFETCH(int, perSheet);
    QFETCH(int, invoices);
    QFETCH(int, sheets);
    QCOMPARE(SheetLayout(perSheet, previewSheet).sheetCount(invoices), sheets);
}

void SheetLayoutTest::plansRunsOfSheets_data()
{
    // Runs of (invoices, per sheet); then each sheet as "first+count/perSheet".
    QTest::addColumn<QList<QPoint>>("runs");
    QTest::addColumn<QStringList>("sheets");

    QTest::newRow("one run") << QList<QPoint>{{5, 2}} << QStringList{"0+2/2", "2+2/2", "4+1/2"};
    QTest::newRow("invoices, then tickets on sheets of their own")
            << QList<QPoint>{{3, 2}, {5, 4}} << QStringList{"0+2/2", "2+1/2", "3+4/4", "7+1/4"};
    QTest::newRow("no invoices, only tickets") << QList<QPoint>{{0, 3}, {2, 4}} << QStringList{"0+2/4"};
    QTest::newRow("nothing") << QList<QPoint>{{0, 2}, {0, 4}} << QStringList{};
}

// Writes each planned sheet as text, so a whole plan is compared at once. Sheet and invoice
// indexes run on across the runs, but a new run starts a new sheet: with 3 invoices at two per
// sheet, the second sheet stays half empty and the tickets begin on the third, at index 3.
void SheetLayoutTest::plansRunsOfSheets()
{
    QFETCH(QList<QPoint>, runs);
    QFETCH(QStringList, sheets);

    SheetPlan plan;
    for (const QPoint &run : runs)
        plan.add(run.x(), run.y());
    QStringList planned;
    for (qsizetype sheet = 0; sheet < plan.sheetCount(); ++sheet) {
        planned.append(QStringLiteral("%1+%2/%3").arg(plan.firstOn(sheet)).arg(plan.countOn(sheet)).arg(plan.perSheet(sheet)));
        for (qsizetype invoice = plan.firstOn(sheet); invoice < plan.firstOn(sheet) + plan.countOn(sheet); ++invoice)
            QCOMPARE(plan.sheetOf(invoice), sheet);
    }
    QCOMPARE(planned, sheets);
    // invoiceCount() is one past the last index, so no sheet holds it; in an empty plan this asks
    // about invoice 0.
    QCOMPARE(plan.sheetOf(plan.invoiceCount()), qsizetype(-1));
}

// Images are scaled to fit the cell with their proportions kept, cut to whole pixels and centred.
// For 1890 x 1102 turned in a quarter, the height becomes 393 and the width 1102 * 393 / 1890 =
// 229, so the left edge is (278 - 229) / 2 = 24.
void SheetLayoutTest::turnsOnlyInTheGridWhereClearlyLarger_data()
{
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("turns");
    QTest::addColumn<QRect>("placement");

    // The preview's quarter is 278 x 393: a landscape invoice fits 278 wide upright, 393 turned.
    QTest::newRow("four: a landscape invoice is turned") << 4 << QSize(1890, 1102) << 0 << true << QRect(24, 0, 229, 393);
    QTest::newRow("four: turned in the last quarter too") << 4 << QSize(1890, 1102) << 3 << true << QRect(306, 397, 229, 393);
    QTest::newRow("four: a portrait page stays upright") << 4 << QSize(1654, 2339) << 1 << false << QRect(282, 0, 277, 393);
    QTest::newRow("four: a square gains nothing") << 4 << QSize(1000, 1000) << 0 << false << QRect(0, 57, 278, 278);
    // In a 278 x 393 quarter, turning gains as much as the page is wider than high, up to
    // the quarter's own 1.41: a page 1.3 times as wide as high gains 30 per cent, one 1.2
    // times as wide only 20.
    QTest::newRow("four: 1.3 times as wide as high is turned") << 4 << QSize(390, 300) << 0 << true << QRect(0, 16, 278, 361);
    QTest::newRow("four: 1.2 times as wide is not worth a turn") << 4 << QSize(360, 300) << 0 << false << QRect(0, 81, 278, 231);
    // Turning would gain here, as the scale would rise from 393 / 786 = 0.5 to 560 / 786 = 0.71.
    // It is still refused, because turning is kept to the grid of four.
    QTest::newRow("two: rows keep a tall page upright") << 2 << QSize(402, 786) << 0 << false << QRect(179, 0, 201, 393);
    QTest::newRow("three: a landscape invoice fills its row's height, centred")
            << 3 << QSize(1890, 1102) << 1 << false << QRect(56, 265, 447, 261);
}

void SheetLayoutTest::turnsOnlyInTheGridWhereClearlyLarger()
{
    QFETCH(int, perSheet);
    QFETCH(QSize, imageSize);
    QFETCH(int, slot);
    QFETCH(bool, turns);
    QFETCH(QRect, placement);

    const SheetLayout layout(perSheet, previewSheet);
    QCOMPARE(layout.turns(imageSize), turns);
    QCOMPARE(layout.placement(imageSize, slot), placement);
    // The placement already has its sides swapped when the image turns, so it must fit the cell as
    // it stands. This also catches a wrong rectangle in the data.
    QVERIFY(layout.cell(slot).contains(placement));
}

// The lines here name pixels that can be read, so they end at 559 and 790, one less than in
// cellsAndCutLines_data. A centre is the cell's start plus half its size: 397 + 196 = 593 for the
// lower quarters.
void SheetLayoutTest::paintsEveryCellAndCutLine_data()
{
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<QList<QPoint>>("cellCentres");
    QTest::addColumn<QList<QLine>>("cutLines");

    QTest::newRow("three") << 3 << QList<QPoint>{{280, 130}, {280, 395}, {280, 660}}
                           << QList<QLine>{{0, 263, 559, 263}, {0, 528, 559, 528}};
    QTest::newRow("four") << 4 << QList<QPoint>{{139, 196}, {421, 196}, {139, 593}, {421, 593}}
                          << QList<QLine>{{0, 395, 559, 395}, {280, 0, 280, 790}};
}

void SheetLayoutTest::paintsEveryCellAndCutLine()
{
    QFETCH(int, perSheet);
    QFETCH(QList<QPoint>, cellCentres);
    QFETCH(QList<QLine>, cutLines);

    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::magenta};
    QList<QImage> images;
    for (int slot = 0; slot < perSheet; ++slot)
        images.append(solidImage(QSize(1890, 1102), colours.at(slot)));
    const QImage sheet = paintedSheet(perSheet, images);

    for (int slot = 0; slot < perSheet; ++slot)
        QCOMPARE(QColor(sheet.pixel(cellCentres.at(slot))), colours.at(slot));
    // Dashes of four pixels from the sheet's edge, with gaps of four; where lines cross,
    // the one drawn last shows.
    for (const QLine &line : cutLines) {
        const bool across = line.dy() == 0;
        // dx() is the difference between the ends, 559 for a full row, so <= is needed to reach
        // the last pixel.
        for (int along = 0; along <= (across ? line.dx() : line.dy()); ++along) {
            const QPoint at = across ? QPoint(along, line.y1()) : QPoint(line.x1(), along);
            const bool crossing = perSheet == 4 && (across ? along == 280 : along == 395);
            if (crossing)
                continue;
            const QRgb expected = (along / 4) % 2 == 0 ? cutLineGrey : qRgb(255, 255, 255);
            QVERIFY2(sheet.pixel(at) == expected, qPrintable(QStringLiteral("at %1,%2").arg(at.x()).arg(at.y())));
        }
    }
}

void SheetLayoutTest::turnsAnticlockwise_data()
{
    QTest::addColumn<ImageDrawing>("drawing");

    QTest::newRow("pre-scaled, as the preview draws") << ImageDrawing::PreScaled;
    QTest::newRow("at its own resolution, as the export draws") << ImageDrawing::OwnResolution;
}

// Turned anticlockwise, the invoice's red top comes to lie on the left and its blue bottom on the
// right; a clockwise turn would swap them. Both ways of drawing must agree, so the same points are
// sampled for each.
void SheetLayoutTest::turnsAnticlockwise()
{
    QFETCH(ImageDrawing, drawing);
    // Small enough that the export draws it at its own resolution, enlarged by the painter.
    const QImage invoice = topRedBottomBlue(QSize(189, 110));
    const QImage sheet = paintedSheet(4, {invoice, invoice}, drawing);

    // In the first quarter the invoice covers 24..252 x 0..392, its top at the left.
    for (const int x : {24 + 20, 252 + 4 - 20})
        for (const int y : {20, 196, 372})
            QVERIFY2(isNear(sheet.pixel(x, y), x < 138 ? Qt::red : Qt::blue),
                     qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
    // The second quarter turns the same way.
    QVERIFY(isNear(sheet.pixel(282 + 44, 196), Qt::red));
    QVERIFY(isNear(sheet.pixel(282 + 232, 196), Qt::blue));
}

QTEST_MAIN(SheetLayoutTest)
#include "tst_sheetlayout.moc"
