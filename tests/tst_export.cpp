/*
 * Checks what is saved, first through writeSheetsPdf directly, then through the window's buttons
 * with a DialogDriver answering the dialogs. The PDF is read back through PdfPages as page count,
 * size, text or rendered pixels, and plain colours tell which invoice was painted where. Answers
 * must be queued before the click or addFiles() call that opens a dialog, because that call
 * returns only after the dialog has closed. Sheet choices are reset before each row, while the
 * temporary folder and the window's paste sheet texts last for the whole run.
 */
#include "invoicelist/invoicelist.h"
#include "rendering/invoicepdf.h"
#include "savedfiles/proposednames.h"
#include "sheets/pastesheet.h"
#include "sheets/pdfexport.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/windowinspection.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Lets the enum be the type of a test data column, for paintsEachHalfWhereTheLayoutPutsIt().
Q_DECLARE_METATYPE(ImageDrawing)

using Fixtures::solidImage;

namespace {

// Compares channel by channel; alpha is ignored. With a tolerance of 40, a red of 215 to 255
// passes for pure red, which leaves room for smoothing at edges.
bool isNear(QRgb pixel, const QColor &colour, int tolerance = 40)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Counts strays on an area meant to be of one colour. The tolerance is only 2, so against white
// even a faint grey of 252 is counted.
int pixelsNotNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += !isNear(image.pixel(x, y), colour, 2);
    }
    return count;
}

// Smallest rectangle around all pixels of the colour. Without any it stays null, so isEmpty()
// means that the colour isn't there; a single stray pixel elsewhere widens it.
QRect boundsOf(const QImage &image, const QColor &colour, int tolerance = 40)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isNear(image.pixel(x, y), colour, tolerance))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The printed area of an A4 page in printer device pixels, as the export's printer has it.
QRect printerPageRect()
{
    // HighResolution with PDF output has 1200 device pixels an inch, the figure that
    // toRenderedPixels() divides by. Both have to change together.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    // The page without its margins, placed on the paper: its top left corner is the offset that
    // callers add to the layout's coordinates.
    return printer.pageRect(QPrinter::DevicePixel).toRect();
}

// Converts a rectangle on the printer's page to one on a page rendered at dpi. At 100 dpi, 1200
// device pixels become 100.
QRect toRenderedPixels(const QRect &devicePixels, double dpi)
{
    const double scale = dpi / 1200.0;
    // Scaled as fractions and rounded once at the end, so position and size don't each lose a part
    // of a pixel on the way.
    return QRectF(devicePixels.x() * scale, devicePixels.y() * scale, devicePixels.width() * scale,
                  devicePixels.height() * scale)
            .toRect();
}

// Finds images by their dictionaries in the raw file, which works as long as those are written
// uncompressed with /Width right after /Subtype. An image drawn several times but stored once
// appears once.
QList<int> embeddedImageWidths(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QList<int> widths;
    const QRegularExpression width(QStringLiteral("/Subtype /Image\\s*/Width (\\d+)"));
    // Latin-1 turns each byte into one character, so the binary streams between the dictionaries
    // can't upset the search.
    for (const auto &match : width.globalMatch(QString::fromLatin1(file.readAll())))
        widths.append(match.captured(1).toInt());
    return widths;
}

// A file that can't be opened gives no bytes, so a check that something is absent means little
// unless the writing was verified first.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The images as the window keeps them; one image given twice is kept once, as one
// file added twice is.
QList<InvoiceImage> kept(const QList<QImage> &images)
{
    // Copies of a QImage share their cacheKey(), while two images painted alike but separately
    // don't. Sharing therefore follows the object and not its pixels.
    QHash<qint64, InvoiceImage> keptByKey;
    QList<InvoiceImage> invoices;
    for (const QImage &image : images) {
        InvoiceImage &invoice = keptByKey[image.cacheKey()];
        // operator[] has just inserted a null entry for a new key, so only the first sight of an
        // image makes an InvoiceImage.
        if (invoice.isNull())
            invoice = InvoiceImage::fromImage(image, QSize(560, 393));
        invoices.append(invoice);
    }
    return invoices;
}

} // namespace

