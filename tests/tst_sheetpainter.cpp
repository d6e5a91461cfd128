/*
 * Paints small sheets onto an in-memory image and reads the pixels back, so the layout is judged
 * by what was really drawn. The usual sheet is 560 by 791 pixels with room for two images:
 * trunc((791 - 4) / 2) = 393 rows for each half, rows 0 to 392 and 397 to 789, and four rows
 * between them for the cut line. paintedSheet does the drawing; boundsOf and rowsAreWhite measure
 * the result. Two further checks call fittedSize and sheetImages directly, without painting.
 */
#include "sheets/sheetpainter.h"
#include "tests/support/fixtures.h"

#include <QPainter>
#include <QTest>

using Fixtures::solidImage;

namespace {

// Matched exactly by the cut line checks, so a dash blended with the white around it would not
// count.
const QRgb cutLineGrey = qRgb(0xbd, 0xbd, 0xbd);

QImage paintedSheet(const QSize &size, const QList<QImage> &images, ImageDrawing drawing = ImageDrawing::PreScaled)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    // Pixels that nothing paints stay pure white, which is what rowsAreWhite looks for.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    paintSheet(painter, SheetLayout(2, size), images, drawing);
    // Painting ends before the image is returned, so no painter is still active on it.
    painter.end();
    return canvas;
}

