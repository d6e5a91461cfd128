#include "invoicelist/invoicelist.h"
#include "invoicelist/undohistory.h"
#include "keptpage/pagebudget.h"
#include "rendering/inkbounds.h"
#include "rendering/invoicepdf.h"
#include "rendering/invoicerenderer.h"
#include "sheets/pdfexport.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/windowinspection.h"
#include "ui/filelistview.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QSettings>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QTest>
#include <QtEndian>

using namespace WindowInspection;

namespace {

// A landscape page whose upper half is red and lower half blue: shows which way it was turned.
QImage redOverBlue(const QSize &size = QSize(300, 200))
{
    QImage image = Fixtures::solidImage(size, Qt::blue);
    QPainter painter(&image);
    // At the default size red fills rows 0 to 99 and blue rows 100 to 199, so samples at rows 40
    // and 160 lie well clear of the border, where lossy formats blend the two.
    painter.fillRect(0, 0, size.width(), size.height() / 2, Qt::red);
    return image;
}

// Encodes in memory. A format that can store an orientation gets the transformation as a tag with
// the pixels left as they are, which is how a JPEG comes to look like a camera held sideways. A
// failed write gives an empty array, so a missing image plugin shows up as a failure in the test
// that uses the bytes.
QByteArray encoded(const QImage &image, const QByteArray &format,
                   QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.setTransformation(transformation);
    return writer.write(image) ? buffer.data() : QByteArray();
}

// The CRC that PNG prescribes, worked out bit by bit with the reflected polynomial. Decoders check
// it, so a hand-made chunk with a wrong sum could be rejected for that instead of for what the
// test is about.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // Subtracting the low bit from zero gives a mask of all ones when the bit is set and zero
        // otherwise, so the polynomial is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The length counts the data alone, while the CRC covers type and data. A chunk is therefore 12
// bytes longer than its data: the 13 bytes of IHDR make a chunk of 25.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(type + data), crc.data());
    return chunk + crc;
}

// A PNG that declares 60,000 x 60,000 pixels (14 GB of them) and carries a few bytes.
QByteArray hugeDeclaredPng()
{
    // The last three bytes stay zero: the standard compression, the standard filtering and no
    // interlacing.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(60000, header.data());
    qToBigEndian<quint32>(60000, header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB
    // qCompress puts a four-byte length before the zlib stream. PNG has no such prefix, so it is
    // cut off.
    const QByteArray rows = qCompress(QByteArray(60001 * 3, '\0')).mid(4); // zlib stream of one row
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", rows)
           + pngChunk("IEND", {});
}

// EXIF data as PNG and WebP carry it: a TIFF header and one entry, the orientation tag.
QByteArray exifOrientation(quint16 orientation)
{
    // The lengths are given because the literals hold zero bytes; without them the array would end
    // at the first one.
    QByteArray exif("MM\0*\0\0\0\x08\0\x01", 10); // big-endian; the first directory at 8, one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, one value
    // A SHORT fills only the first two bytes of the four-byte value field. Orientation 6 is stored
    // as 00 06 00 00, and the last two bytes stay zero.
    QByteArray value(4, '\0');
    qToBigEndian<quint16>(orientation, value.data());
    return exif + value + QByteArray(4, '\0'); // no next directory
}

// A PNG with its orientation in an eXIf chunk after the header.
QByteArray pngWithOrientation(const QByteArray &png, quint16 orientation)
{
    // The signature takes 8 bytes and the IHDR chunk 25: 4 for the length, 4 for the type, 13 of
    // data and 4 for the CRC. IHDR has to stay the first chunk, so the new one goes in at byte 33.
    const int afterHeader = 8 + 25;
    return png.left(afterHeader) + pngChunk("eXIf", exifOrientation(orientation)) + png.mid(afterHeader);
}

// RIFF numbers are little-endian, unlike PNG's. Data of odd length is followed by a padding byte
// that the size does not count, so that the next chunk starts at an even offset.
QByteArray riffChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(quint32(data.size()), size.data());
    return type + size + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// A WebP in the extended layout, which carries an EXIF chunk beside the picture.
QByteArray webpWithOrientation(const QByteArray &webp, const QSize &size, quint16 orientation)
{
    QByteArray extended(10, '\0');
    extended[0] = 0x08; // EXIF present
    // Width and height are stored less one, in 24 bits each. The 32-bit write of the width also
    // reaches the byte where the height begins, so the height has to be written after it.
    qToLittleEndian<quint32>(quint32(size.width() - 1), extended.data() + 4);
    qToLittleEndian<quint32>(quint32(size.height() - 1), extended.data() + 7);
    // The first 12 bytes of the plain file are its RIFF header and the WEBP mark. They are dropped
    // and made anew, and only the picture's own chunk is carried over, between the extended header
    // and the EXIF data.
    const QByteArray body = "WEBP" + riffChunk("VP8X", extended.left(10)) + webp.mid(12)
                            + riffChunk("EXIF", exifOrientation(orientation));
    QByteArray riffSize(4, '\0');
    // The size counts everything after the first 8 bytes of the file, the WEBP mark included.
    qToLittleEndian<quint32>(quint32(body.size()), riffSize.data());
    return "RIFF" + riffSize + body;
}

// A BMP whose rows are stored top to bottom, as a negative height declares.
QByteArray topDownBmp(const QImage &image)
{
    // The writer stores the bottom row first. Mirroring the picture beforehand puts its real top
    // row first in the file, and the negative height then tells a reader so. Without the mirroring
    // the picture would come out upside down.
    QByteArray bmp = encoded(image.mirrored(false, true), "bmp");
    // The height stands at byte 22, after the 14 bytes of the file header and 8 bytes into the
    // information header. For the default picture it becomes -200.
    qToLittleEndian<qint32>(-image.height(), bmp.data() + 22);
    return bmp;
}

// Right-clicks a row of the file list and chooses from its menu, as the user does:
// path names the entries, submenus first.
void chooseFromRowMenu(FileListView *view, int row, const QStringList &path)
{
    // The choice is scheduled before the click is sent, because a menu may keep control in an
    // event loop of its own until it closes. If it does not, this function returns before anything
    // is chosen, so callers wait for the effect.
    QTimer::singleShot(50, view, [path] {
        auto *top = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // A failed check in here leaves only the lambda. The test is marked as failed, but the
        // caller goes on.
        QVERIFY(top);
        QMenu *menu = top;
        for (const QString &text : path) {
            const QList<QAction *> actions = menu->actions();
            const auto found = std::find_if(actions.cbegin(), actions.cend(), [&text](QAction *a) { return a->text() == text; });
            if (found == actions.cend()) {
                top->close();
                QFAIL(qPrintable(QStringLiteral("no entry %1").arg(text)));
            }
            // Submenus are walked through their actions and not opened on screen. A path that ends
            // on a submenu would trigger nothing, so its last entry has to be a plain action.
            if ((*found)->menu()) {
                menu = (*found)->menu();
            } else {
                (*found)->trigger();
                break;
            }
        }
        // A triggered action does not close the menu by itself, as a click on it would, so the
        // menu is closed here to give control back.
        top->close();
    });
    // Row rectangles are in the viewport's coordinates, so the event goes to the viewport and not
    // to the view itself.
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &click);
}

