/*
 * Checks the main window's size, place, columns, keyboard focus, starting state, Poppler
 * environment and pictures, mostly by opening a MainWindow and measuring widgets found by their
 * object names. The placement rules are also called directly with made-up screens, so their rows
 * do not depend on the real one; the tests that open a window count on a screen of 1920 x 1080.
 * Windows share saved settings and the record of invoices handed in, so init() clears both before
 * each test function and each data row. Environment variables and the installed translation are
 * not undone and last until the process ends.
 */
#include "app/qttranslations.h"
#include "helperprograms/popplerenvironment.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/windowinspection.h"
#include "ui/columnsplitter.h"
#include "ui/invoicerowdelegate.h"
#include "ui/linklabel.h"
#include "ui/mainwindow.h"
#include "ui/windowplacement.h"

#include <QDialogButtonBox>
#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QResource>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowInspection;

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void opensAtDefaultSizeWithColumnWidths();
    void initialGeometry_data();
    void initialGeometry();
    void isCentredOnPrimaryScreen();
    void showsEveryControlWhole_data();
    void showsEveryControlWhole();
    void widerWindowWidensThePreview();
    void showsWhereTheKeyboardIs_data();
    void showsWhereTheKeyboardIs();
    void takesOneTabStopPerLink();
    void placesTheColumns_data();
    void placesTheColumns();
    void remembersTheFileColumnsWidth();
    void remembersPlaceThatStillFits_data();
    void remembersPlaceThatStillFits();
    void startsEmpty();
    void popplerEnvironmentFor_data();
    void popplerEnvironmentFor();
    void setsPopplerEnvironmentOnConstruction();
    void init();
    void everyPerSheetChoiceIsTaken_data();
    void everyPerSheetChoiceIsTaken();
    void twoPerSheetClickShowsNothing();
    void picturesLoadAtTheirSizes_data();
    void picturesLoadAtTheirSizes();
    // Last: the translation stays installed.
    void qtDialogsSpeakChinese();

private:
    // Shared by the whole class; tests and rows write files of the same names into it again.
    QTemporaryDir dir;
};

// The widget's rectangle in the window's coordinates. geometry() would be relative to the parent,
// and so not comparable between widgets nested at different depths. The widget must be inside the
// window.
QRect placeIn(const QWidget &window, const QWidget *widget)
{
    return {widget->mapTo(&window, QPoint()), widget->size()};
}

void MainWindowTest::opensAtDefaultSizeWithColumnWidths()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // On the tests' 1920 x 1080: three quarters of its width, five sixths of its height.
    QCOMPARE(window.size(), QSize(1440, 900));
    QCOMPARE(window.minimumSize(), QSize(1000, 640));
    // The window can grow past its opening size; it is not fixed.
    QVERIFY(window.maximumSize().width() > 1440 && window.maximumSize().height() > 900);
    // The columns where they have always been at the default size.
    window.resize(defaultWindowSize);
    // Polled, since a window system may apply a resize later than it is asked for.
    QTRY_COMPARE(window.size(), QSize(1200, 800));
    // Across the 1200 pixels: a margin of 34, the file column of 240 up to 274, a gap of 26, the
    // preview from 300 to 900, another gap of 26, the info column from 926 to 1166, and a margin
    // of 34.
    QCOMPARE(placeIn(window, window.findChild<QFrame *>(QStringLiteral("leftFrame"))), QRect(34, 90, 240, 678));
    QCOMPARE(placeIn(window, window.findChild<QScrollArea *>(QStringLiteral("previewArea"))), QRect(300, 90, 600, 678));
    QCOMPARE(placeIn(window, window.findChild<QFrame *>(QStringLiteral("rightFrame"))), QRect(926, 90, 240, 678));
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("qrCode"))->isVisible());
}

