/*
 * Adds files to a real main window and checks what follows in the file list, the count, the
 * images, the preview and the boxes shown. A DialogDriver stands in for the user: its answers are
 * set before the action that opens a dialog, and seen() lists the dialogs in the order they came.
 * The tests share one folder and three PDFs of plain colour, so the colour at an image's centre
 * tells which file it came from. The windows are not shared; each test that needs one makes its
 * own. The last test clicks a ClickableLabel without any window around it.
 */
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/windowinspection.h"
#include "ui/clickablelabel.h"
#include "ui/filelistview.h"
#include "ui/mainwindow.h"
#include "ui/preview/sheetlabel.h"
#include "ui/windowplacement.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QSettings>
#include <QTest>

using namespace WindowInspection;

class AddingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void addsChosenFilesInDialogOrder();
    void reportsFilesThatCannotBeLoaded_data();
    void reportsFilesThatCannotBeLoaded();
    void addsFilesPickedTogetherInNaturalOrder();
    void countFollowsTheRowsWhileABatchIsAdded();
    void cancelledDialogChangesNothing();
    void sameFileTwiceTakesTwoPlaces();
    void elidesLongNames();
    void showsNamesAsPlainText();
    void previewShowsOneLabelPerSheet_data();
    void previewShowsOneLabelPerSheet();
    void labelReportsEveryDoubleClick_data();
    void labelReportsEveryDoubleClick();

private:
    void upload(MainWindow &window, DialogDriver &dialogs, const QStringList &paths);

    // Shared by all tests and removed with the test object. Tests add further files here, so a new
    // one needs a name that does not clash with red.pdf, green.pdf or blue.pdf.
    QTemporaryDir dir;
    // Full paths, set in initTestCase and only read afterwards.
    QString red, green, blue;
};