// Stands in for the desktop's handler of file URLs while it lives.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // The handler is called by its name, so open() has to stay a slot of a class with Q_OBJECT.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The handler is global to the process; left in place it would point at a destroyed object.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class ExportTest : public QObject
{
    Q_OBJECT

private slots:
    // Windows read their sheet choices from the settings. writesPasteSheets() leaves the paste
    // sheet chosen, and without this reset later rows would open with it.
    void init()
    {
        Fixtures::forgetHandedInInvoices();
        QSettings().remove(QStringLiteral("sheets")); // the sheets' choices as at first, unless a test makes them
    }
    void initTestCase();
    void proposesTimeStampedName_data();
    void proposesTimeStampedName();
    void writesOneA4PagePerSheet_data();
    void writesOneA4PagePerSheet();
    void paintsEachHalfWhereTheLayoutPutsIt_data();
    void paintsEachHalfWhereTheLayoutPutsIt();
    void embedsInvoicesAtTheirOwnResolution();
    void storesPhotographsLossy();
    void refusesUnwritablePaths_data();
    void refusesUnwritablePaths();
    void downloadWithoutInvoicesWarns();
    void cancelledDownloadWritesNothing();
    void downloadWritesTheChosenPathSilently();
    void writesPasteSheets_data();
    void writesPasteSheets();
    void marksRepeatsOnPasteSheetsInBothFaces_data();
    void marksRepeatsOnPasteSheetsInBothFaces();
    void neverSavesOverAnInvoiceOfTheList_data();
    void neverSavesOverAnInvoiceOfTheList();
    void failedDownloadIsReported_data();
    void failedDownloadIsReported();
    void marginsFollowTheChoice_data();
    void marginsFollowTheChoice();
    void savedFileIsNotedWithItsFolder_data();
    void savedFileIsNotedWithItsFolder();

private:
    QTemporaryDir dir;
    // Filled by the window's row of marksRepeatsOnPasteSheetsInBothFaces() and read by the row
    // after it. It outlives a single row because it belongs to the test object.
    QStringList pasteSheetsOfTheWindow; // the text of each, for the command line's to match
};

void ExportTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

void ExportTest::proposesTimeStampedName_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");

    QTest::newRow("leading zeros everywhere") << QDateTime(QDate(2026, 1, 5), QTime(7, 8, 9))
                                              << QStringLiteral("20260105_070809_new_file.pdf");
    QTest::newRow("24-hour clock") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))
                                   << QStringLiteral("20261231_235959_new_file.pdf");
    QTest::newRow("midnight") << QDateTime(QDate(2027, 2, 1), QTime(0, 0, 0))
                              << QStringLiteral("20270201_000000_new_file.pdf");
}

void ExportTest::proposesTimeStampedName()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    // The time is passed in and not taken from the clock, so whole names can be compared: 7:08:09
    // on 5 January 2026 has to become 20260105_070809.
    QCOMPARE(proposedPdfFileName(time), expected);
}

void ExportTest::writesOneA4PagePerSheet_data()
{
    QTest::addColumn<int>("invoices");
    QTest::addColumn<int>("pages");

    // Half the invoices, rounded up: 1 and 2 take one page, 3 and 4 take two, 5 takes three.
    for (int invoices = 1; invoices <= 5; ++invoices)
        QTest::addRow("n = %d", invoices) << invoices << (invoices + 1) / 2;
}

