/*
 * Builds OFD packages in memory, writes them to a temporary directory, renders them and checks the
 * result by pixel colour, by ink in millimetre rectangles, or by the rows and messages of a main
 * window. Most tests start from the parts of one sample invoice, change one or two of them and
 * pack them again, so each failure points at one construct. Colours are sampled with a tolerance,
 * while text is only checked for having enough dark pixels where it belongs. The sample page is
 * rendered once at the start and kept for the tests that merely look at it. Tests with a _data
 * twin run once per row of the table that twin fills.
 */
#include "ofd/ofdfonts.h"
#include "ofd/ofdpackage.h"
#include "ofd/ofdreader.h"
#include "ofd/ofdseal.h"
#include "rendering/invoicerenderer.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/ofdfixtures.h"
#include "tests/support/windowinspection.h"
#include "ui/mainwindow.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMessageBox>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace WindowInspection;

namespace {

// 200 dots per inch over 25.4 mm per inch, about 7.874 pixels per millimetre. It has to match the
// resolution the renderer uses, or every sample point below lands in the wrong place.
constexpr double pixelsPerMillimetre = 200 / 25.4;

// Truncates rather than rounds: (50, 5) mm is 393.7 by 39.4 pixels and gives pixel (393, 39).
// Sample points are therefore best kept a few tenths of a millimetre away from an edge.
QPoint at(double xMillimetres, double yMillimetres)
{
    return {int(xMillimetres * pixelsPerMillimetre), int(yMillimetres * pixelsPerMillimetre)};
}

// Compares channel by channel, leaving alpha out, so smoothing and colour conversion do not fail a
// test. With the default tolerance (20, 140, 10) passes for (0, 160, 0), but (0, 110, 0) does not,
// as its green is 50 away.
bool isNear(const QColor &found, const QColor &expected, int tolerance = 40)
{
    return qAbs(found.red() - expected.red()) <= tolerance && qAbs(found.green() - expected.green()) <= tolerance
           && qAbs(found.blue() - expected.blue()) <= tolerance;
}

// Dark pixels in a rectangle given in millimetres: the ink of text.
int inkIn(const QImage &page, const QRectF &millimetres)
{
    // Built from two corner points, so right() and bottom() are exactly the second corner, and the
    // loops below stop before it. A rectangle 3 mm wide from x = 76 covers pixel columns 598 to
    // 621, 24 in all.
    const QRect pixels(at(millimetres.left(), millimetres.top()), at(millimetres.right(), millimetres.bottom()));
    int ink = 0;
    for (int y = pixels.top(); y < pixels.bottom(); ++y) {
        for (int x = pixels.left(); x < pixels.right(); ++x)
            ink += qGray(page.pixel(x, y)) < 128;
    }
    return ink;
}

// Marks every entry of the package as holding declaredSize bytes, whatever it holds.
QByteArray declaringSize(QByteArray zip, quint32 declaredSize)
{
    // The uncompressed size stands 22 bytes into a ZIP local header and 24 bytes into a central
    // directory record. Both copies are changed, so the lie holds whichever a reader trusts; the
    // compressed sizes and the data stay as they were.
    for (qsizetype local = zip.indexOf("PK\x03\x04"); local >= 0; local = zip.indexOf("PK\x03\x04", local + 4))
        qToLittleEndian(declaredSize, zip.data() + local + 22);
    for (qsizetype central = zip.indexOf("PK\x01\x02"); central >= 0; central = zip.indexOf("PK\x01\x02", central + 4))
        qToLittleEndian(declaredSize, zip.data() + central + 24);
    return zip;
}

// A colour expected at a point of the page, in millimetres.
struct Sample
{
    QPointF at;
    QColor colour;
};

// Two colours that no default would produce: black, white or a pure primary differs from each by
// more than the tolerance in at least one channel.
const QColor maroon(128, 0, 0);
const QColor navy(0, 0, 160);

// A closed square from the origin of its object's Boundary. The placeholder %1 occurs several
// times and one arg() fills them all: side 20 gives "M 0 0 L 20 0 L 20 20 L 0 20 C".
QByteArray square(double side, const char *attributes = "")
{
    return QStringLiteral("<ofd:AbbreviatedData>M 0 0 L %1 0 L %1 %1 L 0 %1 C</ofd:AbbreviatedData>")
                   .arg(side).toUtf8().prepend(attributes);
}

// The format has to be named, since a buffer has no file suffix to infer it from. Without the Qt
// image plugin for that format nothing is written and the result is empty, which then fails the
// row that uses it.
QByteArray pictureBytes(const QImage &image, const char *format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return buffer.data();
}

// A seal picture as they come: a red disc on opaque white.
QImage sealOnWhite()
{
    // The format has no alpha channel, so the white around the disc is real paint. Stretched over
    // a seal 15 mm wide, 60 pixels make 4 per millimetre, and the disc's radius of 20 pixels
    // becomes 5 mm.
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            if ((x - 30) * (x - 30) + (y - 30) * (y - 30) < 20 * 20)
                image.setPixelColor(x, y, Qt::red);
        }
    }
    return image;
}

} // namespace

// Lets a table column hold a list of samples. The macro specialises a Qt template and so has to
// stand outside any namespace, after the type is declared.
Q_DECLARE_METATYPE(QList<Sample>)

class OfdTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails, so they may
    // rely on the directory and the page it prepares. A table is tied to its test by name alone:
    // renaming one of a pair means renaming both.
    void initTestCase();
    void paintsEveryKindOfContent_data();
    void paintsEveryKindOfContent();
    void placesGlyphsByTheirGaps();
    void refusesDamagedPackages_data();
    void refusesDamagedPackages();
    void keepsPathsInsideThePackage_data();
    void keepsPathsInsideThePackage();
    void findsTheSealPictureOnlyWithinItsLengths();
    void drawsSealsGivenAsOfd();
    void addsOfdInvoicesThroughTheWindow();
    void tellsTheFormatByContent_data();
    void tellsTheFormatByContent();
    void drawsEachConstruct_data();
    void drawsEachConstruct();
    void laysSealPicturesOnThePageAsInk_data();
    void laysSealPicturesOnThePageAsInk();
    void tellsWhatCouldNotBeDrawn_data();
    void tellsWhatCouldNotBeDrawn();
    void decodesASharedPictureOnce();
    void substitutesFontsTheFileDoesNotEmbed_data();
    void substitutesFontsTheFileDoesNotEmbed();
    void namesRefusedOfdFilesAsOfd();
    void tellsWhichFileLostWhat();

private:
    // Returns the path of the written file. Rows of one table reuse a name, such as construct.ofd,
    // so each write has to replace what the row before left there.
    QString write(const QString &name, const QByteArray &bytes) { return Fixtures::write(dir.path(), name, bytes); }

    QTemporaryDir dir;
    // The sample invoice as rendered in initTestCase(). Tests only read it; one that changed it
    // would affect those that run later.
    QImage page;
};

void OfdTest::initTestCase()
{
    QVERIFY(dir.isValid());
    page = renderFirstOfdPage(write(QStringLiteral("invoice.ofd"), OfdFixtures::invoice()));
    QVERIFY(!page.isNull());
}

// The points and colours describe what OfdFixtures::invoice() contains, so a change to that
// fixture has to be followed here. The last two rows belong together: the seal covers 15 by 15 mm
// from (80, 40), one point is its centre and the other its corner, where the picture must not
// paint.
void OfdTest::paintsEveryKindOfContent_data()
{
    QTest::addColumn<QPointF>("millimetres");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("template: red frame, its colour from a draw parameter") << QPointF(50, 5) << QColor(255, 0, 0);
    QTest::newRow("path: fill from a relative draw parameter") << QPointF(12, 12) << QColor(0, 160, 0);
    QTest::newRow("path: inside its quadratic and arc corner") << QPointF(27, 19) << QColor(0, 160, 0);
    QTest::newRow("path: outside the arc") << QPointF(29.5, 24.5) << QColor(Qt::white);
    QTest::newRow("picture placed by its CTM") << QPointF(70, 40) << QColor(Qt::blue);
    QTest::newRow("watermark annotation") << QPointF(15, 45) << QColor(128, 128, 128);
    QTest::newRow("seal picture from the signed value") << QPointF(87.5, 47.5) << QColor(Qt::red);
    QTest::newRow("seal's clear corner shows the paper") << QPointF(80.5, 40.5) << QColor(Qt::white);
}

void OfdTest::paintsEveryKindOfContent()
{
    QFETCH(QPointF, millimetres);
    QFETCH(QColor, colour);

    QCOMPARE(page.size(), QSize(787, 472)); // 100 x 60 mm at 200 dpi
    const QColor found = page.pixelColor(at(millimetres.x(), millimetres.y()));
    QVERIFY2(isNear(found, colour), qPrintable(found.name()));
}

void OfdTest::placesGlyphsByTheirGaps()
{
    // Four glyphs of 8 mm, 10 mm apart ("g 3 10"), from x = 40 mm: each 10-mm cell holds
    // ink, and the last glyph reaches past 76 mm, where glyphs set at their own advance
    // would have stopped at 72 mm.
    for (int glyph = 0; glyph < 4; ++glyph)
        QVERIFY2(inkIn(page, QRectF(40 + 10 * glyph, 12, 8, 8)) > 100, qPrintable(QString::number(glyph)));
    // The glyphs start at 40, 50, 60 and 70 mm, so only the last one, from 70 to 78 mm, can leave
    // ink in this strip.
    QVERIFY(inkIn(page, QRectF(76, 12, 3, 8)) > 20);
}