// The expected places leave 16 x 40 for the frame. On 1920 x 1080 the window is 1440 x 900, its
// frame 1456 x 940, and the corner (1920 - 1456) / 2 = 232 and (1080 - 940) / 2 = 70.
void MainWindowTest::initialGeometry_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");

    // The rectangle's corner is the frame's, and its size the window's within its frame.
    // Where there is room, three quarters of the width and five sixths of the height.
    QTest::newRow("1920x1080: centred with its frame") << QRect(0, 0, 1920, 1080) << QRect(232, 70, 1440, 900);
    // Five sixths of 1048 is 873, rounded down. The corner is 32 + (1048 - 913) / 2 = 99, also
    // rounded down.
    QTest::newRow("a panel above: centred below it") << QRect(0, 32, 1920, 1048) << QRect(232, 99, 1440, 873);
    // Three quarters of 3840 would be 2880; the size stops at 1600 x 1000.
    QTest::newRow("4K: no larger than the largest") << QRect(0, 0, 3840, 2160) << QRect(1112, 560, 1600, 1000);
    // Three quarters of 1280 is 960, below the default of 1200, so the default holds. Its height
    // of 800 with 40 of frame fills the 840 exactly, hence a top of 0.
    QTest::newRow("1280x800: just room for the default") << QRect(0, 0, 1280, 840) << QRect(32, 0, 1200, 800);
    // The width shrinks to 1024 - 16 = 1008. The height stays at the least, 640, though it does
    // not fit, and the corner is held at 0 where centring would put it above the screen.
    QTest::newRow("smaller than the least size: at the top left")
            << QRect(0, 0, 1024, 600) << QRect(0, 0, 1008, 640);
    // The screen's own offset is added after centring: 1920 + (1280 - 1216) / 2 = 1952.
    QTest::newRow("a second screen to the right") << QRect(1920, 0, 1280, 1024) << QRect(1952, 65, 1200, 853);
    // Too low for the default: the width the screen has makes up for the height it lacks.
    QTest::newRow("1366x768 less a taskbar, as the window opens there")
            << QRect(0, 0, 1366, 728) << QRect(0, 0, 1350, 688);
    // The height is 720 - 40 = 680. Three quarters of the width would be 1920, but a window this
    // low stops at 1440.
    QTest::newRow("low and wide: no wider than a laptop's window") << QRect(0, 0, 2560, 720) << QRect(552, 0, 1440, 680);
}

void MainWindowTest::initialGeometry()
{
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    // No window is involved, so the result depends on the row's rectangle alone.
    QCOMPARE(initialWindowGeometry(available, preferredWindowSize(available), minimumWindowSize), expected);
}

void MainWindowTest::isCentredOnPrimaryScreen()
{
    MainWindow window;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The window is not shown: the constructor has already placed it. With the settings cleared by
    // init() there is no remembered place to prefer. pos() is the frame's corner, as is the corner
    // initialWindowGeometry() gives.
    QCOMPARE(window.pos(), initialWindowGeometry(available, preferredWindowSize(available), minimumWindowSize).topLeft());
}

void MainWindowTest::showsEveryControlWhole_data()
{
    QTest::addColumn<QSize>("size");
    // Lower bounds, not exact figures: at least this many rows of the list in view, and at least
    // this many characters of the first file's name.
    QTest::addColumn<int>("leastListRows");
    QTest::addColumn<int>("leastNameCharacters");
    QTest::addColumn<bool>("qrCodeShown");

    // The QR code gives way, not the tutorial.
    QTest::newRow("the least size") << QSize(1000, 640) << 4 << 8 << false;
    // A laptop's 1366 x 768 less a taskbar of 40, as the window opens there with its frame.
    const QRect laptop(0, 0, 1366, 728);
    // Computed by the same functions the window uses, so the row follows a change of the opening
    // rule; for now it comes to 1350 x 688.
    QTest::newRow("a laptop's screen") << initialWindowGeometry(laptop, preferredWindowSize(laptop), minimumWindowSize).size()
                                       << 8 << 16 << false;
    QTest::newRow("the default size") << QSize(1200, 800) << 5 << 8 << true;
    // The full screen of 1080 less 40 for a taskbar.
    const QRect fullHd(0, 0, 1920, 1040);
    QTest::newRow("as it opens on 1920 x 1080") << initialWindowGeometry(fullHd, preferredWindowSize(fullHd), minimumWindowSize).size()
                                                << 8 << 16 << true;
    QTest::newRow("1920 x 1080, maximised") << QSize(1920, 1040) << 11 << 24 << true;
}