// Allows for the small shifts of lossy compression and scaling. Red and blue differ by 255 in two
// channels, so a tolerance of 40 cannot confuse them.
bool isNear(const QColor &found, const QColor &expected)
{
    return qAbs(found.red() - expected.red()) < 40 && qAbs(found.green() - expected.green()) < 40
           && qAbs(found.blue() - expected.blue()) < 40;
}

} // namespace

class PicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void marksPicturesThatWouldPrintBlurred_data();
    void marksPicturesThatWouldPrintBlurred();
    void readsEveryKindByContent_data();
    void readsEveryKindByContent();
    void turnsPhotosUpright_data();
    void turnsPhotosUpright();
    void transparentPictureLiesOnWhite();
    void scalesPicturesDownToThePixelBudget();
    void addsPicturesThroughTheWindow();
    void damagedPicturesAreTold_data();
    void damagedPicturesAreTold();
    void readsPicturesAsUsersHaveThem_data();
    void readsPicturesAsUsersHaveThem();
    void scalesPicturesWhoseDecodersCannot_data();
    void scalesPicturesWhoseDecodersCannot();
    void exportsAPhotoCompactly();
    void keepsTheLargestPictureDecodable();
    void keepsAPhotographAsJpegAndPrintAsLossless();
    void letsTheLeastRecentlyUsedStoredPagesGoFirst();
    void keepsAPhotoAtWhatTheSheetsPrint_data();
    void keepsAPhotoAtWhatTheSheetsPrint();
    void exportsTurnedAndCopiedInvoices();
    void findsTheInkOfAPage_data();
    void findsTheInkOfAPage();
    void trimsWhiteMarginsWhenAsked();

private:
    QString write(const QString &name, const QByteArray &bytes) { return Fixtures::write(dir.path(), name, bytes); }

    // Shared by the tests, some of which use the same name, such as scan.png, so a test writes its
    // file before reading it and does not rely on one left by another.
    QTemporaryDir dir;
};

void PicturesTest::initTestCase()
{
    // Qt Test runs this first and skips the tests if it fails, so they need not check the folder
    // again.
    QVERIFY(dir.isValid());
}

void PicturesTest::readsEveryKindByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("JPEG") << "scan.jpg" << QByteArray("jpeg");
    QTest::newRow("PNG") << "scan.png" << QByteArray("png");
    QTest::newRow("BMP") << "scan.bmp" << QByteArray("bmp");
    QTest::newRow("TIFF") << "scan.tif" << QByteArray("tiff");
    QTest::newRow("WebP") << "scan.webp" << QByteArray("webp");
    // The name claims a PDF, so only a look at the content can give the right answer. The next row
    // has no suffix to go by at all.
    QTest::newRow("a PNG named .pdf") << "scan.pdf" << QByteArray("png");
    QTest::newRow("a JPEG without a suffix") << "scan" << QByteArray("jpeg");
}