void OfdTest::refusesDamagedPackages_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // The intact parts; each row below edits its own copy. The edits match text of the fixture
    // literally: if that text changed, replace() would find nothing, the package would stay whole,
    // and the row would fail because the page renders.
    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    QTest::newRow("not a ZIP package") << Fixtures::textFile();
    QTest::newRow("a PDF named .ofd") << Fixtures::invoice();
    // A ZIP archive keeps its directory at the end, so the first 300 bytes hold entry data but no
    // directory to find it by.
    QTest::newRow("truncated") << OfdFixtures::invoice().left(300);

    QMap<QString, QByteArray> withoutRoot = parts;
    withoutRoot.remove(QStringLiteral("OFD.xml"));
    QTest::newRow("no OFD.xml") << OfdFixtures::package(withoutRoot);

    QMap<QString, QByteArray> withoutDocument = parts;
    withoutDocument.remove(QStringLiteral("Doc_0/Document.xml"));
    QTest::newRow("no document") << OfdFixtures::package(withoutDocument);

    QMap<QString, QByteArray> escaping = parts;
    // Seen from OFD.xml at the root, ".." leaves the package. The document itself is still there
    // under its proper name, so a reader that simply dropped the ".." would draw the page instead
    // of refusing it.
    escaping[QStringLiteral("OFD.xml")].replace("Doc_0/Document.xml", "../Doc_0/Document.xml");
    QTest::newRow("document outside the package") << OfdFixtures::package(escaping);

    // 1u << 30 is 1,073,741,824 bytes per entry. The contents are intact, so the declared size is
    // the sole reason to refuse this package.
    QTest::newRow("entries declaring 1 GB") << declaringSize(OfdFixtures::invoice(), 1u << 30);

    QMap<QString, QByteArray> brokenXml = parts;
    // Cuts away the end tag of the root element. What was read up to that point must not pass for
    // a whole page.
    brokenXml[QStringLiteral("Doc_0/Pages/Page_0/Content.xml")].chop(20);
    QTest::newRow("page of broken XML") << OfdFixtures::package(brokenXml);

    QMap<QString, QByteArray> huge = parts;
    // 1e300 is a valid double, but the pixel count that follows from it fits no int, so the size
    // has to be checked before it is converted.
    huge[QStringLiteral("Doc_0/Document.xml")].replace("0 0 100 60", "0 0 1e300 1e300");
    QTest::newRow("page too large for any resolution") << OfdFixtures::package(huge);

    QMap<QString, QByteArray> sliver = parts;
    // 0.05 mm is about 0.4 of a pixel at 200 dpi, which leaves an image without any width.
    sliver[QStringLiteral("Doc_0/Document.xml")].replace("0 0 100 60", "0 0 0.05 60");
    QTest::newRow("page of a sliver") << OfdFixtures::package(sliver);
}

void OfdTest::refusesDamagedPackages()
{
    QFETCH(QByteArray, bytes);
    // A null image is how refusal is reported: damaged input has to come back this way, not as a
    // blank or partly drawn page.
    QVERIFY(renderFirstOfdPage(write(QStringLiteral("damaged.ofd"), bytes)).isNull());
}

void OfdTest::keepsPathsInsideThePackage_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resolved");

    // A path counts from the directory of the entry that mentions it, or from the package root if
    // it begins with a slash. Results are entry names without a leading slash, and an empty result
    // means refused.
    QTest::newRow("beside the entry") << "Doc_0/Document.xml" << "Pages/Page_0/Content.xml" << "Doc_0/Pages/Page_0/Content.xml";
    QTest::newRow("from the root") << "Doc_0/Pages/Page_0/Content.xml" << "/Doc_0/Res/a.png" << "Doc_0/Res/a.png";
    QTest::newRow("up, still inside") << "Doc_0/Signs/Signatures.xml" << "../Res/a.png" << "Doc_0/Res/a.png";
    QTest::newRow("Windows separators") << "Doc_0/Document.xml" << "Res\\a.png" << "Doc_0/Res/a.png";
    // From Doc_0/ the first ".." reaches the root and the second would leave it. The whole path is
    // refused, not trimmed to "etc/passwd".
    QTest::newRow("up past the root") << "Doc_0/Document.xml" << "../../etc/passwd" << "";
    QTest::newRow("absolute, past the root") << "OFD.xml" << "/../secret" << "";
    QTest::newRow("drive letter") << "OFD.xml" << "C:/Windows/win.ini" << "";
    QTest::newRow("nothing") << "OFD.xml" << "  " << "";
}

void OfdTest::keepsPathsInsideThePackage()
{
    QFETCH(QString, from);
    QFETCH(QString, path);
    QFETCH(QString, resolved);
    QCOMPARE(OfdPackage::resolve(from, path), resolved);
}

void OfdTest::findsTheSealPictureOnlyWithinItsLengths()
{
    // The 8 bytes of the PNG signature and 17 of text make 25. Only the signature is real: finding
    // the picture must not depend on decoding it.
    const QByteArray picture("\x89PNG\r\n\x1a\n" "rest of a picture", 25);
    const QByteArray signedValue = OfdFixtures::signedValueWithPicture(picture);
    QCOMPARE(sealPictureOf(signedValue), picture);
    // A length that claims more than there is: nothing, rather than bytes past the end.
    QByteArray lying = signedValue;
    // Byte 0 is the tag of the outer element and byte 1 its length. 0x7f is the largest length
    // that fits in one byte, 127.
    lying[1] = char(0x7f);
    QVERIFY(sealPictureOf(lying).isEmpty());
    // Here the lengths are untouched and the data is 5 bytes short, so the elements around the end
    // claim more than is left.
    QVERIFY(sealPictureOf(signedValue.left(signedValue.size() - 5)).isEmpty());
    // A length written in four bytes, 4,294,967,295, with nothing after it. Held in a signed
    // 32-bit number it would turn into -1, and added to an offset it could wrap round and seem to
    // fit.
    QVERIFY(sealPictureOf(QByteArray("\x30\x84\xff\xff\xff\xff", 6)).isEmpty());
}