void ExportTest::writesOneA4PagePerSheet()
{
    QFETCH(int, invoices);
    QFETCH(int, pages);

    const QString path = dir.filePath(QStringLiteral("pages.pdf"));
    // The list repeats one QImage, so kept() gives a single shared image drawn many times.
    QVERIFY(writeSheetsPdf(path, kept(QList<QImage>(invoices, solidImage(QSize(400, 300), Qt::red))), 2));
    QCOMPARE(PdfPages::count(path), pages);
    for (int page = 0; page < pages; ++page) {
        const QSizeF size = PdfPages::pageSize(path, page);
        // A4 in points: 210 mm / 25.4 * 72 is 595.3, and 297 mm gives 841.9. Half a point is
        // allowed for rounding.
        QVERIFY2(qAbs(size.width() - 595.3) < 0.5 && qAbs(size.height() - 841.9) < 0.5,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }
}

void ExportTest::paintsEachHalfWhereTheLayoutPutsIt_data()
{
    QTest::addColumn<ImageDrawing>("drawing");

    QTest::newRow("invoices at their own resolution") << ImageDrawing::OwnResolution;
    QTest::newRow("invoices pre-scaled to the printer") << ImageDrawing::PreScaled;
}

// Paints three colours on two sheets, renders them and compares the bounds of each colour with the
// layout's own figures, once for each way of drawing.
void ExportTest::paintsEachHalfWhereTheLayoutPutsIt()
{
    QFETCH(ImageDrawing, drawing);

    // Two landscape invoices and an upright one, so fitting by width and by height are both
    // covered. Three also leave the last half empty.
    const QList<QImage> images{solidImage(QSize(1890, 1102), Qt::red), solidImage(QSize(1654, 2339), Qt::green),
                               solidImage(QSize(1890, 1102), Qt::blue)};
    const QString path = dir.filePath(QStringLiteral("halves.pdf"));
    QVERIFY(writeSheetsPdf(path, kept(images), 2, drawing));

    const double dpi = 100;
    const QRect page = printerPageRect();
    // Built for the printable area, so its coordinates start at that area's corner and need the
    // origin added before they are compared with the paper.
    const SheetLayout layout(2, page.size());
    const QPoint origin = page.topLeft();
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
    for (int sheet = 0; sheet < 2; ++sheet) {
        const QImage rendered = PdfPages::render(path, sheet, dpi);
        // The first cut line's row on the rendered page. A line at device row 6000 counted from
        // the paper's top would be row 500 at 100 dpi.
        const int cutRow = qRound((origin.y() + layout.cutLines().at(0).y1()) * dpi / 1200.0);
        for (int half = 0; half < 2; ++half) {
            const int index = sheet * 2 + half;
            // On the second sheet the lower half has index 1 * 2 + 1 = 3, one past the last image.
            if (index >= images.size()) {
                // The lower half of the last sheet stays blank.
                const QImage lowerHalf = rendered.copy(0, cutRow + 2, rendered.width(), rendered.height() - cutRow - 2);
                // The copy starts two rows below the cut line, so its dashes aren't taken for
                // something painted on the blank half.
                QCOMPARE(pixelsNotNear(lowerHalf, Qt::white), 0);
                continue;
            }
            const QRect expected = toRenderedPixels(layout.placement(images.at(index).size(), half).translated(origin), dpi);
            const QRect found = boundsOf(rendered, colours.at(index));
            // Each edge may be one pixel off, since the PDF's fractional positions and the
            // expected rectangle are rounded separately.
            QVERIFY2(qAbs(found.left() - expected.left()) <= 1 && qAbs(found.top() - expected.top()) <= 1
                             && qAbs(found.right() - expected.right()) <= 1
                             && qAbs(found.bottom() - expected.bottom()) <= 1,
                     qPrintable(QStringLiteral("image %1: found %2,%3 %4x%5, expected %6,%7 %8x%9")
                                        .arg(index).arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height())
                                        .arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height())));
        }
        // The cut line: grey dashes across the page between the halves.
        int greyPixels = 0;
        // Three rows are searched because the thin line may fall beside the rounded row. Grey here
        // means 129 to 249 in each channel, which leaves out the white paper.
        for (int y = cutRow - 1; y <= cutRow + 1; ++y) {
            for (int x = 0; x < rendered.width(); ++x)
                greyPixels += qGray(rendered.pixel(x, y)) < 250 && isNear(rendered.pixel(x, y), QColor(0xbd, 0xbd, 0xbd), 60);
        }
        // The line is dashed, so it can't fill the width. At 100 dpi an A4 page is about 827
        // pixels wide, so more than 206 grey ones are needed, too many for a few strays.
        QVERIFY2(greyPixels > rendered.width() / 4, qPrintable(QString::number(greyPixels)));
    }
}

void ExportTest::embedsInvoicesAtTheirOwnResolution()
{
    const auto invoice = InvoicePdf::open(Fixtures::write(dir.path(), QStringLiteral("invoice.pdf"), Fixtures::invoice()));
    const QImage image = invoice->renderFirstValidPage();
    const QString own = dir.filePath(QStringLiteral("own.pdf"));
    const QString preScaled = dir.filePath(QStringLiteral("prescaled.pdf"));
    // The same image is given for both halves, so a single stored image shows that the file shares
    // it.
    QVERIFY(writeSheetsPdf(own, kept({image, image}), 2, ImageDrawing::OwnResolution));
    QVERIFY(writeSheetsPdf(preScaled, kept({image, image}), 2, ImageDrawing::PreScaled));

    // One image object, shared by both halves, with the invoice's own pixels, stored
    // without loss: text and lines stay sharp.
    QCOMPARE(embeddedImageWidths(own), QList<int>({image.width()}));
    // DCTDecode is the PDF filter for JPEG data; its absence means that the invoice was stored
    // without that loss.
    QVERIFY(!fileBytes(own).contains("/DCTDecode"));
    // Pre-scaling stores the pixels of the printer's resolution and so a far wider image. value(0)
    // is 0 if no image was found, which fails the check too.
    QVERIFY(embeddedImageWidths(preScaled).value(0) > 4 * image.width());
}