void PicturesTest::readsEveryKindByContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);

    const QString path = write(name, encoded(redOverBlue(), format));
    QCOMPARE(int(invoiceFormatOf(path)), int(InvoiceFormat::Picture));
    const QImage page = renderFirstInvoicePage(path);
    QCOMPARE(page.size(), QSize(300, 200));
    // Code that takes the page afterwards meets one pixel layout, whichever decoder supplied it.
    QCOMPARE(page.format(), QImage::Format_RGB32);
    QVERIFY(isNear(page.pixelColor(150, 40), Qt::red));
    QVERIFY(isNear(page.pixelColor(150, 160), Qt::blue));
}

void PicturesTest::turnsPhotosUpright_data()
{
    QTest::addColumn<int>("transformation");
    // Positions on the turned page, which is 200 wide and 300 high. A quarter turn clockwise
    // brings the red top to the right half, so red is looked for at x 160 and blue at x 40.
    QTest::addColumn<QPoint>("redAt");
    QTest::addColumn<QPoint>("blueAt");

    // The camera was held sideways: the picture's top is at one side and its tag says so.
    QTest::newRow("orientation 6: turned a quarter clockwise")
            << int(QImageIOHandler::TransformationRotate90) << QPoint(160, 150) << QPoint(40, 150);
    QTest::newRow("orientation 8: turned a quarter anticlockwise")
            << int(QImageIOHandler::TransformationRotate270) << QPoint(40, 150) << QPoint(160, 150);
}

void PicturesTest::turnsPhotosUpright()
{
    QFETCH(int, transformation);
    QFETCH(QPoint, redAt);
    QFETCH(QPoint, blueAt);

    const QString path = write(QStringLiteral("sideways.jpg"),
                               encoded(redOverBlue(), "jpeg", QImageIOHandler::Transformations(transformation)));
    const QImage page = renderFirstInvoicePage(path);
    // Width and height have changed places, which a reader that ignores the tag would miss. The
    // colours then tell a turn to the right from one to the left.
    QCOMPARE(page.size(), QSize(200, 300));
    QVERIFY(isNear(page.pixelColor(redAt), Qt::red));
    QVERIFY(isNear(page.pixelColor(blueAt), Qt::blue));
}

void PicturesTest::transparentPictureLiesOnWhite()
{
    QImage clear(100, 60, QImage::Format_ARGB32);
    // These pixels are black with an alpha of zero, so merely dropping the alpha channel would
    // give a black page.
    clear.fill(Qt::transparent);
    const QImage page = renderFirstInvoicePage(write(QStringLiteral("clear.png"), encoded(clear, "png")));
    QCOMPARE(page.pixelColor(50, 30), QColor(Qt::white));
}

void PicturesTest::scalesPicturesDownToThePixelBudget()
{
    // 8,000 x 5,200: 41.6 million pixels, over the budget of 40.
    const QString path = write(QStringLiteral("large.jpg"), encoded(redOverBlue(QSize(8000, 5200)), "jpeg"));
    // A fit to the budget would need only about 2 % off each side. The size expected below is
    // exactly half, 10.4 million pixels, so it pins down scaling by a whole step.
    const QImage page = renderFirstInvoicePage(path);
    QVERIFY(!page.isNull());
    // Halved while decoding, never allocated whole.
    QCOMPARE(page.size(), QSize(4000, 2600));
    QVERIFY(isNear(page.pixelColor(2000, 600), Qt::red));
    QVERIFY(isNear(page.pixelColor(2000, 2000), Qt::blue));
}

void PicturesTest::addsPicturesThroughTheWindow()
{
    const QString png = write(QStringLiteral("收据.png"), encoded(redOverBlue(), "png"));
    const QString photo = write(QStringLiteral("photo.jpg"), encoded(redOverBlue(QSize(400, 300)), "jpeg",
                                                                     QImageIOHandler::TransformationRotate90));
    MainWindow window;
    window.addFiles({png, photo});

    QCOMPARE(fileRowNames(window), QStringList({"收据.png", "photo.jpg"}));
    QCOMPARE(window.sheetOrderImages().at(0).size(), QSize(300, 200));
    QCOMPARE(window.sheetOrderImages().at(1).size(), QSize(300, 400)); // upright
    // The two pictures share one sheet.
    QCOMPARE(sheetLabels(window).size(), 1);
}

