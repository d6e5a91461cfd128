#include "invoices/invoicerenderer.h"
#include "ofd/ofdpackage.h"
#include "ofd/ofdseal.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/ofdfixtures.h"
#include "tests/support/windowinspection.h"
#include "ui/mainwindow.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace WindowInspection;

namespace {

constexpr double pixelsPerMillimetre = 200 / 25.4;

QPoint at(double xMillimetres, double yMillimetres)
{
    return {int(xMillimetres * pixelsPerMillimetre), int(yMillimetres * pixelsPerMillimetre)};
}

bool isNear(const QColor &found, const QColor &expected, int tolerance = 40)
{
    return qAbs(found.red() - expected.red()) <= tolerance && qAbs(found.green() - expected.green()) <= tolerance
           && qAbs(found.blue() - expected.blue()) <= tolerance;
}

// Dark pixels in a rectangle given in millimetres: the ink of text.
int inkIn(const QImage &page, const QRectF &millimetres)
{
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
    for (qsizetype local = zip.indexOf("PK\x03\x04"); local >= 0; local = zip.indexOf("PK\x03\x04", local + 4))
        qToLittleEndian(declaredSize, zip.data() + local + 22);
    for (qsizetype central = zip.indexOf("PK\x01\x02"); central >= 0; central = zip.indexOf("PK\x01\x02", central + 4))
        qToLittleEndian(declaredSize, zip.data() + central + 24);
    return zip;
}

} // namespace

class OfdTest : public QObject
{
    Q_OBJECT

private slots:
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

private:
    QString write(const QString &name, const QByteArray &bytes) { return Fixtures::write(dir.path(), name, bytes); }

    QTemporaryDir dir;
    QImage page;
};

void OfdTest::initTestCase()
{
    QVERIFY(dir.isValid());
    page = renderFirstOfdPage(write(QStringLiteral("invoice.ofd"), OfdFixtures::invoice()));
    QVERIFY(!page.isNull());
}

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
    QVERIFY(inkIn(page, QRectF(76, 12, 3, 8)) > 20);
}

void OfdTest::refusesDamagedPackages_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    QTest::newRow("not a ZIP package") << Fixtures::textFile();
    QTest::newRow("a PDF named .ofd") << Fixtures::invoice();
    QTest::newRow("truncated") << OfdFixtures::invoice().left(300);

    QMap<QString, QByteArray> withoutRoot = parts;
    withoutRoot.remove(QStringLiteral("OFD.xml"));
    QTest::newRow("no OFD.xml") << OfdFixtures::package(withoutRoot);

    QMap<QString, QByteArray> withoutDocument = parts;
    withoutDocument.remove(QStringLiteral("Doc_0/Document.xml"));
    QTest::newRow("no document") << OfdFixtures::package(withoutDocument);

    QMap<QString, QByteArray> escaping = parts;
    escaping[QStringLiteral("OFD.xml")].replace("Doc_0/Document.xml", "../Doc_0/Document.xml");
    QTest::newRow("document outside the package") << OfdFixtures::package(escaping);

    QTest::newRow("entries declaring 1 GB") << declaringSize(OfdFixtures::invoice(), 1u << 30);

    QMap<QString, QByteArray> brokenXml = parts;
    brokenXml[QStringLiteral("Doc_0/Pages/Page_0/Content.xml")].chop(20);
    QTest::newRow("page of broken XML") << OfdFixtures::package(brokenXml);

    QMap<QString, QByteArray> huge = parts;
    huge[QStringLiteral("Doc_0/Document.xml")].replace("0 0 100 60", "0 0 1e300 1e300");
    QTest::newRow("page too large for any resolution") << OfdFixtures::package(huge);

    QMap<QString, QByteArray> sliver = parts;
    sliver[QStringLiteral("Doc_0/Document.xml")].replace("0 0 100 60", "0 0 0.05 60");
    QTest::newRow("page of a sliver") << OfdFixtures::package(sliver);
}

void OfdTest::refusesDamagedPackages()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(renderFirstOfdPage(write(QStringLiteral("damaged.ofd"), bytes)).isNull());
}