void MainWindowTest::showsEveryControlWhole()
{
    QFETCH(QSize, size);
    QFETCH(int, leastListRows);
    QFETCH(int, leastNameCharacters);
    QFETCH(bool, qrCodeShown);

    MainWindow window;
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Named as downloads are: long, and told apart at their end.
    QStringList paths;
    // 37 files, so that the list overflows and the labels with counts and totals hold real
    // figures. The number is padded to four digits, as in 0001.
    for (int number = 1; number <= 37; ++number)
        paths.append(Fixtures::write(dir.path(), QStringLiteral("电子发票_深圳市甲乙科技有限公司_2026年11月_第%1号.pdf").arg(number, 4, 10, QLatin1Char('0')),
                                     Fixtures::invoice(number)));
    window.addFiles(paths);

    // Neither the contents nor the files added may push the window beyond the size asked for.
    QCOMPARE(window.size(), size);
    const QStringList controls = {"uploadButton", "countLabel", "clearButton", "sortButton", "viewListButton",
                                  "exportListButton", "totalsLabel", "fileList", "twoPerSheetButton", "fourPerSheetButton",
                                  "byKindBox", "ticketsPerSheetBox", "marginBox", "autoTrimBox", "summaryBox", "printButton", "downloadButton",
                                  "feedbackLink", "previewArea"};
    for (const QString &name : controls) {
        const QWidget *control = window.findChild<QWidget *>(name);
        QVERIFY2(control && control->isVisible(), qPrintable(name));
        // A control can be visible to Qt and still be cut off, so its place is compared with the
        // window's rectangle as well.
        const QRect place = placeIn(window, control);
        QVERIFY2(window.rect().contains(place), qPrintable(name));
        // Each as high and as wide as it asks to be, none over another.
        QVERIFY2(place.height() >= control->minimumSizeHint().height(), qPrintable(name));
        QVERIFY2(place.width() >= control->minimumSizeHint().width(), qPrintable(name));
    }
    // The overlap check covers the two side columns.
    for (const char *column : {"leftFrame", "rightFrame"}) {
        const QFrame *frame = window.findChild<QFrame *>(QLatin1String(column));
        QList<const QWidget *> parts;
        // Collects the visible children and grandchildren of the frame. Deeper widgets are inner
        // parts of a control and are left out.
        for (const QWidget *part : frame->findChildren<QWidget *>()) {
            // The ring around the focused control lies over it, as it should.
            if (part->isVisible() && part->parentWidget()->isVisible() && !part->inherits("QScrollBar")
                && part->objectName() != QStringLiteral("focusRing")
                && (part->parentWidget() == frame || part->parentWidget()->parentWidget() == frame))
                parts.append(part);
        }
        for (const QWidget *one : parts) {
            for (const QWidget *other : parts) {
                // geometry() is relative to the parent, so rectangles are compared between
                // siblings only. A widget is not compared with itself or with one that contains
                // it.
                const bool apart = one == other || one->isAncestorOf(other) || other->isAncestorOf(one)
                                   || one->parentWidget() != other->parentWidget();
                QVERIFY2(apart || !one->geometry().intersects(other->geometry()),
                         qPrintable(one->objectName() + QLatin1Char('/') + other->objectName()));
            }
        }
    }
    const auto *list = window.findChild<QListView *>(QStringLiteral("fileList"));
    // Taken from the first row as laid out, so the bound holds whatever the font's height.
    const int rowHeight = list->visualRect(list->model()->index(0, 0)).height();
    QVERIFY2(list->viewport()->height() >= leastListRows * rowHeight,
             qPrintable(QStringLiteral("%1 rows").arg(double(list->viewport()->height()) / rowHeight)));
    // Asks the delegate for the name as it fits this width, so the check counts characters really
    // shown and not those of the full name.
    const QString shownName = InvoiceRowDelegate::shownName(list->font(), list->model()->index(0, 0), list->viewport()->width());
    QVERIFY2(shownName.size() >= leastNameCharacters, qPrintable(shownName));
    const auto *countLabel = window.findChild<QLabel *>(QStringLiteral("countLabel"));
    // The label wraps, so the height it needs depends on its width; less would cut off a line.
    QVERIFY(countLabel->height() >= countLabel->heightForWidth(countLabel->width()));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("qrCode"))->isVisible(), qrCodeShown);
    // The sheets fill the centre, whatever its width.
    const int previewWidth = window.findChild<QScrollArea *>(QStringLiteral("previewArea"))->width();
    // A sheet's picture is 40 pixels narrower than the preview area. Polled, because the sheets
    // may still be on their way when the files have been added.
    QTRY_COMPARE(sheetLabels(window).first()->pixmap().width(), previewWidth - 40);
}