void PicturesTest::damagedPicturesAreTold_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("told"); // what the file is told to be, by its content

    const QByteArray jpeg = encoded(redOverBlue(QSize(600, 400)), "jpeg");
    const QByteArray png = encoded(redOverBlue(QSize(600, 400)), "png");
    const QString picture = QStringLiteral("无法加载图片文件：");
    QTest::newRow("a truncated JPEG") << "cut.jpg" << jpeg.left(jpeg.size() * 2 / 3) << picture;
    QTest::newRow("a truncated PNG") << "cut.png" << png.left(png.size() / 2) << picture;
    // The content is neither a picture nor a PDF. The suffix is not believed, and the message is
    // the one for PDF files.
    QTest::newRow("a picture's name over text: no picture")
            << "notes.jpg" << QByteArray("just some notes\n") << QStringLiteral("无法加载PDF文件：");
    // The file itself is tiny, so only the size in its header can give it away, before memory for
    // the pixels is asked for.
    QTest::newRow("a PNG declaring 60000 x 60000 pixels") << "huge.png" << hugeDeclaredPng() << picture;
    // Without a check, the rows it lacks show what the worker's memory held last.
    const QByteArray bmp = encoded(redOverBlue(QSize(600, 400)), "bmp");
    QTest::newRow("a BMP cut to its first tenth") << "cut.bmp" << bmp.left(bmp.size() / 10) << picture;
    // The end marker is in place although the last tenth of the data is gone, so looking for the
    // marker alone would accept this file.
    QTest::newRow("a JPEG cut at 90 % with its end marker put back")
            << "patched.jpg" << jpeg.left(jpeg.size() * 9 / 10) + "\xff\xd9" << picture;
}

void PicturesTest::damagedPicturesAreTold()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, told);

    const QString good = write(QStringLiteral("good.png"), encoded(redOverBlue(), "png"));
    const QString damaged = write(name, bytes);
    MainWindow window;
    DialogDriver dialogs;
    // The answer has to be ready before the files are added, since the message box waits for one
    // while addFiles is still running.
    dialogs.press(QMessageBox::Ok);
    QElapsedTimer timer;
    timer.start();
    // The damaged file comes first, so the good one is listed only if loading goes on after the
    // failure.
    window.addFiles({damaged, good});

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("错误"));
    // The message ends with the full path, while the list shows just the name.
    QCOMPARE(dialogs.seen().at(0).text, told + damaged);
    QCOMPARE(fileRowNames(window), QStringList({"good.png"}));
    // Told at once, not after the worker's time limit.
    QVERIFY2(timer.elapsed() < 10'000, qPrintable(QString::number(timer.elapsed())));
}

void PicturesTest::readsPicturesAsUsersHaveThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    const QImage picture = redOverBlue();
    const QByteArray jpeg = encoded(picture, "jpeg");
    // The data begins like an MP4 file. The literal is split in two because the f of ftyp is a hex
    // digit and would otherwise be read as part of the escape before it.
    QTest::newRow("a motion photo: a video after the JPEG's end")
            << "motion.jpg" << jpeg + QByteArray("\0\0\0\x18" "ftypmp42", 12) + QByteArray(300'000, 'v');
    QTest::newRow("a JPEG padded after its end") << "padded.jpg" << jpeg + QByteArray(8192, '\0');
    QTest::newRow("a BMP stored top-down") << "topdown.bmp" << topDownBmp(picture);
    const QByteArray png = encoded(picture, "png");
    // The text chunk goes in right after the header, so the PDF mark stands near the start of the
    // file, where a loose search for it would take the picture for a PDF. The PNG signature has to
    // win.
    QTest::newRow("a PNG whose text says %PDF-")
            << "note.png" << png.left(33) + pngChunk("tEXt", QByteArray("Comment\0scanned from %PDF-1.7 file", 35)) + png.mid(33);
    // Stored turned a quarter anticlockwise, with the tag that turns it back.
    const QImage stored = picture.transformed(QTransform().rotate(-90));
    QTest::newRow("a PNG with its orientation in eXIf")
            << "tagged.png" << pngWithOrientation(encoded(stored, "png"), 6);
    QTest::newRow("a WebP with its orientation in EXIF")
            << "tagged.webp" << webpWithOrientation(encoded(stored, "webp"), stored.size(), 6);
}

void PicturesTest::readsPicturesAsUsersHaveThem()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    const QString path = write(name, bytes);
    QCOMPARE(int(invoiceFormatOf(path)), int(InvoiceFormat::Picture));
    const RenderedInvoice invoice = renderFirstInvoice(path);
    QCOMPARE(int(invoice.failure), int(LoadFailure::None));
    // An ignored tag would leave 200 x 300 here in the two tagged rows.
    QCOMPARE(invoice.page.size(), QSize(300, 200));
    // Red above blue: read whole, and the right way up.
    QVERIFY(isNear(invoice.page.pixelColor(150, 40), Qt::red));
    QVERIFY(isNear(invoice.page.pixelColor(150, 160), Qt::blue));
}

void PicturesTest::scalesPicturesWhoseDecodersCannot_data()
{
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("BMP") << QByteArray("bmp");
    QTest::newRow("TIFF") << QByteArray("tiff");
    QTest::newRow("WebP") << QByteArray("webp");
}

void PicturesTest::scalesPicturesWhoseDecodersCannot()
{
    QFETCH(QByteArray, format);

    // 8,000 x 5,200: 41.6 million pixels, over the budget of 40; these decoders read whole.
    const QString path = write(QStringLiteral("large.") + QString::fromLatin1(format),
                               encoded(redOverBlue(QSize(8000, 5200)), format));
    const RenderedInvoice invoice = renderFirstInvoice(path);
    QCOMPARE(int(invoice.failure), int(LoadFailure::None));
    // The same size as for the JPEG of these dimensions, so the result does not depend on whether
    // the decoder can scale by itself.
    QCOMPARE(invoice.page.size(), QSize(4000, 2600));
    QVERIFY(isNear(invoice.page.pixelColor(2000, 600), Qt::red));
    QVERIFY(isNear(invoice.page.pixelColor(2000, 2000), Qt::blue));
}