void ExportTest::storesPhotographsLossy()
{
    const auto photo = InvoicePdf::open(Fixtures::write(dir.path(), QStringLiteral("photo.pdf"), Fixtures::photographicPage()));
    const QString path = dir.filePath(QStringLiteral("photo-out.pdf"));
    QVERIFY(writeSheetsPdf(path, kept({photo->renderFirstValidPage()}), 2));
    // The counterpart to the invoice above: a photographic page must choose JPEG by its content,
    // as the call asks for nothing special.
    QVERIFY(fileBytes(path).contains("/DCTDecode"));
}

void ExportTest::refusesUnwritablePaths_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("folder that does not exist") << QStringLiteral("missing/out.pdf");
    QTest::newRow("path that is a folder") << QStringLiteral("folder");
}

void ExportTest::refusesUnwritablePaths()
{
    QFETCH(QString, path);
    // Has to exist before the call, so that the second row meets a folder where its file should
    // go. For the other row it does no harm.
    QDir(dir.path()).mkpath(QStringLiteral("folder"));
    const QString fullPath = dir.filePath(path);

    QVERIFY(!writeSheetsPdf(fullPath, kept({solidImage(QSize(100, 100), Qt::red)}), 2));
    QVERIFY(!QFileInfo(fullPath).isFile());
    // A refused save must not leave a newly made folder behind.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir()); // left untouched
}

void ExportTest::downloadWithoutInvoicesWarns()
{
    MainWindow window;
    DialogDriver dialogs;
    // Queued before the click: click() returns only once the message has been closed.
    dialogs.press(QMessageBox::Ok);
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();

    // One dialog in all, so the warning comes in place of the save dialog and not before it.
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("提示"));
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("请先上传PDF文件"));
}

void ExportTest::cancelledDownloadWritesNothing()
{
    // A folder of its own, so the listing at the end shows only what this test put there.
    QTemporaryDir target;
    MainWindow window;
    window.addFiles({Fixtures::write(target.path(), QStringLiteral("in.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red))});
    DialogDriver dialogs;
    dialogs.cancel();
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("保存PDF文件"));
    // For a file dialog the recorded text is its name filter.
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("PDF文件 (*.pdf)"));
    // The name is made from the current time, so only its shape can be checked: eight digits, six
    // digits and the fixed ending.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}_new_file\\.pdf$")).match(dialogs.seen().at(0).fileName).hasMatch(),
             qPrintable(dialogs.seen().at(0).fileName));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList({"in.pdf"}));
}