void MainWindowTest::widerWindowWidensThePreview()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("a.pdf"), Fixtures::invoice(1))});
    // Of 1600, two margins of 34 and two gaps of 26 leave 1480 for the columns. Half of the gain
    // would make the file column 240 + 200 = 440, so it stops at 420, and 1480 - 420 - 240 = 820
    // is left for the preview.
    window.resize(1600, 900);
    // The file column takes half of the 400 pixels gained, up to 420; the preview the rest.
    QTRY_COMPARE(window.findChild<QScrollArea *>(QStringLiteral("previewArea"))->width(), 820);
    QCOMPARE(window.findChild<QFrame *>(QStringLiteral("leftFrame"))->width(), 420);
    QCOMPARE(window.findChild<QFrame *>(QStringLiteral("rightFrame"))->width(), 240);
    QTRY_COMPARE(sheetLabels(window).first()->pixmap().width(), 820 - 40);
}

void MainWindowTest::showsWhereTheKeyboardIs_data()
{
    QTest::addColumn<QString>("control");
    // Each name is both the row's title and the object name looked up in the window.
    for (const char *name : {"uploadButton", "clearButton", "sortButton", "viewListButton", "exportListButton", "fileList",
                             "twoPerSheetButton", "byKindBox", "marginBox", "summaryBox", "autoTrimBox", "printButton",
                             "downloadButton", "feedbackLink", "zoomFigure"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void MainWindowTest::showsWhereTheKeyboardIs()
{
    QFETCH(QString, control);
    MainWindow window;
    window.show();
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("a.pdf"), Fixtures::invoice(1))});
    // The keyboard's focus goes to an active window only; on a busy machine the window is
    // shown before it is made active, and the adding's progress may have been shown since.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *widget = window.findChild<QWidget *>(control);
    QVERIFY(widget);
    QTRY_VERIFY(widget->isVisible());
    // A control that does not take focus by Tab could still be given it by setFocus(), which would
    // hide the fault from the checks below.
    QVERIFY(widget->focusPolicy() & Qt::TabFocus);

    // Takes the focus off the controls, so that the picture before shows no ring around the one
    // under test.
    window.setFocus();
    const QImage before = window.grab().toImage();
    // The reason is given as Tab, so the control is treated as reached by the keyboard.
    widget->setFocus(Qt::TabFocusReason);
    const QWidget *ring = nullptr;
    // Looked up anew at each poll, as the ring may not exist until a control has the focus.
    QTRY_VERIFY((ring = window.findChild<QWidget *>(QStringLiteral("focusRing"))) && ring->isVisible());
    const QRect ringPlace = placeIn(window, ring);
    QVERIFY(ringPlace.contains(placeIn(window, widget)));
    // The ring is drawn: its top edge is not what was there before.
    const QImage after = window.grab().toImage();
    // Compares the row of pixels just below the ring's top edge. For a ring 200 wide at least 101
    // pixels must have changed, so a stray difference is not taken for a ring.
    int changed = 0;
    for (int x = ringPlace.left(); x <= ringPlace.right(); ++x)
        changed += before.pixel(x, ringPlace.top() + 1) != after.pixel(x, ringPlace.top() + 1);
    QVERIFY2(changed > ringPlace.width() / 2, qPrintable(QStringLiteral("%1 of %2").arg(changed).arg(ringPlace.width())));
}

void MainWindowTest::takesOneTabStopPerLink()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QList<LinkLabel *> links = window.findChildren<LinkLabel *>();
    // Checked before the list is indexed below. The positions matter: the first three are the
    // articles and the last is the feedback link.
    QCOMPARE(links.size(), 4);
    // The three articles, the ledger, the buyer check, the mailbox, 凑票, the feedback page: a stop each.
    const QList<QWidget *> stops = {links.at(0), links.at(1), links.at(2),
                                    window.findChild<QWidget *>(QStringLiteral("ledgerLink")),
                                    window.findChild<QWidget *>(QStringLiteral("buyerLink")),
                                    window.findChild<QWidget *>(QStringLiteral("mailLink")),
                                    window.findChild<QWidget *>(QStringLiteral("reachLink")), links.at(3)};
    stops.first()->setFocus(Qt::TabFocusReason);
    // Polled, since the focus takes hold once the window is active.
    QTRY_COMPARE(QApplication::focusWidget(), stops.first());
    for (int next = 1; next < stops.size(); ++next) {
        // The link itself is selected as its label takes the focus: Enter opens it.
        if (auto *link = qobject_cast<LinkLabel *>(stops.at(next - 1)))
            QVERIFY(!link->selectedText().isEmpty());
        // Sent to whichever widget has the focus, so a stop that passes it to an inner widget
        // would show up in the comparison below.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), stops.at(next));
    }
}