void PicturesTest::exportsAPhotoCompactly()
{
    // A photograph goes into the PDF as JPEG, not as many times its size of raw pixels.
    const QImage noise = [] {
        // Neighbouring pixels differ strongly, so lossless compression gains little and the size
        // of the PDF shows how the picture was stored.
        QImage image(1200, 900, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x + y * 5) % 256));
        return image;
    }();
    // The source is a PNG, so there is no JPEG data to hand through: the export has to make its
    // own.
    const QString photo = write(QStringLiteral("photo.png"), encoded(noise, "png"));
    MainWindow window;
    window.addFiles({photo});
    const QString pdf = dir.filePath(QStringLiteral("photo.pdf"));
    QVERIFY(writeSheetsPdf(pdf, window.sheetOrderImages(), 2));
    QCOMPARE(PdfPages::count(pdf), 1);
    // The limit is one byte a pixel, 1,080,000 bytes. Raw RGB would take three times that.
    QVERIFY2(QFileInfo(pdf).size() < qint64(noise.width()) * noise.height(), qPrintable(QString::number(QFileInfo(pdf).size())));
}

// A photo as large as the program takes (36.75 megapixels here) is kept as a PNG whose
// 32-bit pixels pass Qt's default 128 MB limit for one image: it still decodes, to be
// exported and printed.
void PicturesTest::keepsTheLargestPictureDecodable()
{
    QImage photo(7000, 5250, QImage::Format_RGB32);
    quint32 noise = 1;
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            line[x] = qRgb(int(noise >> 24), int(noise >> 16) & 0xff, (x + y) & 0xff);
        }
    }
    const InvoiceImage kept = InvoiceImage::fromImage(photo, QSize(600, 600));
    QCOMPARE(kept.encoding(), InvoiceImage::Encoding::Png);
    const QImage decoded = kept.decoded();
    QCOMPARE(decoded.size(), photo.size());
    QCOMPARE(decoded.pixel(6999, 5249), photo.pixel(6999, 5249));
}

// A photograph's grain is kept as JPEG, at a fraction of its lossless size and unseen when
// printed; a picture of text and lines, a screenshot, stays lossless. A JPEG of another
// size than its page says is refused before it is decoded.
void PicturesTest::keepsAPhotographAsJpegAndPrintAsLossless()
{
    QImage grain(1654, 1169, QImage::Format_RGB32);
    quint32 noise = 7;
    for (int y = 0; y < grain.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grain.scanLine(y));
        for (int x = 0; x < grain.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            // Paper's grain and the sensor's noise, as a camera sees them.
            const int paper = 170 + int(noise >> 26) + (x / 40 + y / 30) % 16;
            line[x] = qRgb(paper, paper - int((noise >> 8) & 7), paper - 10 - int((noise >> 16) & 7));
        }
    }
    const InvoiceImage photo = InvoiceImage::fromPicture(grain, QSize(600, 600));
    QCOMPARE(photo.encoding(), InvoiceImage::Encoding::Jpeg);
    QVERIFY2(photo.bytes().size() * 3 < InvoiceImage::fromImage(grain, QSize(600, 600)).bytes().size(),
             qPrintable(QString::number(photo.bytes().size())));
    const QImage decoded = photo.decoded();
    QCOMPARE(decoded.size(), grain.size());
    qint64 difference = 0;
    for (int y = 0; y < grain.height(); y += 7) {
        for (int x = 0; x < grain.width(); x += 7)
            difference += qAbs(qGray(decoded.pixel(x, y)) - qGray(grain.pixel(x, y)));
    }
    const qint64 samples = qint64((grain.height() + 6) / 7) * ((grain.width() + 6) / 7);
    QVERIFY2(difference < 8 * samples, qPrintable(QString::number(double(difference) / samples)));
    // Its copy for the preview too: a few tens of kilobytes, not a few hundred.
    QVERIFY(InvoiceImage::holdsPreviewOf(photo.compressedPreview(), photo.previewSize()));
    QVERIFY(!InvoiceImage::holdsPreviewOf(photo.compressedPreview(), photo.previewSize() / 2));
    QVERIFY2(photo.compressedPreview().size() < 100 * 1024, qPrintable(QString::number(photo.compressedPreview().size())));
    QCOMPARE(photo.previewCopy().size(), photo.previewSize());
    QVERIFY(InvoiceImage::mayHoldPageOf(photo.bytes(), InvoiceImage::Encoding::Jpeg, grain.size()));
    QVERIFY(!InvoiceImage::mayHoldPageOf(photo.bytes(), InvoiceImage::Encoding::Jpeg, grain.size() / 2));

    const QImage text = renderFirstInvoicePage(Fixtures::write(dir.path(), QStringLiteral("screen.pdf"), Fixtures::invoice(3)));
    const InvoiceImage screenshot = InvoiceImage::fromPicture(text, QSize(600, 600));
    QCOMPARE(screenshot.encoding(), InvoiceImage::Encoding::ZstdRgb888);
    QCOMPARE(screenshot.decoded(), text.convertToFormat(QImage::Format_RGB32));
}