// Qt Test calls this once before the other tests, and skips them if it fails. Blue is upright and
// the other two lie flat, so both page shapes pass through the window.
void AddingTest::initTestCase()
{
    QVERIFY(dir.isValid());
    red = Fixtures::write(dir.path(), QStringLiteral("red.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red));
    green = Fixtures::write(dir.path(), QStringLiteral("green.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::green));
    blue = Fixtures::write(dir.path(), QStringLiteral("blue.pdf"), Fixtures::colourPage(QSizeF(100, 200), Qt::blue));
}

void AddingTest::upload(MainWindow &window, DialogDriver &dialogs, const QStringList &paths)
{
    // The answer has to be in place first, because the click below opens the dialog.
    dialogs.chooseFiles(paths);
    window.findChild<QPushButton *>(QStringLiteral("uploadButton"))->click();
}

void AddingTest::addsChosenFilesInDialogOrder()
{
    MainWindow window;
    DialogDriver dialogs;
    // Given in an order that is neither the alphabet's nor its reverse, so a list that simply kept
    // or reversed it would be noticed.
    upload(window, dialogs, {green, blue, red});

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("选择要上传的PDF文件"));
    // PDF files first, as before; OFD files as the second choice, then pictures, XML, archives, then all.
    QCOMPARE(dialogs.seen().at(0).text,
             QStringLiteral("PDF文件 (*.pdf);;OFD文件 (*.ofd);;图片文件 (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.webp);;"
                            "XML文件 (*.xml);;发票压缩包 (*.zip);;"
                            "所有支持的文件 (*.pdf *.ofd *.jpg *.jpeg *.png *.bmp *.tif *.tiff *.webp *.xml *.zip)"));
    QCOMPARE(dialogs.seen().at(0).selectedFilter,
             QStringLiteral("所有支持的文件 (*.pdf *.ofd *.jpg *.jpeg *.png *.bmp *.tif *.tiff *.webp *.xml *.zip)"));
    // What the dialog really returned is taken as the starting point, not the list passed to
    // upload. All three lie in one folder, so sorting the paths sorts the names: blue, green, red.
    QStringList chosen = dialogs.chosenFiles();
    QCOMPARE(chosen.size(), 3);
    // Picked together, they are added in the order of their names.
    std::sort(chosen.begin(), chosen.end());

    QStringList expectedNames;
    QStringList expectedColours;
    for (const QString &path : chosen) {
        expectedNames.append(QFileInfo(path).fileName());
        // The colour expected at each place is worked out from the path, so names and images are
        // checked against the same order.
        expectedColours.append(QColor(path == red ? Qt::red : path == green ? Qt::green : Qt::blue).name());
    }
    QCOMPARE(fileRowNames(window), expectedNames);
    QCOMPARE(centreColours(window.sheetOrderImages()), expectedColours);
    QCOMPARE(window.latestImageByPath().keys(), QStringList({blue, green, red}));
    QCOMPARE(countText(window), QStringLiteral("已上传 3 个文件"));
    // Two invoices share a sheet, so three need two.
    QCOMPARE(sheetLabels(window).size(), 2);

    // The next open dialog starts where these came from, in this window and the next.
    dialogs.cancel();
    // This dialog is cancelled, but it is still recorded, as entry 1, with the folder it opened
    // in.
    window.findChild<QPushButton *>(QStringLiteral("uploadButton"))->click();
    QCOMPARE(dialogs.seen().at(1).directory, dir.path());
    // The stored setting is what carries the folder over to another window.
    QCOMPARE(QSettings().value(QStringLiteral("folders/opened")).toString(), dir.path());
}

void AddingTest::addsFilesPickedTogetherInNaturalOrder()
{
    QStringList picked;
    // Picked in falling order. Sorting character by character would put it_10 before it_2; natural
    // order compares 2 with 10 as numbers.
    for (const auto &[name, colour] : {std::pair("it_10.pdf", Qt::red), std::pair("it_2.pdf", Qt::green),
                                       std::pair("it_1.pdf", Qt::blue)})
        picked.append(Fixtures::write(dir.path(), QString::fromLatin1(name), Fixtures::colourPage(QSizeF(200, 100), colour)));
    MainWindow window;
    DialogDriver dialogs;
    upload(window, dialogs, picked);
    QCOMPARE(fileRowNames(window), QStringList({"it_1.pdf", "it_2.pdf", "it_10.pdf"}));
}

// The count and the preview follow each row as it comes, not only the batch's end.
void AddingTest::countFollowsTheRowsWhileABatchIsAdded()
{
    MainWindow window;
    QStringList seen;
    // The slot runs inside each insertion, so it records the window as it stands at that row and
    // not after the batch. Three files must therefore leave three entries.
    QObject::connect(fileList(window)->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        const QWidget *picture = window.findChild<QWidget *>(QStringLiteral("emptyPreview"));
        // The picture may have been deleted or merely hidden; both count as gone. isHidden is
        // asked because this window is never shown, and isVisible would be false for its children
        // in any case.
        const bool emptyPicture = picture && !picture->isHidden();
        seen.append(QStringLiteral("%1 %2").arg(countText(window), emptyPicture ? "empty" : "gone"));
    });
    window.addFiles({red, green, blue});
    QCOMPARE(seen, QStringList({"已上传 1 个文件 gone", "已上传 2 个文件 gone", "已上传 3 个文件 gone"}));
}

void AddingTest::reportsFilesThatCannotBeLoaded_data()
{
    // Each row gives the bytes of a file named .pdf and the reason the error box must show for it.
    // The last two rows open as PDFs but have no page worth showing, and share one reason.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    QTest::newRow("text file named .pdf") << Fixtures::textFile() << QStringLiteral("不是发票文件");
    QTest::newRow("truncated") << Fixtures::truncated() << QStringLiteral("文件已损坏");
    QTest::newRow("password-protected") << Fixtures::passwordProtected() << QStringLiteral("文件有密码保护");
    QTest::newRow("no pages: nothing to add") << Fixtures::noPages() << QStringLiteral("没有能显示的页面");
    QTest::newRow("only pages of one pixel's side") << Fixtures::slivers() << QStringLiteral("没有能显示的页面");
}

void AddingTest::reportsFilesThatCannotBeLoaded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // The name is the same for each row, so only the contents differ between runs.
    const QString bad = Fixtures::write(dir.path(), QStringLiteral("bad.pdf"), bytes);

    MainWindow window;
    window.addFiles({red});
    DialogDriver dialogs;
    // What the window shows behind the box: the batch's invoices, already there.
    QString countBehindTheBox;
    int sheetsBehindTheBox = 0;
    // Runs while the box is open, in the middle of the addFiles call below. The captured locals
    // outlive it, since addFiles returns only after the box is closed with OK.
    dialogs.answer([&](QWidget *box) {
        countBehindTheBox = countText(window);
        sheetsBehindTheBox = int(sheetLabels(window).size());
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });
    // The bad file stands between two good ones. That the count behind the box is already 3 shows
    // that blue, which comes after it, was added before the error was reported.
    window.addFiles({green, bad, blue});

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("错误"));
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("无法加载PDF文件：") + bad);
    QCOMPARE(dialogs.seen().at(0).informativeText, reason);
    QCOMPARE(countBehindTheBox, QStringLiteral("已上传 3 个文件"));
    // Red, from the first call, and green fill one sheet; blue begins the second.
    QCOMPARE(sheetsBehindTheBox, 2);
    QCOMPARE(dialogs.seen().at(0).buttons.size(), 1);
    // The invoice added before stays; the files after the bad one are still added.
    QCOMPARE(fileRowNames(window), QStringList({"red.pdf", "green.pdf", "blue.pdf"}));
    QCOMPARE(window.sheetOrderImages().size(), 3);
    QCOMPARE(countText(window), QStringLiteral("已上传 3 个文件"));
}