void OfdTest::drawsSealsGivenAsOfd()
{
    // The seal's picture is an OFD page of its own: a green disc on clear paper.
    QMap<QString, QByteArray> seal = OfdFixtures::invoiceParts();
    for (const char *unused : {"Doc_0/Tpls/Tpl_0/Content.xml", "Doc_0/Annots/Annotations.xml", "Doc_0/Res/blue.png"})
        seal.remove(QString::fromLatin1(unused));
    // The seal is made from the invoice's own parts, which include a signature. Without this
    // reference the inner package has no seal of its own to draw.
    seal[QStringLiteral("OFD.xml")].replace("<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>", "");
    // A page of 40 by 40 mm is fitted to the seal's 15 by 15 mm, a scale of 0.375.
    seal[QStringLiteral("Doc_0/Document.xml")].replace("0 0 100 60", "0 0 40 40");
    // Two arcs of radius 18, from (2, 20) to (38, 20) and back, close a circle round (20, 20). On
    // the invoice its radius is 6.75 mm, so the centre at (87.5, 47.5) is green, while (80.5,
    // 40.5) lies outside it.
    seal[QStringLiteral("Doc_0/Pages/Page_0/Content.xml")] =
            "<?xml version=\"1.0\"?><ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content><ofd:Layer ID=\"2\">"
            "<ofd:PathObject ID=\"3\" Boundary=\"0 0 40 40\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"0 160 0\"/>"
            "<ofd:AbbreviatedData>M 2 20 A 18 18 0 1 1 38 20 A 18 18 0 1 1 2 20 C</ofd:AbbreviatedData>"
            "</ofd:PathObject></ofd:Layer></ofd:Content></ofd:Page>";
    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    // The complete inner package takes the place where a PNG or other picture would be, so the
    // reader has to recognise it by its content.
    parts[QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat")] =
            OfdFixtures::signedValueWithPicture(OfdFixtures::package(seal));

    const QImage sealed = renderFirstOfdPage(write(QStringLiteral("ofd-seal.ofd"), OfdFixtures::package(parts)));
    QVERIFY(isNear(sealed.pixelColor(at(87.5, 47.5)), QColor(0, 160, 0)));
    QVERIFY(isNear(sealed.pixelColor(at(80.5, 40.5)), Qt::white)); // the seal's paper is clear
}

void OfdTest::addsOfdInvoicesThroughTheWindow()
{
    // The suffix in capitals and the Chinese file name are deliberate: neither may keep the file
    // from being added.
    const QString ofd = write(QStringLiteral("发票.OFD"), OfdFixtures::invoice());
    const QString broken = write(QStringLiteral("broken.ofd"), Fixtures::textFile());
    MainWindow window;
    DialogDriver dialogs;
    // Has to be arranged before addFiles(), which shows the message box and returns only after it
    // has been answered.
    dialogs.press(QMessageBox::Ok);
    window.addFiles({ofd, broken});

    QCOMPARE(fileRowNames(window), QStringList({"发票.OFD"}));
    // value(0) gives an empty entry if nothing was added, so the comparison fails cleanly where
    // at(0) would be out of range.
    QCOMPARE(window.sheetOrderImages().value(0).size(), QSize(787, 472));
    QCOMPARE(window.sheetOrderImages().value(0).decoded(), page);
    QCOMPARE(dialogs.seen().size(), 1);
    // The refused file is plain text, and what is not an OFD package counts as PDF whatever its
    // suffix; hence the message speaks of PDF for a file named .ofd.
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("无法加载PDF文件：") + broken);
}

void OfdTest::tellsTheFormatByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // The enum travels as an int, so the column needs no type of its own.
    QTest::addColumn<int>("format");

    QTest::newRow("an OFD package named .pdf") << "package.pdf" << OfdFixtures::invoice() << int(InvoiceFormat::Ofd);
    QTest::newRow("a PDF named .ofd") << "document.ofd" << Fixtures::invoice() << int(InvoiceFormat::Pdf);
    QTest::newRow("anything else goes to the PDF library") << "notes.ofd" << Fixtures::textFile() << int(InvoiceFormat::Pdf);
}

// Each row checks the detected format and then the rendering. The text file is the one row
// expected to give a null page; the two real invoices have to render in spite of their misleading
// suffixes.
void OfdTest::tellsTheFormatByContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);

    const QString path = write(name, bytes);
    QCOMPARE(int(invoiceFormatOf(path)), format);
    // Whatever its name, an invoice renders as what it is.
    QCOMPARE(renderFirstInvoicePage(path).isNull(), bytes == Fixtures::textFile());
}