void MainWindowTest::placesTheColumns_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<QList<int>>("widths"); // file column, preview, info column

    // 1000 - 68 = 932, less two gaps of 26, is 880. The side columns keep their 240, which leaves
    // 400 for the preview.
    QTest::newRow("the least size: the preview gives way") << 1000 << QList<int>{240, 400, 240};
    QTest::newRow("the default size") << 1200 << QList<int>{240, 600, 240};
    // 166 pixels more than the default: 83 go to the file column, 240 + 83 = 323, and 83 to the
    // preview, 600 + 83 = 683.
    QTest::newRow("a laptop: the list gains half") << 1366 << QList<int>{323, 683, 240};
    // Half of the 720 gained would make 600; the file column stops at 420 and the preview takes
    // the rest.
    QTest::newRow("1920: the list as wide as it gets") << 1920 << QList<int>{420, 1140, 240};
}

void MainWindowTest::placesTheColumns()
{
    QFETCH(int, windowWidth);
    QFETCH(QList<int>, widths);
    // The splitter lies within the window's margins of 34 on either side, so it is given the width
    // without them.
    QCOMPARE(ColumnSplitter::defaultWidths(windowWidth - 2 * 34), widths);
}

void MainWindowTest::remembersTheFileColumnsWidth()
{
    {
        MainWindow window;
        window.resize(1366, 696);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *splitter = window.findChild<QSplitter *>(QStringLiteral("columnSplitter"));
        // Handle 1 lies between the first and second columns; a splitter's handle 0 is always
        // hidden.
        QWidget *handle = splitter->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(60, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
        // The default of 323 at this width, plus the 60 pixels dragged. The window is destroyed at
        // the end of this block, before the next one reads what was saved.
        QTRY_COMPARE(window.findChild<QFrame *>(QStringLiteral("leftFrame"))->width(), 383);
    }
    MainWindow window;
    window.resize(1366, 696);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.findChild<QFrame *>(QStringLiteral("leftFrame"))->width(), 383);
    // A narrower window keeps the preview's least width.
    window.resize(1000, 640);
    // At 1000 wide the columns share 880. With 240 for the info column and the preview's least
    // 400, just 240 are left, so the remembered 383 gives way.
    QTRY_COMPARE(window.findChild<QFrame *>(QStringLiteral("leftFrame"))->width(), 240);
    QCOMPARE(window.findChild<QScrollArea *>(QStringLiteral("previewArea"))->width(), 400);
}

void MainWindowTest::remembersPlaceThatStillFits_data()
{
    QTest::addColumn<QRect>("remembered");
    QTest::addColumn<bool>("restored");

    // Its far corner is at 1500 x 960, within 1920 x 1080.
    QTest::newRow("larger, on the screen") << QRect(100, 60, 1400, 900) << true;
    QTest::newRow("the least size") << QRect(0, 0, 1000, 640) << true;
    // It starts at 2100, past the right edge of a screen 1920 wide.
    QTest::newRow("on a screen no longer there") << QRect(2100, 100, 1200, 800) << false;
    QTest::newRow("larger than the screen now") << QRect(0, 0, 2400, 1300) << false;
}

void MainWindowTest::remembersPlaceThatStillFits()
{
    QFETCH(QRect, remembered);
    QFETCH(bool, restored);
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(remembered);
        // Closed and destroyed before the second window is built, so the place is saved by the
        // time that one looks for it.
        window.close();
    }
    MainWindow window;
    if (restored) {
        // The second window is compared without being shown: the place is settled in its
        // constructor. geometry() leaves out the frame, as setGeometry() above did.
        QCOMPARE(window.geometry(), remembered);
    } else {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect opening = initialWindowGeometry(available, preferredWindowSize(available), minimumWindowSize);
        QCOMPARE(window.size(), opening.size());
        // A place that was not taken up must leave no trace: size and corner are those of a first
        // opening.
        QCOMPARE(window.pos(), opening.topLeft());
    }
}