void AddingTest::cancelledDialogChangesNothing()
{
    MainWindow window;
    window.addFiles({red});
    // Kept as a pointer on purpose: a rebuilt preview would look the same but consist of new
    // labels.
    QLabel *sheetBefore = sheetLabels(window).value(0);
    DialogDriver dialogs;
    dialogs.cancel();
    window.findChild<QPushButton *>(QStringLiteral("uploadButton"))->click();

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(fileRowNames(window), QStringList({"red.pdf"}));
    QCOMPARE(window.sheetOrderImages().size(), 1);
    QCOMPARE(sheetLabels(window).value(0), sheetBefore); // the preview was not rebuilt
}

void AddingTest::sameFileTwiceTakesTwoPlaces()
{
    MainWindow window;
    DialogDriver dialogs;
    upload(window, dialogs, {red});
    // The user is told that the file is there already, and adds it all the same.
    dialogs.chooseFiles({red});
    // Answers are used in the order they are set: first the file dialog, then the question about
    // the duplicate.
    dialogs.click(QStringLiteral("仍然添加"));
    window.findChild<QPushButton *>(QStringLiteral("uploadButton"))->click();

    // The first upload's dialog, the second's, and then the question, which is why it is found at
    // index 2.
    QCOMPARE(dialogs.seen().size(), 3);
    QCOMPARE(dialogs.seen().at(2).title, QStringLiteral("重复的发票"));
    QCOMPARE(fileRowNames(window), QStringList({"red.pdf", "red.pdf"}));
    QCOMPARE(window.sheetOrderImages().size(), 2);
    // Keyed by path, so the two rows share one entry although each has its own image in the sheet
    // order.
    QCOMPARE(window.latestImageByPath().size(), 1);
    QCOMPARE(countText(window), QStringLiteral("已上传 2 个文件"));
}

void AddingTest::elidesLongNames()
{
    const QString longName = QStringLiteral("电子发票_深圳市某某科技有限公司_2026年12月_服务费_第0001号.pdf");
    const QString path = Fixtures::write(dir.path(), longName, Fixtures::colourPage(QSizeF(200, 100), Qt::darkRed));
    MainWindow window;
    // How much of a name fits depends on the width of the laid-out list, so the window gets its
    // usual size and is really shown before anything is measured.
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles({path, red});

    QCOMPARE(fileRow(window, 1).shownName, QStringLiteral("red.pdf")); // a short name is shown whole
    const QString shown = fileRow(window, 0).shownName;
    // Cut in the middle: names of one seller's invoices still differ where they end.
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    // The ellipsis must have text on both sides. The two checks below then hold the part before it
    // against the start of the full name and the part after it against the end.
    QVERIFY2(cut > 0 && cut < shown.size() - 1, qPrintable(shown));
    QVERIFY(longName.startsWith(shown.left(cut)));
    QVERIFY(longName.endsWith(shown.mid(cut + 1)));
    QVERIFY(shown.endsWith(QStringLiteral("号.pdf")));
    // The whole shown text, ellipsis included, fits the row inside its margins.
    QFont font = fileList(window)->font();
    font.setPixelSize(14);
    // The 16 pixels are the margins of both sides together: a viewport 300 wide would leave 284
    // for the text.
    const int rowText = fileList(window)->viewport()->width() - 16;
    QVERIFY2(QFontMetrics(font).horizontalAdvance(shown) <= rowText,
             qPrintable(QStringLiteral("%1 px of text in %2 px").arg(QFontMetrics(font).horizontalAdvance(shown)).arg(rowText)));
    // The tool tip is where the user still finds the name uncut.
    QCOMPARE(fileRow(window, 0).toolTip, longName);
}