// Past the budget, the stored pages used longest ago leave memory first; a page not stored
// stays, and a page read back is the page kept, or nothing where its bytes changed.
void PicturesTest::letsTheLeastRecentlyUsedStoredPagesGoFirst()
{
    PageBudget &budget = PageBudget::instance();
    const qint64 before = budget.limit();
    QList<InvoiceImage> pages;
    QList<QByteArray> stored;
    for (int seed = 0; seed < 4; ++seed) {
        QImage page(800, 600, QImage::Format_RGB32);
        quint32 noise = quint32(seed) + 1;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                noise = noise * 1664525u + 1013904223u;
                page.setPixel(x, y, noise | 0xff000000u);
            }
        }
        pages.append(InvoiceImage::fromImage(page, QSize(100, 100)));
        stored.append(pages.last().bytes());
    }
    const qint64 pageBytes = stored.first().size();
    budget.setLimit(budget.inMemory() - pageBytes / 2); // one page too many
    // The first three are stored, the first used last of them; the fourth is not stored.
    for (int index : {1, 2, 0}) {
        pages.at(index).setStored([&stored, index] { return std::optional<QByteArray>(stored.at(index)); },
                                  InvoiceImage::digestOf(stored.at(index)));
        QVERIFY(!pages.at(index).bytes().isEmpty());
    }
    budget.enforce();
    QVERIFY(!pages.at(1).isInMemory());
    QVERIFY(pages.at(2).isInMemory());
    QVERIFY(pages.at(0).isInMemory());
    QVERIFY(pages.at(3).isInMemory());
    QCOMPARE(pages.at(1).bytes(), stored.at(1));
    // Read back, it was used last: the one used longest ago goes instead.
    QVERIFY(!pages.at(2).isInMemory());
    // Bytes that are not those stored are no page.
    stored[2][100] = char(stored.at(2).at(100) ^ 1);
    QVERIFY(pages.at(2).decoded().isNull());
    budget.setLimit(before);
}

void PicturesTest::keepsAPhotoAtWhatTheSheetsPrint_data()
{
    QTest::addColumn<QSize>("taken");
    QTest::addColumn<QSize>("kept");

    // At most 200 dpi over a whole A4 page, 1654 x 2339, either way up.
    QTest::newRow("a phone's 12 megapixels") << QSize(4032, 3024) << QSize(2205, 1654);
    QTest::newRow("upright") << QSize(3024, 4032) << QSize(1654, 2205);
    QTest::newRow("a long roll") << QSize(1000, 4000) << QSize(584, 2339);
    QTest::newRow("a phone's screenshot, as it is") << QSize(1080, 2280) << QSize(1080, 2280);
    QTest::newRow("a small scan, as it is") << QSize(1200, 900) << QSize(1200, 900);
    QTest::newRow("a sliver keeps a pixel's width") << QSize(2, 10000) << QSize(1, 2339);
}

// A photo is kept at what the sheets can print, not at the camera's size: a quarter of the
// memory and of the session's store.
void PicturesTest::keepsAPhotoAtWhatTheSheetsPrint()
{
    QFETCH(QSize, taken);
    QFETCH(QSize, kept);
    const QString photo = write(QStringLiteral("taken.jpg"), encoded(redOverBlue(taken), "jpg"));
    MainWindow window;
    window.addFiles({photo});
    QCOMPARE(window.invoices().count(), 1);
    QCOMPARE(window.invoices().at(0).image.size(), kept);
    QVERIFY(isNear(window.invoices().at(0).image.decoded().pixelColor(kept.width() / 2, kept.height() / 4), Qt::red));
}