// The generated main() needs just the class declaration, so the functions defined further down
// still run. The class has Q_OBJECT in a .cpp file, which is why the .moc file is included at the
// very end.
QTEST_MAIN(OfdTest)
void OfdTest::drawsEachConstruct_data()
{
    // Each row gives the layer XML, the resource definitions it refers to, at most one extra
    // package entry with its bytes, the encoding of entry names, and what to look for. An empty
    // value means that part is not used, but it still has to be streamed, as values are matched to
    // columns by position.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("resources");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<QByteArray>("nameCodec");
    QTest::addColumn<QList<Sample>>("samples");
    QTest::addColumn<QList<QRectF>>("inked");

    // Parameter 51 supplies the fill and inherits width and stroke colour from 50. The line round
    // y = 10 is 2 mm wide and reaches from 9 to 11, so the sample at 10.8 is maroon only if the
    // inherited width is applied.
    QTest::newRow("a layer's parameters, through a relative chain")
            << QByteArray("<ofd:Layer ID=\"60\" DrawParam=\"51\">"
                          "<ofd:PathObject ID=\"61\" Boundary=\"0 0 100 60\">"
                          "<ofd:AbbreviatedData>M 10 10 L 90 10</ofd:AbbreviatedData></ofd:PathObject>"
                          "<ofd:PathObject ID=\"62\" Boundary=\"20 20 20 20\" Fill=\"true\" Stroke=\"false\">"
                          + square(20) + "</ofd:PathObject></ofd:Layer>")
            << QByteArray("<ofd:DrawParams>"
                          "<ofd:DrawParam ID=\"50\" LineWidth=\"2\"><ofd:StrokeColor Value=\"128 0 0\"/></ofd:DrawParam>"
                          "<ofd:DrawParam ID=\"51\" Relative=\"50\"><ofd:FillColor Value=\"0 0 160\"/></ofd:DrawParam>"
                          "</ofd:DrawParams>")
            << QString() << QByteArray() << QByteArray()
            << QList<Sample>{{{50, 10}, maroon}, {{50, 10.8}, maroon}, {{30, 30}, navy}} << QList<QRectF>();

    // With no colour from the object, its layer or a parameter, nothing may be filled in, least of
    // all black. The sample sits 10 mm from each edge, clear of any outline.
    QTest::newRow("a fill asked for with no colour anywhere")
            << QByteArray("<ofd:Layer ID=\"60\"><ofd:PathObject ID=\"61\" Boundary=\"20 20 20 20\" Fill=\"true\">"
                          + square(20) + "</ofd:PathObject></ofd:Layer>")
            << QByteArray() << QString() << QByteArray() << QByteArray()
            << QList<Sample>{{{30, 30}, Qt::white}} << QList<QRectF>();

    // The first baseline is 5 + 6 = 11 mm down the page and the next two are at 19 and 27, so the
    // glyphs fill 5 to 11, 13 to 19 and 21 to 27. With no DeltaX they all have to stay at x = 10
    // and not move on by their width.
    QTest::newRow("vertical text, placed by DeltaY alone")
            << QByteArray("<ofd:Layer ID=\"60\"><ofd:TextObject ID=\"61\" Boundary=\"10 5 8 30\" Font=\"3\" Size=\"6\">"
                          "<ofd:TextCode X=\"0\" Y=\"6\" DeltaY=\"8 8\">购买方</ofd:TextCode></ofd:TextObject></ofd:Layer>")
            << QByteArray() << QString() << QByteArray() << QByteArray() << QList<Sample>()
            << QList<QRectF>{{10, 5, 6, 6}, {10, 13, 6, 6}, {10, 21, 6, 6}};

    // Four characters need three gaps and one is given. Repeating 8 puts the glyphs at 10, 18, 26
    // and 34 mm.
    QTest::newRow("a spacing list shorter than its text lends its last gap")
            << QByteArray("<ofd:Layer ID=\"60\"><ofd:TextObject ID=\"61\" Boundary=\"10 5 40 8\" Font=\"3\" Size=\"6\">"
                          "<ofd:TextCode X=\"0\" Y=\"6\" DeltaX=\"8\">购买方信</ofd:TextCode></ofd:TextObject></ofd:Layer>")
            << QByteArray() << QString() << QByteArray() << QByteArray() << QList<Sample>()
            << QList<QRectF>{{10, 5, 6, 6}, {18, 5, 6, 6}, {26, 5, 6, 6}, {34, 5, 6, 6}};

    // "g 1 8" stands for one gap of 8, so after expansion this is the same case as the row above
    // and expects the same places.
    QTest::newRow("a shorthand gap list shorter than its text")
            << QByteArray("<ofd:Layer ID=\"60\"><ofd:TextObject ID=\"61\" Boundary=\"10 5 40 8\" Font=\"3\" Size=\"6\">"
                          "<ofd:TextCode X=\"0\" Y=\"6\" DeltaX=\"g 1 8\">购买方信</ofd:TextCode></ofd:TextObject></ofd:Layer>")
            << QByteArray() << QString() << QByteArray() << QByteArray() << QList<Sample>()
            << QList<QRectF>{{10, 5, 6, 6}, {18, 5, 6, 6}, {26, 5, 6, 6}, {34, 5, 6, 6}};

    // The origin stays at x = 80 in spite of the width of -30. The two squares then cover 82 to 92
    // and 68 to 78 mm; both have to show, though the first lies outside the span from 50 to 80, so
    // such a boundary must not clip.
    QTest::newRow("a boundary of negative width")
            << QByteArray("<ofd:Layer ID=\"60\">"
                          "<ofd:PathObject ID=\"61\" Boundary=\"80 20 -30 20\" Fill=\"true\" Stroke=\"false\">"
                          "<ofd:FillColor Value=\"0 0 160\"/>"
                          "<ofd:AbbreviatedData>M 2 5 L 12 5 L 12 15 L 2 15 C M -12 5 L -2 5 L -2 15 L -12 15 C"
                          "</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer>")
            << QByteArray() << QString() << QByteArray() << QByteArray()
            << QList<Sample>{{{87, 30}, navy}, {{73, 30}, navy}} << QList<QRectF>();

    // The 8 mm glyph starts at x = 10 in a boundary that ends at 13, yet ink is expected from 14
    // to 17. The rule's boundary has no height, but its 1 mm line has to cover 44.5 to 45.5;
    // clipping to the boundary would lose both.
    QTest::newRow("a glyph and a rule at their boundary's edge")
            << QByteArray("<ofd:Layer ID=\"60\">"
                          "<ofd:TextObject ID=\"61\" Boundary=\"10 40 3 10\" Font=\"3\" Size=\"8\">"
                          "<ofd:TextCode X=\"0\" Y=\"7.5\">国</ofd:TextCode></ofd:TextObject>"
                          "<ofd:PathObject ID=\"62\" Boundary=\"50 45 40 0\" LineWidth=\"1\">"
                          "<ofd:AbbreviatedData>M 0 0 L 40 0</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer>")
            << QByteArray() << QString() << QByteArray() << QByteArray()
            << QList<Sample>{{{70, 44.7}, Qt::black}, {{70, 45.3}, Qt::black}} << QList<QRectF>{{14, 41, 3, 6}};

    // At full width the stroke would run from about 10 to 18 mm; halved, it ends by 14. So 15 and
    // 16.5 have to be white, while ink remains between 10.5 and 13.5.
    QTest::newRow("text squeezed to half its width")
            << QByteArray("<ofd:Layer ID=\"60\"><ofd:TextObject ID=\"61\" Boundary=\"10 40 20 10\" Font=\"3\" Size=\"8\" "
                          "HScale=\"0.5\"><ofd:TextCode X=\"0\" Y=\"7\">一</ofd:TextCode></ofd:TextObject></ofd:Layer>")
            << QByteArray() << QString() << QByteArray() << QByteArray()
            << QList<Sample>{{{15, 43.6}, Qt::white}, {{16.5, 43.6}, Qt::white}} << QList<QRectF>{{10.5, 43, 3, 1.5}};

    // A picture fills a unit square that its CTM enlarges, here to 16 by 16 mm from (60, 30). Its
    // middle is black and its corners white, so an inverted picture would fail as well as a
    // missing one.
    QTest::newRow("a JBIG2 picture")
            << QByteArray("<ofd:Layer ID=\"60\"><ofd:ImageObject ID=\"61\" Boundary=\"60 30 16 16\" "
                          "CTM=\"16 0 0 16 0 0\" ResourceID=\"70\"/></ofd:Layer>")
            << QByteArray("<ofd:MultiMedias><ofd:MultiMedia ID=\"70\" Type=\"Image\" Format=\"GBIG2\">"
                          "<ofd:MediaFile>qr.jb2</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>")
            << "Doc_0/Res/qr.jb2" << OfdFixtures::jbig2Square() << QByteArray()
            << QList<Sample>{{{68, 38}, Qt::black}, {{61, 31}, Qt::white}, {{75, 45}, Qt::white}} << QList<QRectF>();

    // The 5 mm square doubles to 10 mm and covers (20, 40) to (30, 50). The point (35, 55) is
    // still inside the enlarged unit but outside the square, so it stays white.
    QTest::newRow("a composite object, its unit scaled by the CTM")
            << QByteArray("<ofd:Layer ID=\"60\"><ofd:CompositeObject ID=\"61\" Boundary=\"20 40 20 20\" "
                          "CTM=\"2 0 0 2 0 0\" ResourceID=\"80\"/></ofd:Layer>")
            << QByteArray("<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"80\" Width=\"10\" Height=\"10\">"
                          "<ofd:Content><ofd:PathObject ID=\"81\" Boundary=\"0 0 10 10\" Fill=\"true\" Stroke=\"false\">"
                          "<ofd:FillColor Value=\"0 0 160\"/>" + square(5) + "</ofd:PathObject></ofd:Content>"
                          "</ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>")
            << QString() << QByteArray() << QByteArray()
            << QList<Sample>{{{25, 45}, navy}, {{35, 55}, Qt::white}} << QList<QRectF>();

    // Each channel carries its own "#": ee, 20 and 25 are 238, 32 and 37.
    QTest::newRow("a colour in hexadecimal")
            << QByteArray("<ofd:Layer ID=\"60\"><ofd:PathObject ID=\"61\" Boundary=\"20 20 20 20\" Fill=\"true\" "
                          "Stroke=\"false\"><ofd:FillColor Value=\"#ee #20 #25\"/>" + square(20) + "</ofd:PathObject></ofd:Layer>")
            << QByteArray() << QString() << QByteArray() << QByteArray()
            << QList<Sample>{{{30, 30}, QColor(0xee, 0x20, 0x25)}} << QList<QRectF>();

    // An installed font stands in for a document's embedded subset.
    QFile dejaVu(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // This font file has to be installed on the machine. A failed QVERIFY returns from the
    // function at once, so this row and the one after it would not be added.
    QVERIFY(dejaVu.open(QIODevice::ReadOnly));
    const QByteArray font = dejaVu.readAll();
    const quint32 fullBlock = QRawFont(font, 12).glyphIndexesForString(QStringLiteral("\u2588")).value(0);
    // Index 0 is the glyph a font shows for characters it lacks, so the row would prove nothing
    // with it.
    QVERIFY(fullBlock != 0);
    // The text itself says "-", but the transform replaces it by a glyph index, that of the full
    // block. The two samples are 6 mm apart vertically; a hyphen could not blacken both.
    QTest::newRow("a glyph of an embedded font, by its index")
            << QStringLiteral("<ofd:Layer ID=\"60\"><ofd:TextObject ID=\"61\" Boundary=\"10 40 10 10\" Font=\"40\" Size=\"8\">"
                              "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\" GlyphCount=\"1\"><ofd:Glyphs>%1</ofd:Glyphs>"
                              "</ofd:CGTransform><ofd:TextCode X=\"0\" Y=\"7\">-</ofd:TextCode></ofd:TextObject></ofd:Layer>")
                       .arg(fullBlock).toUtf8()
            << QByteArray("<ofd:Fonts><ofd:Font ID=\"40\" FontName=\"Embedded\"><ofd:FontFile>embedded.ttf</ofd:FontFile>"
                          "</ofd:Font></ofd:Fonts>")
            << "Doc_0/Res/embedded.ttf" << font << QByteArray() << QList<Sample>{{{12, 42}, Qt::black}, {{12, 48}, Qt::black}} << QList<QRectF>();

    // The resource XML names the picture in UTF-8, while the entry name in the package is encoded
    // as GB18030, which includes GBK. The picture is found only if the entry name is decoded
    // before the two are compared.
    QTest::newRow("an entry named in GBK")
            << QByteArray("<ofd:Layer ID=\"60\"><ofd:ImageObject ID=\"61\" Boundary=\"60 30 20 10\" "
                          "CTM=\"20 0 0 10 0 0\" ResourceID=\"70\"/></ofd:Layer>")
            << QByteArray("<ofd:MultiMedias><ofd:MultiMedia ID=\"70\" Type=\"Image\">"
                          "<ofd:MediaFile>蓝色图片.png</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>")
            << "Doc_0/Res/蓝色图片.png" << OfdFixtures::invoiceParts().value(QStringLiteral("Doc_0/Res/blue.png"))
            << QByteArray("GB18030") << QList<Sample>{{{70, 35}, Qt::blue}} << QList<QRectF>();
}

void OfdTest::drawsEachConstruct()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, resources);
    QFETCH(QString, file);
    QFETCH(QByteArray, fileBytes);
    QFETCH(QByteArray, nameCodec);
    QFETCH(QList<Sample>, samples);
    QFETCH(QList<QRectF>, inked);

    QMap<QString, QByteArray> parts = OfdFixtures::pageParts(content, resources);
    if (!file.isEmpty())
        parts.insert(file, fileBytes);
    // A null codec leaves the choice of name encoding to package(). Otherwise the pointer refers
    // to the bytes of nameCodec, which live until the end of the test.
    const QByteArray bytes = OfdFixtures::package(parts, nameCodec.isEmpty() ? nullptr : nameCodec.constData());
    const QImage drawn = renderFirstOfdPage(write(QStringLiteral("construct.ofd"), bytes));
    QVERIFY(!drawn.isNull());
    for (const Sample &sample : samples) {
        const QColor found = drawn.pixelColor(at(sample.at.x(), sample.at.y()));
        QVERIFY2(isNear(found, sample.colour), qPrintable(QStringLiteral("%1 at %2, %3")
                                                                  .arg(found.name()).arg(sample.at.x()).arg(sample.at.y())));
    }
    // Text is checked by amount of ink, not by shape, as glyph outlines depend on the installed
    // fonts. Even the smallest rectangle in the table holds over 200 pixels, so 20 dark ones are a
    // modest demand.
    for (const QRectF &area : inked)
        QVERIFY2(inkIn(drawn, area) > 20, qPrintable(QStringLiteral("no ink at %1, %2").arg(area.x()).arg(area.y())));
}