void AddingTest::showsNamesAsPlainText()
{
    // Read as rich text, this name would turn bold and lose its tags, so any place that interprets
    // it shows something else than the name.
    const QString name = QStringLiteral("<b>发票<img src=x>.pdf"); // file names hold no slash
    const QString path = Fixtures::write(dir.path(), name, Fixtures::colourPage(QSizeF(200, 100), Qt::darkRed));
    MainWindow window;
    window.addFiles({path});

    QCOMPARE(fileRow(window, 0).shownName, name);
    // The tool tip is shown as what its HTML says: the name with its brackets.
    QCOMPARE(fileRow(window, 0).toolTip, name);

    DialogDriver dialogs;
    // The double click opens a question; answering No closes it without agreeing to anything. Only
    // the format of its text matters here.
    dialogs.press(QMessageBox::No);
    doubleClickRow(window, 0);
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).textFormat, int(Qt::PlainText));
}

void AddingTest::previewShowsOneLabelPerSheet_data()
{
    // Two invoices to a sheet, the last one possibly half full: sheets is invoices / 2 rounded up,
    // so 3 gives 2.
    QTest::addColumn<int>("invoices");
    QTest::addColumn<int>("sheets");

    QTest::newRow("none: the empty state") << 0 << 0;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("two share a sheet") << 2 << 1;
    QTest::newRow("three") << 3 << 2;
}

void AddingTest::previewShowsOneLabelPerSheet()
{
    QFETCH(int, invoices);
    QFETCH(int, sheets);

    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Takes the first so many of the three: 0 gives an empty list, 2 gives red and green.
    window.addFiles(QStringList({red, green, blue}).mid(0, invoices));

    const QList<QLabel *> labels = sheetLabels(window);
    QCOMPARE(labels.size(), sheets);
    for (QLabel *label : labels) {
        // Waits for the picture, since sheets out of view are drawn later. The minimum size is
        // compared straight after, with the caption's height added to the 791 of the sheet.
        QTRY_COMPARE(label->pixmap().size(), QSize(560, 791)); // those below the view once the window is idle
        QCOMPARE(label->minimumSize(), QSize(560, 791 + SheetLabel::captionHeight)); // its number under it
    }
    if (sheets == 0) {
        // With no invoices the column still holds one widget, the empty-state panel, and no sheet
        // label.
        QCOMPARE(previewWidgets(window).size(), 1);
        QCOMPARE(previewWidgets(window).at(0)->objectName(), QStringLiteral("emptyPreview"));
    } else {
        // The last sheet of an odd count still shows the cut line under its one image.
        const QImage last = labels.last()->pixmap().toImage();
        // Row 395 is the middle one of 791, where the sheet is cut in two.
        QCOMPARE(QColor(last.pixel(0, 395)), QColor(QStringLiteral("#bdbdbd")));
        // A point in the middle of the lower half. With 1 or 3 invoices that half of the last
        // sheet is blank, hence white; with 2 it holds the second invoice, green.
        QCOMPARE(QColor(last.pixel(280, 600)), invoices % 2 ? QColor(Qt::white) : QColor(Qt::green));
    }
}

void AddingTest::labelReportsEveryDoubleClick_data()
{
    // The same steps are run for each button, because the label is not meant to tell them apart.
    QTest::addColumn<Qt::MouseButton>("button");

    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void AddingTest::labelReportsEveryDoubleClick()
{
    QFETCH(Qt::MouseButton, button);
    ClickableLabel label;
    label.setText(QStringLiteral("a.pdf"));
    label.show();
    // The spy counts from here on, so it has to exist before the first click.
    QSignalSpy doubleClicks(&label, &ClickableLabel::doubleClicked);

    // A single click must leave the count at 0; the double click then raises it to exactly 1, not
    // once for each press.
    QTest::mouseClick(&label, button);
    QCOMPARE(doubleClicks.size(), 0);
    QTest::mouseDClick(&label, button);
    QCOMPARE(doubleClicks.size(), 1);
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(AddingTest)
#include "tst_adding.moc"