void PicturesTest::exportsTurnedAndCopiedInvoices()
{
    // Red above blue, landscape: a quarter turn to the right brings red to the right side.
    const QString first = write(QStringLiteral("first.png"), encoded(redOverBlue(), "png"));
    const QString second = write(QStringLiteral("second.png"), encoded(Fixtures::solidImage(QSize(300, 200), Qt::green), "png"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.addFiles({first, second});
    // On a busy machine adding may show its progress, which takes the activation away: the
    // window asks for it back, and the shortcut is heard once it has it.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    FileListView *view = fileList(window);
    view->selectRows({0});
    QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_R));
    QCOMPARE(window.invoices().at(0).quarterTurns, 1);
    // The first invoice now counts twice and the second once, which makes the three images waited
    // for below.
    chooseFromRowMenu(view, 0, {QStringLiteral("份数"), QStringLiteral("2")});
    QTRY_COMPARE(window.sheetOrderImages().size(), 3);
    // Counted once, shown twice.
    QCOMPARE(countText(window), QStringLiteral("已上传 2 个文件"));

    const QString pdf = dir.filePath(QStringLiteral("turned.pdf"));
    QVERIFY(writeSheetsPdf(pdf, window.sheetOrderImages(), 2));
    // Three images at two a sheet: the turned one twice on the first sheet, the green one alone on
    // the second.
    QCOMPARE(PdfPages::count(pdf), 2);
    // Both cells of the first sheet hold the turned invoice: red right of blue, upright.
    const QImage sheet = PdfPages::render(pdf, 0, 50);
    for (const double cellMiddle : {0.25, 0.75}) {
        const int y = int(sheet.height() * cellMiddle);
        // The picture's edges are searched for from both sides, so the check does not depend on
        // margins or on the scale it was fitted with. Sampling 3 pixels further in avoids the
        // blended edge.
        int left = 0;
        while (left < sheet.width() && sheet.pixelColor(left, y) == QColor(Qt::white))
            ++left;
        int right = sheet.width() - 1;
        while (right > 0 && sheet.pixelColor(right, y) == QColor(Qt::white))
            --right;
        QVERIFY2(isNear(sheet.pixelColor(left + 3, y), Qt::blue), qPrintable(sheet.pixelColor(left + 3, y).name()));
        QVERIFY2(isNear(sheet.pixelColor(right - 3, y), Qt::red), qPrintable(sheet.pixelColor(right - 3, y).name()));
    }
    // With one image left over, it stands in the upper cell, a quarter of the way down.
    QVERIFY(isNear(PdfPages::render(pdf, 1, 50).pixelColor(int(sheet.width() * 0.5), int(sheet.height() * 0.25)), Qt::green));

    // Each is a step: taken back, the list is as it was added.
    window.undoHistory().undo();
    // The steps come back in reverse order: first the copies, then the turn. The size below is
    // landscape again, which it would not be with the turn still in place.
    window.undoHistory().undo();
    QCOMPARE(centreColours(window.sheetOrderImages()).size(), 2);
    QCOMPARE(window.sheetOrderImages().first().size(), QSize(300, 200));
}

void PicturesTest::findsTheInkOfAPage_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<QRect>("ink");

    // An A4 page at 200 dpi: 7.87 pixels a millimetre, a margin of 16.
    const QSize a4(1654, 2339);
    const auto pageWith = [&a4](const std::function<void(QPainter &)> &draw) {
        QImage page = Fixtures::solidImage(a4, Qt::white);
        QPainter painter(&page);
        draw(painter);
        return page;
    };
    const auto framed = [](QPainter &painter, const QRect &box) {
        // The pen is 2 pixels wide and centred on its line, so a frame drawn one pixel further in
        // has its outer edge exactly on the box. The expected rectangles can then be worked out
        // from the box alone.
        painter.setPen(QPen(QColor(QStringLiteral("#8b4513")), 2));
        painter.drawRect(box.adjusted(1, 1, -1, -1));
        painter.drawLine(box.left(), box.center().y(), box.right(), box.center().y());
    };
    const QRect topHalf(120, 100, 1400, 1000);
    QTest::newRow("an invoice in the top half of an A4 page")
            << pageWith([&](QPainter &p) { framed(p, topHalf); }) << topHalf.adjusted(-16, -16, 16, 16);
    const QRect ticket(500, 1000, 700, 400);
    // The speck is outside the expected bounds. Had it counted, they would have stretched almost
    // to the bottom right corner of the page.
    QTest::newRow("a ticket in the middle, a speck far from it")
            << pageWith([&](QPainter &p) {
                   framed(p, ticket);
                   p.fillRect(QRect(1500, 2200, 4, 4), Qt::black); // half a millimetre of dust
               })
            << ticket.adjusted(-16, -16, 16, 16);
    // The seal ends at 1450 + 204 = 1654, the page's full width, so no margin fits to its right.
    // On the other sides the frame decides: left 120 - 16 = 104, top 100 - 16 = 84, bottom 1100 +
    // 16 = 1116.
    QTest::newRow("a seal at the page's edge is kept")
            << pageWith([&](QPainter &p) {
                   framed(p, topHalf);
                   p.setPen(QPen(Qt::red, 6));
                   p.drawEllipse(QRect(1450, 900, 204, 150));
               })
            << QRect(104, 84, 1550, 1032); // to the page's right edge
    // An empty rectangle stands for no ink found, so there is nothing to trim to.
    QTest::newRow("an all-white page keeps its size") << Fixtures::solidImage(a4, Qt::white) << QRect();
    // Every pixel counts as ink, and the margin is cut off at the picture's edges.
    QTest::newRow("a photo to its edges") << Fixtures::solidImage(QSize(1200, 900), QColor(120, 90, 60))
                                          << QRect(0, 0, 1200, 900);
}