void MainWindowTest::startsEmpty()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Tavrel - Corvane系列小工具"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("countLabel"))->text(), QStringLiteral("已上传 0 个文件"));
    // Two per sheet is the choice when nothing is saved, which init() ensures.
    QVERIFY(window.findChild<QRadioButton *>(QStringLiteral("twoPerSheetButton"))->isChecked());
    QVERIFY(window.sheetOrderImages().isEmpty());

    // Built before the window is first laid out: the scroll area still has its initial height.
    auto *emptyPreview = window.findChild<QWidget *>(QStringLiteral("emptyPreview"));
    QVERIFY(emptyPreview);
    QCOMPARE(emptyPreview->size(), QSize(560, 440));
    const QList<QLabel *> labels = emptyPreview->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 2);
    // The picture is 548 x 432 in the resources; at a height of 220 its width is 548 * 220 / 432,
    // about 279.
    QCOMPARE(labels.at(0)->pixmap().size(), QSize(279, 220));
    QCOMPARE(labels.at(1)->text(), QStringLiteral("您还没有添加发票哦"));

    const QString feedback = window.findChild<QLabel *>(QStringLiteral("feedbackLink"))->text();
    QVERIFY(feedback.contains(QLatin1String(feedbackUrl)));
    QVERIFY(QString::fromLatin1(feedbackUrl).startsWith(QLatin1String("https://")));
    QVERIFY(QString::fromLatin1(feedbackUrl).contains(QLatin1String("/webapp/pdf_tool?from=")));
}

void MainWindowTest::popplerEnvironmentFor_data()
{
    QTest::addColumn<QString>("applicationDir");
    QTest::addColumn<QByteArray>("expectedDataDir");

    QTest::newRow("plain folder") << QStringLiteral("D:/Apps/Tool") << QByteArray("D:/Apps/Tool/poppler-data");
    // The expected value is written as bytes, so that the check also fixes the encoding, whatever
    // the locale of the machine.
    QTest::newRow("non-ASCII folder, as UTF-8")
            << QStringLiteral("D:/软件/发票工具")
            << QByteArray("D:/\xe8\xbd\xaf\xe4\xbb\xb6/\xe5\x8f\x91\xe7\xa5\xa8\xe5\xb7\xa5\xe5\x85\xb7/poppler-data");
}

void MainWindowTest::popplerEnvironmentFor()
{
    QFETCH(QString, applicationDir);
    QFETCH(QByteArray, expectedDataDir);

    // A value set beforehand shows that the call overwrites what the process inherited.
    qputenv("POPPLER_EXTRA_FONT_DIR", "inherited");
    setPopplerEnvironmentFor(applicationDir);
    QCOMPARE(qgetenv("POPPLER_DATA"), expectedDataDir);
    QCOMPARE(qgetenv("POPPLER_FONT_CONFIGURATION"), QByteArray("win32"));
    QCOMPARE(qgetenv("POPPLER_FONT_CONFIG_FILE"), QByteArray("C:/Windows/Fonts"));
    QCOMPARE(qgetenv("POPPLER_FONT_CONFIG_DIR"), QByteArray("C:/Windows/Fonts"));
    QCOMPARE(qgetenv("POPPLER_EXTRA_FONT_DIR"), expectedDataDir + "/fonts");
    QByteArrayList order;
    // The leading :: is needed: within this class the bare name means the test slot of the same
    // name.
    for (const auto &variable : ::popplerEnvironmentFor(applicationDir))
        order.append(variable.first);
    // The order is compared as well as the names.
    QCOMPARE(order, QByteArrayList({"POPPLER_DATA", "POPPLER_FONT_CONFIGURATION", "POPPLER_FONT_CONFIG_FILE",
                                    "POPPLER_FONT_CONFIG_DIR", "POPPLER_EXTRA_FONT_DIR"}));
}

void MainWindowTest::setsPopplerEnvironmentOnConstruction()
{
    // Values that the constructor would not set, so that a match afterwards proves it replaced
    // them.
    qputenv("POPPLER_DATA", "D:/data");
    qputenv("POPPLER_FONT_CONFIGURATION", "fontconfig");
    MainWindow window;
    for (const auto &[name, value] : ::popplerEnvironmentFor(QCoreApplication::applicationDirPath()))
        QCOMPARE(qgetenv(name.constData()), value.toUtf8());
}