void OfdTest::laysSealPicturesOnThePageAsInk_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QColor>("centre");

    QTest::newRow("TIFF") << pictureBytes(sealOnWhite(), "tiff") << QColor(Qt::red);
    QTest::newRow("WebP") << pictureBytes(sealOnWhite(), "webp") << QColor(Qt::red);
    // A one-pixel red GIF, written out by hand: Qt reads GIF but does not write it.
    QTest::newRow("GIF") << QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\xff\xff\xff"
                                       ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35)
                         << QColor(Qt::red);
}

void OfdTest::laysSealPicturesOnThePageAsInk()
{
    QFETCH(QByteArray, picture);
    QFETCH(QColor, centre);

    // Black ink under the left half of the seal, which sits over (80, 40, 15, 15).
    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    // The square is 15 mm wide, but its Boundary cuts it off at x = 87. That leaves (90, 47.5)
    // free of black, to show the seal's own red, and puts ink under (81, 41).
    parts[QStringLiteral("Doc_0/Pages/Page_0/Content.xml")].replace(
            "</ofd:Layer>", "<ofd:PathObject ID=\"90\" Boundary=\"80 40 7 15\" Fill=\"true\" Stroke=\"false\">"
                            "<ofd:FillColor Value=\"0 0 0\"/>" + square(15) + "</ofd:PathObject></ofd:Layer>");
    parts[QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat")] = OfdFixtures::signedValueWithPicture(picture);

    const QImage sealed = renderFirstOfdPage(write(QStringLiteral("sealed.ofd"), OfdFixtures::package(parts)));
    QVERIFY(isNear(sealed.pixelColor(at(90, 47.5)), centre));
    // In the disc pictures this point is white, and in the GIF it is red. Black has to survive
    // both, so it is not enough to make white transparent: the seal's colours may only darken what
    // lies under them.
    QVERIFY2(isNear(sealed.pixelColor(at(81, 41)), Qt::black), "the seal's white hid the ink under it");
}

void OfdTest::tellsWhatCouldNotBeDrawn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("omissions");

    QTest::newRow("everything drawn") << OfdFixtures::invoice() << QStringList();

    QMap<QString, QByteArray> brokenSeal = OfdFixtures::invoiceParts();
    // The signature makes it look like a PNG, so it is taken for a picture and fails only when
    // decoded.
    brokenSeal[QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat")] =
            OfdFixtures::signedValueWithPicture(QByteArray("\x89PNG\r\n\x1a\n" "not a picture"));
    QTest::newRow("a seal picture that does not decode") << OfdFixtures::package(brokenSeal) << QStringList{"印章"};

    QMap<QString, QByteArray> missingPicture = OfdFixtures::invoiceParts();
    missingPicture.remove(QStringLiteral("Doc_0/Res/blue.png"));
    QTest::newRow("a picture missing from the package") << OfdFixtures::package(missingPicture) << QStringList{"图片"};
}

void OfdTest::tellsWhatCouldNotBeDrawn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, omissions);

    // A missing seal or picture does not refuse the page. It is still returned, with the names of
    // the lost kinds of content in the words the user is shown: 印章 for a seal, 图片 for a picture.
    const std::optional<OfdPage> drawn = readFirstOfdPage(bytes);
    QVERIFY(drawn);
    QCOMPARE(drawn->omissions, omissions);
}