void PicturesTest::findsTheInkOfAPage()
{
    QFETCH(QImage, page);
    QFETCH(QRect, ink);

    // 25.4 mm make an inch, so this passes the scale in pixels per millimetre.
    const QRect found = inkBounds(page, invoiceDpi / 25.4);
    // Pages rendered from PDF come in RGB888.
    QCOMPARE(inkBounds(page.convertToFormat(QImage::Format_RGB888), invoiceDpi / 25.4), found);
    if (ink.isEmpty()) {
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height())));
        return;
    }
    // To the half millimetre that the search works in.
    const auto near = [](int a, int b) { return qAbs(a - b) <= 5; };
    // Half a millimetre is about 4 pixels at this resolution, so a difference of 5 leaves room for
    // one more from rounding.
    QVERIFY2(near(found.left(), ink.left()) && near(found.top(), ink.top()) && near(found.right(), ink.right())
                     && near(found.bottom(), ink.bottom()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height())));
}

void PicturesTest::trimsWhiteMarginsWhenAsked()
{
    // The choice is stored and may be left from an earlier run, in which case the window would not
    // start with trimming off.
    QSettings().remove(QStringLiteral("sheets/autoTrim"));
    // A receipt on a large white scan.
    QImage scan = Fixtures::solidImage(QSize(1600, 1200), Qt::white);
    // The temporary painter is gone at the end of this statement, so the drawing is finished
    // before the scan is encoded.
    QPainter(&scan).fillRect(QRect(400, 300, 600, 400), Qt::blue);
    const QString path = write(QStringLiteral("scan.png"), encoded(scan, "png"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.addFiles({path});
    QCOMPARE(window.sheetOrderImages().first().size(), QSize(1600, 1200)); // off at first

    auto *autoTrim = window.findChild<QCheckBox *>(QStringLiteral("autoTrimBox"));
    QVERIFY(autoTrim);
    QCOMPARE(autoTrim->text(), QStringLiteral("自动裁剪白边"));
    autoTrim->click();
    // The receipt is 600 x 400, and 16 pixels are added on each side: 600 + 32 = 632 and 400 + 32
    // = 432.
    QCOMPARE(window.sheetOrderImages().first().size(), QSize(632, 432)); // the receipt and 2 mm around it
    QVERIFY(isNear(window.sheetOrderImages().first().decoded().pixelColor(316, 216), Qt::blue));
    QVERIFY(QSettings().value(QStringLiteral("sheets/autoTrim")).toBool());

    // This one shown whole, as its own choice; taken back, it follows the list again.
    fileList(window)->selectRows({0});
    // With trimming on for the list, this entry switches it off for the chosen row alone, so the
    // whole scan comes back.
    chooseFromRowMenu(fileList(window), 0, {QStringLiteral("裁剪白边")});
    QTRY_COMPARE(window.sheetOrderImages().first().size(), QSize(1600, 1200));
    window.undoHistory().undo();
    QCOMPARE(window.sheetOrderImages().first().size(), QSize(632, 432));
    // Switched off again, since the choice is kept in the settings and would outlast this window.
    autoTrim->click();
}

void PicturesTest::marksPicturesThatWouldPrintBlurred_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("perSheetButton");
    QTest::addColumn<bool>("blurry");

    // Two a sheet, a landscape picture takes the sheet's width inside its margins, 7.99 in.
    const QImage screenshot = Fixtures::solidImage(QSize(1000, 667), Qt::lightGray);
    QTest::newRow("a screenshot, two a sheet: 125 dpi") << "shot.png" << encoded(screenshot, "png") << "twoPerSheetButton" << true;
    QTest::newRow("the same, four a sheet, turned: 175 dpi") << "shot.png" << encoded(screenshot, "png") << "fourPerSheetButton" << false;
    QTest::newRow("a phone's photo, kept at what A4 prints: 276 dpi") << "photo.jpg" << encoded(Fixtures::solidImage(QSize(4032, 3024), Qt::lightGray), "jpg")
                                              << "twoPerSheetButton" << false;
    // A PDF page is rendered for its sheet, however small it is.
    QTest::newRow("a small PDF page") << "ticket.pdf" << Fixtures::colourPage(QSizeF(200, 100), Qt::blue) << "twoPerSheetButton" << false;
}

// A picture that would print below 150 dpi is marked 可能模糊 on its row, with its dpi in
// the tool tip, as the number per sheet changes.
void PicturesTest::marksPicturesThatWouldPrintBlurred()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, perSheetButton);
    QFETCH(bool, blurry);

    MainWindow window;
    // Chosen before the file is added, as the size in print, and with it the dpi, depends on the
    // number per sheet.
    window.findChild<QRadioButton *>(perSheetButton)->click();
    window.addFiles({Fixtures::write(dir.path(), name, bytes)});
    QCOMPARE(window.invoices().count(), 1);
    const QModelIndex row = window.invoices().index(0);
    QCOMPARE(row.data(InvoiceList::BlurryRole).toBool(), blurry);
    const QString tip = row.data(Qt::ToolTipRole).toString();
    QCOMPARE(tip.contains(QStringLiteral("可能模糊")), blurry);
    // Only one row expects the mark, so its dpi can be written out here.
    if (blurry)
        QVERIFY2(tip.contains(QStringLiteral("约 125 dpi")), qPrintable(tip));
}

// Supplies the application object that the windows need. The generated file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