// Qt Test calls this before each test function and each data row. Several tests add the same
// invoice, so one handed in earlier must be forgotten; saved sizes, column widths and choices
// would otherwise shape the next window.
void MainWindowTest::init()
{
    Fixtures::forgetHandedInInvoices();
    // A choice made by one test is not the next one's start.
    QSettings().clear();
}

void MainWindowTest::everyPerSheetChoiceIsTaken_data()
{
    QTest::addColumn<QString>("choice");

    QTest::newRow("three") << QStringLiteral("threePerSheetButton");
    QTest::newRow("four") << QStringLiteral("fourPerSheetButton");
}

void MainWindowTest::everyPerSheetChoiceIsTaken()
{
    QFETCH(QString, choice);

    MainWindow window;
    window.show();
    auto *chosen = window.findChild<QRadioButton *>(choice);
    // In place before the click, so that a dialog the click opens is recorded.
    DialogDriver dialogs;
    QTest::mouseClick(chosen, Qt::LeftButton);
    // Runs the event loop for a moment, to catch a dialog opened after the click has returned.
    QTest::qWait(50);

    QVERIFY(dialogs.seen().isEmpty());
    QVERIFY(chosen->isChecked());
    // The buttons exclude one another: the default choice must have been given up.
    QVERIFY(!window.findChild<QRadioButton *>(QStringLiteral("twoPerSheetButton"))->isChecked());
}

void MainWindowTest::twoPerSheetClickShowsNothing()
{
    MainWindow window;
    window.show();
    DialogDriver dialogs;
    auto *two = window.findChild<QRadioButton *>(QStringLiteral("twoPerSheetButton"));
    // The button is checked from the start; clicking it again must neither uncheck it nor ask
    // anything.
    QTest::mouseClick(two, Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY(dialogs.seen().isEmpty());
    QVERIFY(two->isChecked());
}

void MainWindowTest::picturesLoadAtTheirSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    // Whether the resource is stored with zlib compression in the program.
    QTest::addColumn<bool>("compressed");

    QTest::newRow("logo") << "logo.png" << QByteArray("png") << QSize(566, 136) << false;
    QTest::newRow("upload icon") << "upload.png" << QByteArray("png") << QSize(124, 145) << false;
    QTest::newRow("QR code: PNG despite its name") << "qrcode.jpg" << QByteArray("png") << QSize(430, 430) << false;
    QTest::newRow("empty-state picture") << "1.png" << QByteArray("png") << QSize(548, 432) << false;
    QTest::newRow("download picture") << "download.png" << QByteArray("png") << QSize(400, 82) << false;
    QTest::newRow("icon, stored compressed") << "logo.ico" << QByteArray("ico") << QSize(64, 64) << true;
}

void MainWindowTest::picturesLoadAtTheirSizes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(bool, compressed);

    const QString path = QStringLiteral(":/img/images/") + name;
    QImageReader reader(path);
    // The format comes from the contents and not from the suffix, which is how qrcode.jpg can be
    // reported as png.
    QCOMPARE(reader.format(), format);
    // Decodes the whole picture, so a damaged one would come back with an empty size.
    QCOMPARE(reader.read().size(), size);
    QCOMPARE(QResource(path).compressionAlgorithm(),
             compressed ? QResource::ZlibCompression : QResource::NoCompression);
}

// The slot defined below is still found: the class declares it, and the order of running follows
// the declarations, not the definitions.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

void MainWindowTest::qtDialogsSpeakChinese()
{
    // The translators stay with the application object, so any dialog created later in the process
    // speaks Chinese too.
    QVERIFY(installChineseQtTranslations(*qApp));

    // Created after the translation is installed, so that its buttons take their texts from it.
    // The box is not shown.
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认删除"), QStringLiteral("a.pdf"),
                    QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));

    QFileDialog files;
    // A native dialog would have no Qt widgets to look into, such as lookInLabel below.
    files.setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(files.findChild<QLabel *>(QStringLiteral("lookInLabel"))->text(), QStringLiteral("查找范围："));
    QStringList buttons;
    for (const QAbstractButton *button : files.findChild<QDialogButtonBox *>()->buttons())
        buttons.append(button->text());
    // Compares the order of the buttons as well as their texts.
    QCOMPARE(buttons, QStringList({QStringLiteral("打开(&O)"), QStringLiteral("取消")}));
}