void ExportTest::downloadWritesTheChosenPathSilently()
{
    MainWindow window;
    const QString input = Fixtures::write(dir.path(), QStringLiteral("in.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red));
    {
        // In a scope of its own, so that this driver is gone before the next one is made for the
        // save dialog.
        DialogDriver repeats;
        repeats.click(QStringLiteral("仍然添加"));
        // One file given three times, with the repeats kept, makes three invoices and therefore
        // the two pages expected below.
        window.addFiles({input, input, input});
    }
    // No suffix is added: the file gets exactly the chosen name.
    const QString path = dir.filePath(QStringLiteral("merged"));
    DialogDriver dialogs;
    dialogs.saveAs(path);
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();

    QCOMPARE(dialogs.seen().size(), 1); // no message after the file dialog, a note instead
    QCOMPARE(PdfPages::count(path), 2);
    // isHidden() and not isVisible(), because the window is never shown here, and a child of a
    // window that isn't shown is never visible.
    QVERIFY(!window.findChild<QFrame *>(QStringLiteral("noteBar"))->isHidden());
}

void ExportTest::neverSavesOverAnInvoiceOfTheList_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("the sheets") << QStringLiteral("downloadButton");
    QTest::newRow("the list") << QStringLiteral("exportListButton");
}

// Tries to save over a listed invoice with each of the two buttons, then checks the refusal, the
// file's bytes and that no note claims a save.
void ExportTest::neverSavesOverAnInvoiceOfTheList()
{
    QFETCH(QString, button);

    MainWindow window;
    const QByteArray original = Fixtures::colourPage(QSizeF(200, 100), Qt::red);
    const QString invoice = Fixtures::write(dir.path(), QStringLiteral("invoice.pdf"), original);
    window.addFiles({invoice});
    DialogDriver dialogs;
    dialogs.saveAs(invoice);
    // The refusal shows over the save dialog, which stays for another name: cancelled here.
    dialogs.answer([](QWidget *refusal) {
        // The refusal's parent is the save dialog, the only way to reach it from here.
        QWidget *saveDialog = refusal->parentWidget();
        static_cast<QDialog *>(refusal)->accept();
        // Queued, so that the refusal has closed and its own event loop has returned before the
        // save dialog under it is rejected.
        QMetaObject::invokeMethod(static_cast<QDialog *>(saveDialog), &QDialog::reject, Qt::QueuedConnection);
    });
    window.findChild<QPushButton *>(button)->click();

    // No question whether to replace it: the refusal comes first.
    QCOMPARE(dialogs.seen().size(), 2);
    // Entry 0 is the save dialog; the refusal comes after it and names the full path.
    QCOMPARE(dialogs.seen().at(1).text, QStringLiteral("不能覆盖列表中的发票原件：") + invoice);
    QFile kept(invoice);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), original);
    QVERIFY(window.findChild<QFrame *>(QStringLiteral("noteBar"))->isHidden());
}

void ExportTest::failedDownloadIsReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists"); // the file dialog asks whether to replace it first
    QTest::addColumn<QString>("reason");

    QTest::newRow("a folder that does not exist")
            << QStringLiteral("no-such-folder/out.pdf") << false << QStringLiteral("文件夹不存在");
    QTest::newRow("a read-only file: kept as it is")
            << QStringLiteral("read-only.pdf") << true << QStringLiteral("目标文件为只读");
}

void ExportTest::failedDownloadIsReported()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(QString, reason);

    MainWindow window;
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("in.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red))});
    const QByteArray usersOwn("the user's own file");
    // The file of the row before is read-only and couldn't be written again, so it is removed
    // first.
    QFile::remove(dir.filePath(QStringLiteral("read-only.pdf")));
    const QString readOnly = Fixtures::write(dir.path(), QStringLiteral("read-only.pdf"), usersOwn);
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString path = dir.filePath(name);
    DialogDriver dialogs;
    dialogs.saveAs(path);
    // Answers are used in the order in which dialogs appear. An existing file brings the question
    // about replacing it between the save dialog and the error, so its Yes has to be queued in
    // between.
    if (exists)
        dialogs.press(QMessageBox::Yes);
    dialogs.press(QMessageBox::Ok);
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();

    // An answer left over would mean that an expected dialog never came.
    QVERIFY(dialogs.allAnswered());
    // The error is the second or the third dialog depending on the row, so it is taken from the
    // end.
    QCOMPARE(dialogs.seen().last().title, QStringLiteral("错误"));
    QCOMPARE(dialogs.seen().last().text, QStringLiteral("无法保存PDF文件：%1\n%2").arg(path, reason));
    QFile kept(readOnly);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), usersOwn);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("no-such-folder"))));
    QVERIFY(window.findChild<QFrame *>(QStringLiteral("noteBar"))->isHidden());
}

void ExportTest::marginsFollowTheChoice_data()
{
    QTest::addColumn<double>("millimetres");
    QTest::addColumn<double>("expectedLeft"); // where the invoice starts, in millimetres

    QTest::newRow("none") << 0.0 << 0.0;
    // The box holds one decimal, but the default is exactly 10 points: 10 / 72 * 25.4 = 3.53 mm.
    // Choosing 3.5 has to give that and not 3.50.
    QTest::newRow("the default: the printer's 10 pt") << 3.5 << 10 / 72.0 * 25.4;
    QTest::newRow("10 mm") << 10.0 << 10.0;
    QTest::newRow("20 mm, the most") << 20.0 << 20.0;
}