void OfdTest::keepsPathsInsideThePackage_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resolved");

    QTest::newRow("beside the entry") << "Doc_0/Document.xml" << "Pages/Page_0/Content.xml" << "Doc_0/Pages/Page_0/Content.xml";
    QTest::newRow("from the root") << "Doc_0/Pages/Page_0/Content.xml" << "/Doc_0/Res/a.png" << "Doc_0/Res/a.png";
    QTest::newRow("up, still inside") << "Doc_0/Signs/Signatures.xml" << "../Res/a.png" << "Doc_0/Res/a.png";
    QTest::newRow("Windows separators") << "Doc_0/Document.xml" << "Res\\a.png" << "Doc_0/Res/a.png";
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
    const QByteArray picture("\x89PNG\r\n\x1a\n" "rest of a picture", 25);
    const QByteArray signedValue = OfdFixtures::signedValueWithPicture(picture);
    QCOMPARE(sealPictureOf(signedValue), picture);
    // A length that claims more than there is: nothing, rather than bytes past the end.
    QByteArray lying = signedValue;
    lying[1] = char(0x7f);
    QVERIFY(sealPictureOf(lying).isEmpty());
    QVERIFY(sealPictureOf(signedValue.left(signedValue.size() - 5)).isEmpty());
    QVERIFY(sealPictureOf(QByteArray("\x30\x84\xff\xff\xff\xff", 6)).isEmpty());
}

void OfdTest::drawsSealsGivenAsOfd()
{
    // The seal's picture is an OFD page of its own: a green disc on clear paper.
    QMap<QString, QByteArray> seal = OfdFixtures::invoiceParts();
    for (const char *unused : {"Doc_0/Tpls/Tpl_0/Content.xml", "Doc_0/Annots/Annotations.xml", "Doc_0/Res/blue.png"})
        seal.remove(QString::fromLatin1(unused));
    seal[QStringLiteral("OFD.xml")].replace("<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>", "");
    seal[QStringLiteral("Doc_0/Document.xml")].replace("0 0 100 60", "0 0 40 40");
    seal[QStringLiteral("Doc_0/Pages/Page_0/Content.xml")] =
            "<?xml version=\"1.0\"?><ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content><ofd:Layer ID=\"2\">"
            "<ofd:PathObject ID=\"3\" Boundary=\"0 0 40 40\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"0 160 0\"/>"
            "<ofd:AbbreviatedData>M 2 20 A 18 18 0 1 1 38 20 A 18 18 0 1 1 2 20 C</ofd:AbbreviatedData>"
            "</ofd:PathObject></ofd:Layer></ofd:Content></ofd:Page>";
    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    parts[QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat")] =
            OfdFixtures::signedValueWithPicture(OfdFixtures::package(seal));

    const QImage sealed = renderFirstOfdPage(write(QStringLiteral("ofd-seal.ofd"), OfdFixtures::package(parts)));
    QVERIFY(isNear(sealed.pixelColor(at(87.5, 47.5)), QColor(0, 160, 0)));
    QVERIFY(isNear(sealed.pixelColor(at(80.5, 40.5)), Qt::white)); // the seal's paper is clear
}

void OfdTest::addsOfdInvoicesThroughTheWindow()
{
    const QString ofd = write(QStringLiteral("发票.OFD"), OfdFixtures::invoice());
    const QString broken = write(QStringLiteral("broken.ofd"), Fixtures::textFile());
    MainWindow window;
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Ok);
    window.addFiles({ofd, broken});

    QCOMPARE(fileRowNames(window), QStringList({"发票.OFD"}));
    QCOMPARE(window.sheetOrderImages().value(0).size(), QSize(787, 472));
    QCOMPARE(window.sheetOrderImages().value(0).decoded(), page);
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("无法加载PDF文件：") + broken);
}

void OfdTest::tellsTheFormatByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");

    QTest::newRow("an OFD package named .pdf") << "package.pdf" << OfdFixtures::invoice() << int(InvoiceFormat::Ofd);
    QTest::newRow("a PDF named .ofd") << "document.ofd" << Fixtures::invoice() << int(InvoiceFormat::Pdf);
    QTest::newRow("anything else goes to the PDF library") << "notes.ofd" << Fixtures::textFile() << int(InvoiceFormat::Pdf);
}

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

QTEST_MAIN(OfdTest)
#include "tst_ofd.moc"