void OfdTest::decodesASharedPictureOnce()
{
    QByteArray content("<ofd:Layer ID=\"60\">");
    // All copies refer to the same resource, and each still has to yield a graphic of its own.
    for (int copy = 0; copy < 500; ++copy)
        content += "<ofd:ImageObject ID=\"61\" Boundary=\"60 30 20 10\" CTM=\"20 0 0 10 0 0\" ResourceID=\"6\"/>";
    content += "</ofd:Layer>";
    const std::optional<OfdPage> drawn = readFirstOfdPage(OfdFixtures::package(OfdFixtures::pageParts(content)));
    QVERIFY(drawn);
    QCOMPARE(drawn->graphics.size(), 500);
    // Copies of a QImage keep the same cacheKey() as long as they share their data, while images
    // decoded separately get different ones. Equal keys therefore show that one decoded picture
    // serves all 500 graphics.
    for (const OfdGraphic &graphic : drawn->graphics)
        QCOMPARE(graphic.image.cacheKey(), drawn->graphics.first().image.cacheKey());
}

void OfdTest::substitutesFontsTheFileDoesNotEmbed_data()
{
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("family");

    // The expected families have to be installed on the machine that runs the test. Each row names
    // the first choice, so changing the order of preference changes the result even if the same
    // fonts are offered.
    QTest::newRow("Courier New: its metric-compatible mono face") << "Courier New" << "Liberation Mono";
    QTest::newRow("Times New Roman: its metric-compatible serif") << "Times New Roman" << "Liberation Serif";
    QTest::newRow("Arial") << "Arial" << "Liberation Sans";
    QTest::newRow("宋体: a Song face") << "宋体" << "Noto Serif CJK SC";
    QTest::newRow("SimSun") << "SimSun" << "Noto Serif CJK SC";
    QTest::newRow("楷体_GB2312: a Kai face") << "楷体_GB2312" << "AR PL UKai CN";
    QTest::newRow("Microsoft YaHei: a Hei face") << "Microsoft YaHei" << "Noto Sans CJK SC";
}