// Measures the chosen margin twice: in the saved file, by scanning for the first painted pixel,
// and in the window's preview.
void ExportTest::marginsFollowTheChoice()
{
    QFETCH(double, millimetres);
    QFETCH(double, expectedLeft);

    MainWindow window;
    window.show();
    // As wide as its cell: the invoice starts at the margin.
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("in.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red))});
    window.findChild<QDoubleSpinBox *>(QStringLiteral("marginBox"))->setValue(millimetres);
    // The margin is in the name, so each row reads its own file.
    const QString path = dir.filePath(QStringLiteral("margins-%1.pdf").arg(millimetres));
    {
        DialogDriver dialogs;
        dialogs.saveAs(path);
        window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    }

    const double dpi = 254; // ten pixels a millimetre
    const QImage page = PdfPages::render(path, 0, dpi);
    const int middle = page.height() / 4; // through the upper invoice
    int left = 0;
    // Walks right from the paper's edge to the first pixel that isn't white. On a blank row it
    // stops at the page's width, which fails the check below.
    while (left < page.width() && page.pixelColor(left, middle) == Qt::white)
        ++left;
    // At ten pixels a millimetre, a 10 mm margin has to start at pixel 100, give or take 0.2 mm.
    QVERIFY2(qAbs(left - expectedLeft * 10) <= 2, qPrintable(QString::number(left)));

    // The preview insets the invoices by what the margin adds to the default.
    const QImage sheet = WindowInspection::sheetLabels(window).first()->pixmap().toImage();
    // The preview shows only what exceeds the default margin, scaled from 210 mm to its own width.
    // With 10 mm and a 630 pixel preview that is 6.47 * 3 = 19 pixels; a margin below the default
    // gives 0.
    const int inset = int(std::lround(std::max(0.0, millimetres - 10 / 72.0 * 25.4) * sheet.width() / 210));
    QCOMPARE(sheet.pixelColor(inset, sheet.height() / 4) == Qt::white, false);
    // With an inset of 0 or 1 there is no pixel two to the left. Otherwise the pixel just outside
    // must be white, so the inset is neither too small nor too large.
    if (inset > 1)
        QCOMPARE(sheet.pixelColor(inset - 2, sheet.height() / 4), QColor(Qt::white));
}

void ExportTest::savedFileIsNotedWithItsFolder_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");

    QTest::newRow("sheets") << QStringLiteral("downloadButton") << QStringLiteral("sheets.pdf");
    QTest::newRow("list") << QStringLiteral("exportListButton") << QStringLiteral("清单.csv");
}