// The smallest rectangle of rows first..last that holds every pixel of the colour.
QRect boundsOf(const QImage &image, QRgb colour, int firstRow, int lastRow)
{
    // Starts as a null rectangle; uniting that with a pixel gives the pixel itself. If the colour
    // is not found the result stays QRect(), which the tiny sheet check relies on.
    QRect bounds;
    for (int y = firstRow; y <= lastRow; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

bool rowsAreWhite(const QImage &image, int firstRow, int lastRow)
{
    for (int y = firstRow; y <= lastRow; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
        }
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(ImageDrawing)

class SheetPainterTest : public QObject
{
    Q_OBJECT

private slots:
    void placesImagesInTheirHalf_data();
    void placesImagesInTheirHalf();
    void fittedSizeMatchesImageScaling_data();
    void fittedSizeMatchesImageScaling();
    void drawsDashedCutLine();
    void loneUpperImageLeavesLowerHalfBlank();
    void nullImageLeavesItsHalfBlank();
    void tinySheetDrawsOnlyTheCutLine();
    void pairsImagesIntoSheets();
};

void SheetPainterTest::placesImagesInTheirHalf_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<int>("half");
    QTest::addColumn<ImageDrawing>("drawing");
    QTest::addColumn<QRect>("expected");

    // Both ways of drawing must fill the same rectangle, so each case is tried with both.
    for (const ImageDrawing drawing : {ImageDrawing::PreScaled, ImageDrawing::OwnResolution}) {
        const char *mode = drawing == ImageDrawing::PreScaled ? "pre-scaled" : "own resolution";
        // 896 by 400 scaled to a width of 560 is 250 high, and (393 - 250) / 2 = 71.5 is cut to
        // 71. In the lower half the same offset gives 397 + 71 = 468.
        QTest::addRow("wide image, upper: full width, centred vertically (%s)", mode)
                << QSize(896, 400) << 0 << drawing << QRect(0, 71, 560, 250);
        QTest::addRow("wide image, lower (%s)", mode) << QSize(896, 400) << 1 << drawing << QRect(0, 468, 560, 250);
        // 786 rows shrink to 393, so the width halves to 201, and (560 - 201) / 2 = 179.5 is cut
        // to 179.
        QTest::addRow("tall image, upper: full half height, centred across (%s)", mode)
                << QSize(402, 786) << 0 << drawing << QRect(179, 0, 201, 393);
        QTest::addRow("tall image, lower (%s)", mode) << QSize(402, 786) << 1 << drawing << QRect(179, 397, 201, 393);
        QTest::addRow("small image is enlarged (%s)", mode) << QSize(100, 50) << 0 << drawing << QRect(0, 56, 560, 280);
    }
}

void SheetPainterTest::placesImagesInTheirHalf()
{
    QFETCH(QSize, imageSize);
    QFETCH(int, half);
    QFETCH(ImageDrawing, drawing);
    QFETCH(QRect, expected);

    const QColor red(Qt::red);
    // The other half holds a blue image, so the red that is found can come from the tested image
    // alone.
    QList<QImage> images{solidImage(QSize(10, 10), Qt::blue), solidImage(QSize(10, 10), Qt::blue)};
    images[half] = solidImage(imageSize, red);
    const QImage sheet = paintedSheet(QSize(560, 791), images, drawing);

    const int firstRow = half == 0 ? 0 : 397;
    QCOMPARE(boundsOf(sheet, red.rgb(), firstRow, firstRow + 392), expected);
    // The computed placement must agree with the painted pixels.
    QCOMPARE(SheetLayout(2, QSizeF(560, 791)).placement(imageSize, half), expected);
}

void SheetPainterTest::fittedSizeMatchesImageScaling_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("box");

    QTest::newRow("landscape invoice into the preview half") << QSize(1890, 1102) << QSize(560, 393);
    QTest::newRow("A4 page into the preview half") << QSize(1654, 2339) << QSize(560, 393);
    QTest::newRow("invoice into a printer half page") << QSize(1890, 1102) << QSize(9448, 6818);
    // A width of 1 * 393 / 5000 would come out as 0, so both sides must raise it to 1.
    QTest::newRow("hair-thin image keeps one pixel") << QSize(1, 5000) << QSize(560, 393);
    QTest::newRow("flat image keeps one pixel") << QSize(5000, 1) << QSize(560, 393);
    QTest::newRow("empty box") << QSize(1890, 1102) << QSize(560, 0);
}

void SheetPainterTest::fittedSizeMatchesImageScaling()
{
    QFETCH(QSize, imageSize);
    QFETCH(QSize, box);
    // The expected size comes from QImage itself. For the empty box it returns a null image, whose
    // size is 0 by 0.
    const QImage scaled = solidImage(imageSize, Qt::red).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(fittedSize(imageSize, box), scaled.size());
}

void SheetPainterTest::drawsDashedCutLine()
{
    const QImage sheet = paintedSheet(QSize(560, 791), {solidImage(QSize(100, 50), Qt::red)});
    // Four pixels of dash, four of gap, from the left edge to the right one.
    for (int x = 0; x < 560; ++x) {
        const QRgb expected = (x / 4) % 2 == 0 ? cutLineGrey : qRgb(255, 255, 255);
        QCOMPARE(QColor(sheet.pixel(x, 395)), QColor(expected));
    }
    // Of the four rows between the halves, 395 carries the line and the other three stay white.
    QVERIFY(rowsAreWhite(sheet, 393, 394));
    QVERIFY(rowsAreWhite(sheet, 396, 396));
}

void SheetPainterTest::loneUpperImageLeavesLowerHalfBlank()
{
    const QImage sheet = paintedSheet(QSize(560, 791), {solidImage(QSize(896, 400), Qt::red)});
    QCOMPARE(boundsOf(sheet, QColor(Qt::red).rgb(), 0, 392), QRect(0, 71, 560, 250));
    // Row 790, left over when the half height is rounded down, must be blank too.
    QVERIFY(rowsAreWhite(sheet, 397, 790));
}

void SheetPainterTest::nullImageLeavesItsHalfBlank()
{
    // The null image keeps its place in the list, so the second image still goes to the lower
    // half.
    const QImage sheet = paintedSheet(QSize(560, 791), {QImage(), solidImage(QSize(896, 400), Qt::red)});
    QVERIFY(rowsAreWhite(sheet, 0, 392));
    QCOMPARE(QColor(sheet.pixel(0, 395)), QColor(cutLineGrey));
    QCOMPARE(boundsOf(sheet, QColor(Qt::red).rgb(), 397, 789), QRect(0, 468, 560, 250));
}

void SheetPainterTest::tinySheetDrawsOnlyTheCutLine()
{
    // Half height trunc((5 - 4) / 2) = 0: no room for images, the line lies on row 2.
    const QImage sheet = paintedSheet(QSize(40, 5), {solidImage(QSize(10, 10), Qt::red), solidImage(QSize(10, 10), Qt::red)});
    QCOMPARE(boundsOf(sheet, QColor(Qt::red).rgb(), 0, 4), QRect());
    QCOMPARE(QColor(sheet.pixel(0, 2)), QColor(cutLineGrey));
}

void SheetPainterTest::pairsImagesIntoSheets()
{
    // Sizes and colours all differ, so a swapped or repeated image would show in the comparison.
    const QList<QImage> images{solidImage(QSize(1, 1), Qt::red), solidImage(QSize(2, 2), Qt::green),
                               solidImage(QSize(3, 3), Qt::blue)};
    QCOMPARE(sheetImages(images, 0, 2), images.mid(0, 2));
    // Sheet 1 starts at image 1 * 2 = 2, where a single image is left.
    QCOMPARE(sheetImages(images, 1, 2), images.mid(2, 1));
}

QTEST_MAIN(SheetPainterTest)
#include "tst_sheetpainter.moc"