void OfdTest::substitutesFontsTheFileDoesNotEmbed()
{
    QFETCH(QString, fontName);
    QFETCH(QString, family);

    const QStringList families = installedFamiliesFor(fontName, QString());
    QCOMPARE(families.value(0), family);
    // Chinese text in a Latin font still finds its characters.
    QVERIFY(families.contains(QStringLiteral("Noto Serif CJK SC")) || families.contains(QStringLiteral("Noto Sans CJK SC"))
            || families.contains(QStringLiteral("AR PL UKai CN")));
}

void OfdTest::namesRefusedOfdFilesAsOfd()
{
    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    parts.remove(QStringLiteral("Doc_0/Document.xml"));
    // The suffix is .pdf on purpose: the content is still recognisable as a package, so the
    // message has to say OFD even though no page can be read from it.
    const QString damaged = write(QStringLiteral("damaged.pdf"), OfdFixtures::package(parts));
    MainWindow window;
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Ok);
    window.addFiles({damaged});

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("错误"));
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("无法加载OFD文件：") + damaged);
}

void OfdTest::tellsWhichFileLostWhat()
{
    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    parts[QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat")] =
            OfdFixtures::signedValueWithPicture(QByteArray("\x89PNG\r\n\x1a\n" "not a picture"));
    const QString unsealed = write(QStringLiteral("unsealed.ofd"), OfdFixtures::package(parts));
    // A file that loses nothing is added along with the damaged one. Both get a row, but the
    // single message has to name only the file without its seal.
    const QString whole = write(QStringLiteral("whole.ofd"), OfdFixtures::typicalInvoice(3));
    MainWindow window;
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Ok);
    window.addFiles({unsealed, whole});

    QCOMPARE(fileRowNames(window), QStringList({"unsealed.ofd", "whole.ofd"}));
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).text,
             QStringLiteral("以下文件已添加，但部分内容未能显示：\n%1（未显示：印章）").arg(unsealed));
}

#include "tst_ofd.moc"