void ExportTest::savedFileIsNotedWithItsFolder()
{
    QFETCH(QString, button);
    QFETCH(QString, name);

    MainWindow window;
    window.show();
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("in.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red))});
    // One folder for each button, so the folder remembered at the end can't be one that the other
    // row used.
    const QString folder = dir.filePath(QStringLiteral("saved-") + button);
    QVERIFY(QDir().mkpath(folder));
    // Must exist before the note's button is clicked, or the click would open the folder on the
    // real desktop.
    UrlRecorder desktop;
    {
        DialogDriver dialogs;
        dialogs.saveAs(QDir(folder).filePath(name));
        window.findChild<QPushButton *>(button)->click();
    }

    auto *note = window.findChild<QFrame *>(QStringLiteral("noteBar"));
    // isVisible() works here because this window was shown.
    QVERIFY(note->isVisible());
    QCOMPARE(note->findChild<QLabel *>(QStringLiteral("noteText"))->text(), QStringLiteral("已保存：") + name);
    note->findChild<QPushButton *>(QStringLiteral("noteOpenFolderButton"))->click();
    QCOMPARE(desktop.opened, QList<QUrl>({QUrl::fromLocalFile(folder)}));
    // Opening the folder also dismisses the note.
    QVERIFY(!note->isVisible());

    // The next save starts where this one went.
    DialogDriver dialogs;
    // Cancelled, as this dialog is opened only to read the folder it starts in.
    dialogs.cancel();
    window.findChild<QPushButton *>(button)->click();
    QCOMPARE(dialogs.seen().at(0).directory, folder);
}

void ExportTest::writesPasteSheets_data()
{
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<bool>("byKind");
    QTest::addColumn<int>("invoices"); // pages of invoices, then of tickets
    QTest::addColumn<int>("tickets");
    // Indexes of the invoices expected on the first page. The length of the list also serves as
    // the number to a sheet when the pages are counted.
    QTest::addColumn<QList<int>>("onFirstSheet");

    QTest::newRow("two an A4") << 2 << false << 3 << 0 << QList<int>{0, 1};
    // The fourth invoice moves to a second page, although four to a sheet was chosen.
    QTest::newRow("four asked for: three an A4") << 4 << false << 4 << 0 << QList<int>{0, 1, 2};
    // Seven tickets fill one page of six and start another; the choice of two to a sheet doesn't
    // limit them.
    QTest::newRow("tickets by kind: six an A4") << 2 << true << 0 << 7 << QList<int>{0, 1, 2, 3, 4, 5};
}

// Paste sheets: every invoice inside the area between the binding margin, the head and the
// footer box, numbered, no cut lines, the sheet's count in its footer; chosen once, kept.
void ExportTest::writesPasteSheets()
{
    QFETCH(int, perSheet);
    QFETCH(bool, byKind);
    QFETCH(int, invoices);
    QFETCH(int, tickets);
    QFETCH(QList<int>, onFirstSheet);

    QStringList files;
    QList<QColor> colours;
    for (int index = 0; index < invoices + tickets; ++index) {
        // Hues are spread over 300 degrees and not 360, so the last stays clear of the first one's
        // red. Seven files get 0, 42, 85 and so on up to 257.
        const QColor colour = QColor::fromHsv(index * 300 / (invoices + tickets), 255, 230);
        colours.append(colour);
        const QSizeF size = index < invoices ? QSizeF(240, 140) : QSizeF(200, 100); // an invoice's, a ticket's
        files.append(Fixtures::write(dir.path(), QStringLiteral("paste-%1.pdf").arg(index), Fixtures::colourPage(size, colour)));
    }
    {
        // The scope ends this window before the next one is made, which can then know the form
        // only from what was stored.
        MainWindow window;
        window.findChild<QRadioButton *>(perSheet == 4 ? QStringLiteral("fourPerSheetButton") : QStringLiteral("twoPerSheetButton"))->click();
        // A click toggles the box, so it is clicked only if it differs from what the row wants.
        if (window.findChild<QCheckBox *>(QStringLiteral("byKindBox"))->isChecked() != byKind)
            window.findChild<QCheckBox *>(QStringLiteral("byKindBox"))->click();
        window.findChild<QPushButton *>(QStringLiteral("pasteSheetButton"))->click();
        window.addFiles(files);
        DialogDriver dialogs;
        dialogs.saveAs(dir.filePath(QStringLiteral("paste-%1.pdf").arg(files.size())));
        window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
        QVERIFY(dialogs.allAnswered());
    }
    const QString path = dir.filePath(QStringLiteral("paste-%1.pdf").arg(files.size()));
    // Files divided by the number to a sheet, rounded up: (4 + 3 - 1) / 3 = 2.
    const qsizetype sheets = (files.size() + onFirstSheet.size() - 1) / onFirstSheet.size();
    QCOMPARE(PdfPages::count(path), int(sheets));

    const double dpi = 60;
    const QImage rendered = PdfPages::render(path, 0, dpi);
    // invoiceArea() is given the paper in rendered pixels, so its answer can be compared with the
    // image directly.
    const QRectF paper(QPointF(0, 0), QSizeF(rendered.size()));
    // Widened by a pixel on each side, as edges rounded in the rendering may spill over by that
    // much.
    const QRect area = PasteSheets::invoiceArea(paper).toAlignedRect().adjusted(-1, -1, 1, 1);
    for (const int index : onFirstSheet) {
        // Half the usual tolerance, because up to six hues share this page and mustn't be taken
        // for each other.
        const QRect found = boundsOf(rendered, colours.at(index), 20);
        // An empty rectangle means that the invoice is missing, so that is refused before asking
        // whether it lies inside the area.
        QVERIFY2(!found.isEmpty() && area.contains(found),
                 qPrintable(QStringLiteral("invoice %1 at %2,%3 %4x%5, the area %6,%7 %8x%9")
                                    .arg(index).arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height())
                                    .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
    }
    // Nothing of an invoice outside the area, and no cut line across it.
    const QImage beside = rendered.copy(0, 0, area.left(), rendered.height());
    // Looks for all the colours, also those of the second page, in the strip left of the area
    // where the binding margin is.
    for (const QColor &colour : std::as_const(colours))
        QVERIFY(boundsOf(beside, colour, 20).isEmpty());
    const QString text = PdfPages::text(path, 0);
    for (const QString &part : {QStringLiteral("装"), QStringLiteral("报销人"), QStringLiteral("事由"), QStringLiteral("审核"),
                                QStringLiteral("批准"), QStringLiteral("本页 %1 张").arg(onFirstSheet.size())})
        QVERIFY2(text.contains(part), qPrintable(text));
    for (int number = 1; number <= onFirstSheet.size(); ++number)
        QVERIFY2(text.contains(QString::number(number)), qPrintable(text));

    // Chosen once, the paste sheet is the next window's form too.
    MainWindow next;
    QVERIFY(next.findChild<QPushButton *>(QStringLiteral("pasteSheetButton"))->isChecked());
}

void ExportTest::marksRepeatsOnPasteSheetsInBothFaces_data()
{
    QTest::addColumn<bool>("commandLine");

    QTest::newRow("the window") << false;
    QTest::newRow("the command line, as the window") << true;
}

// A repeat kept (仍然添加, --keep-repeats) is printed where it was put, marked 重复, and left
// out of its page's count and sums, whichever face printed it.
void ExportTest::marksRepeatsOnPasteSheetsInBothFaces()
{
    QFETCH(bool, commandLine);

    const QString first = Fixtures::write(dir.path(), QStringLiteral("repeat-1.pdf"), Fixtures::invoice(1));
    const QString second = Fixtures::write(dir.path(), QStringLiteral("repeat-2.pdf"), Fixtures::invoice(2));
    // Two names, so that neither face can pass on a file which the other one wrote.
    const QString path = dir.filePath(commandLine ? QStringLiteral("repeats-cli.pdf") : QStringLiteral("repeats-window.pdf"));
    if (commandLine) {
        QProcess program;
        // No number to a sheet is given, so the program's default of two has to match the button
        // clicked in the window's branch.
        program.start(QStringLiteral(TAVREL_EXECUTABLE), {QStringLiteral("--paste-sheet"), QStringLiteral("--keep-repeats"),
                                                         QStringLiteral("--output"), path, first, second, first});
        QVERIFY(program.waitForFinished(60'000));
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    } else {
        MainWindow window;
        window.findChild<QRadioButton *>(QStringLiteral("twoPerSheetButton"))->click();
        window.findChild<QPushButton *>(QStringLiteral("pasteSheetButton"))->click();
        DialogDriver dialogs;
        // Queued before the files are added, because addFiles() asks about the repeat and waits
        // for the answer.
        dialogs.click(QStringLiteral("仍然添加"));
        window.addFiles({first, second, first});
        // The repeat has to be in the list, or the page count and the marks below would test
        // nothing.
        QCOMPARE(window.invoices().count(), 3);
        dialogs.saveAs(path);
        window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
        QVERIFY(dialogs.allAnswered());
    }
    // The two different invoices fill the first page, and the repeat stands alone on the second.
    // That page therefore counts 0 invoices and mentions 1 left out.
    QCOMPARE(PdfPages::count(path), 2);
    QStringList sheets{PdfPages::text(path, 0), PdfPages::text(path, 1)};
    QVERIFY2(sheets.at(0).contains(QStringLiteral("本页 2 张")) && !sheets.at(0).contains(QStringLiteral("重复")),
             qPrintable(sheets.at(0)));
    QVERIFY2(sheets.at(1).contains(QStringLiteral("重复")) && sheets.at(1).contains(QStringLiteral("本页 0 张"))
                     && sheets.at(1).contains(QStringLiteral("另有 1 张重复，未计入")),
             qPrintable(sheets.at(1)));
    // The window's row stores its texts and the command line's row compares the whole of them, so
    // the window's has to stay first in the table. If the second row is run alone, there is
    // nothing stored and the comparison is left out.
    if (!commandLine)
        pasteSheetsOfTheWindow = sheets;
    else if (!pasteSheetsOfTheWindow.isEmpty())
        QCOMPARE(sheets, pasteSheetsOfTheWindow);
}

// Both classes with Q_OBJECT are declared in this .cpp, so their moc code is included below, after
// the declarations.
QTEST_MAIN(ExportTest)
#include "tst_export.moc"
