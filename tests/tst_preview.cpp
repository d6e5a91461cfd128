/*
 * Drives a whole MainWindow through Qt Test and checks its sheet preview: painting, zooming,
 * selection, dragging, keys, hovering and the exported PDF. A typical test writes fixture PDFs to
 * one shared temporary directory, adds them to a window, finds widgets by object name, sends them
 * events, and then compares labels, the list, the undo history or a saved file. Expected pictures
 * come from the same SheetLayout and paintSheet calls, fed with fully decoded pages, and must
 * match exactly. Plain checks demand a result at once, while the QTRY forms run the event loop for
 * work the window puts off. Settings are cleared before each run, but files in the directory stay
 * until the suite ends.
 */
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "paper/pagemargins.h"
#include "sheets/pastesheet.h"
#include "sheets/pdfexport.h"
#include "sheets/sheetlayout.h"
#include "sheets/sheetpainter.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/windowinspection.h"
#include "ui/filelistview.h"
#include "ui/invoicetablewindow.h"
#include "ui/mainwindow.h"
#include "ui/preview/sheetlabel.h"
#include "ui/preview/sheetpreview.h"
#include "ui/windowplacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QToolTip>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using namespace WindowInspection;

namespace {

// Size of one sheet's picture at zoom 1, without its caption. The height is the width times 1.414,
// cut down to a whole pixel: 560 * 1.414 = 791.84 gives 791. The zoom test repeats that sum, so
// the two must change together.
const QSize previewSheet(560, 791);

// A sheet painted the way the preview always painted it: from the full pages.
QImage referenceSheet(const QList<InvoiceImage> &invoices, qsizetype first, const QSize &size = previewSheet)
{
    // mid() returns fewer than two invoices at the end of the list, so a last sheet with one
    // invoice is painted with its second place left empty.
    QList<QImage> pages;
    for (const InvoiceImage &invoice : invoices.mid(first, 2))
        pages.append(invoice.decoded());
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    paintSheet(painter, SheetLayout(2, size), pages);
    painter.end();
    // The round trip through QPixmap brings the canvas to the pixel format that toImage() gives
    // for a label's pixmap. QImage's comparison takes the format into account, so the raw canvas
    // could differ with the same picture on it.
    return QPixmap::fromImage(canvas).toImage();
}

// The same PDF written the way the export always wrote it: full pages on the printer.
void writeReferencePdf(const QString &path, const QList<InvoiceImage> &invoices)
{
    // Output format, file name, page size and orientation are all set before the painter opens the
    // printer, because they shape the file and its first page. The painter is declared after the
    // printer, so it is destroyed first and finishes the document before the function returns;
    // callers can read the file straight away.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    QPainter painter(&printer);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    for (qsizetype first = 0; first < invoices.size(); first += 2) {
        QList<QImage> pages;
        for (const InvoiceImage &invoice : invoices.mid(first, 2))
            pages.append(invoice.decoded());
        paintSheet(painter, SheetLayout(2, page.size()), pages, ImageDrawing::OwnResolution);
        // The printer already has a page when painting starts, so a new one is asked for only
        // between sheets. With four invoices, first = 0 asks for one (2 < 4) and first = 2 does
        // not (4 < 4 fails), which leaves two pages and no blank one at the end.
        if (first + 2 < invoices.size())
            printer.newPage();
    }
}

// A label without a pixmap is a sheet that takes up its place in the column but has not been
// painted, or has let its picture go.
bool holdsPixels(const QLabel *label)
{
    return !label->pixmap().isNull();
}

} // namespace

// Qt Test calls the private slots in the order they are declared. initTestCase() runs once before
// the tests and init() before every test and every data row; a slot ending in _data supplies the
// rows of the test it is named after.
class PreviewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void paintsSheetsAsFromTheFullPages();
    void exportsPagesAsFromTheFullPages();
    void onlySheetsNearTheViewHoldPixels();
    void sheetsAreNumberedAndCounted();
    void zoomStepsStopAtTheirLimits_data();
    void zoomStepsStopAtTheirLimits();
    void ctrlWheelZoomsAroundThePointer();
    void clearingWhileSheetsWaitToSharpen();
    void removingAndClearingManyKeepTheSheets();
    void sharesTheSelectionWithTheList();
    void followsAnInvoiceMovedToAnotherSheet();
    void keysMoveThroughTheSheets();
    void zoomFigureFitsTheSheetsAgain();
    void arrangesInvoicesOnTheSheets_data();
    void arrangesInvoicesOnTheSheets();
    void movesTheSelectedInvoiceWithCtrlAndArrows_data();
    void movesTheSelectedInvoiceWithCtrlAndArrows();
    void clickOnAnEmptyPlaceAddsThere();
    void outlinesAndOpensTheInvoiceUnderThePointer();
    void fillsThePasteSheetsHeadWhereItShows();

private:
    QStringList colourFiles(int count);
    // Files of invoices ('I', each of its own number) and tickets ('T'), as kinds says.
    QStringList filesOfKinds(const QString &kinds);
    // A window showing files laid out perSheet to a sheet, by kind or not, its sheets painted.
    void showArranged(MainWindow &window, const QStringList &files, int perSheet, bool byKind);

    // Shared by all the tests and removed with this object. Files from earlier tests are still
    // there later on, so helpers that need files of their own give them their own name prefix.
    QTemporaryDir dir;
    QStringList invoices;
};

void PreviewTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // Pages of different shapes and content, so that scaling and placing are tried on more than
    // one form. There are four because the painting and export tests both expect exactly two full
    // sheets of two.
    invoices = {Fixtures::write(dir.path(), QStringLiteral("invoice.pdf"), Fixtures::invoice()),
                Fixtures::write(dir.path(), QStringLiteral("landscape.pdf"), Fixtures::landscapeInvoice()),
                Fixtures::write(dir.path(), QStringLiteral("photo.pdf"), Fixtures::photographicPage()),
                Fixtures::write(dir.path(), QStringLiteral("tall.pdf"), Fixtures::colourPage(QSizeF(100, 200), Qt::blue))};
}

void PreviewTest::init()
{
    Fixtures::forgetHandedInInvoices();
    // A number per sheet chosen by one test is not the next one's start.
    QSettings().clear();
}

// Writes count single-colour pages whose hues are spread evenly round the colour circle: with 40
// files the step is 9 degrees and the last hue is 351, always below 360. A picture with two
// invoices exchanged therefore shows up in a comparison. The number is padded to three digits so
// that sorting by path gives the same order as the index. The names do not depend on count, so
// calls with different counts share paths.
QStringList PreviewTest::colourFiles(int count)
{
    QStringList paths;
    for (int index = 0; index < count; ++index) {
        const QColor colour = QColor::fromHsv(index * 360 / count, 255, 200);
        paths.append(Fixtures::write(dir.path(), QStringLiteral("colour-%1.pdf").arg(index, 3, 10, QLatin1Char('0')),
                                     Fixtures::colourPage(QSizeF(200, 100), colour)));
    }
    return paths;
}

void PreviewTest::paintsSheetsAsFromTheFullPages()
{
    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(invoices);

    const QList<QLabel *> sheets = sheetLabels(window);
    QCOMPARE(sheets.size(), 2);
    for (qsizetype sheet = 0; sheet < sheets.size(); ++sheet) {
        QTRY_VERIFY(holdsPixels(sheets.at(sheet))); // the second below the view, once the window is idle
        // Sheet n starts with invoice 2 * n in sheet order, so the reference for the second sheet
        // is painted from invoices 2 and 3.
        QCOMPARE(sheets.at(sheet)->pixmap().toImage(), referenceSheet(window.sheetOrderImages(), 2 * sheet));
    }
}

void PreviewTest::exportsPagesAsFromTheFullPages()
{
    MainWindow window;
    window.addFiles(invoices);
    const QString exported = dir.filePath(QStringLiteral("exported.pdf"));
    const QString reference = dir.filePath(QStringLiteral("reference.pdf"));
    DialogDriver dialogs;
    // The answer has to be in place before the click, since the click is what brings up the save
    // dialog.
    dialogs.saveAs(exported);
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    // Written from the window's own sheet order, so this compares how the pages are drawn and
    // leaves their order to other tests.
    writeReferencePdf(reference, window.sheetOrderImages());

    QCOMPARE(PdfPages::count(exported), 2);
    for (int page = 0; page < 2; ++page)
        QCOMPARE(PdfPages::render(exported, page, 150), PdfPages::render(reference, page, 150));
}

void PreviewTest::onlySheetsNearTheViewHoldPixels()
{
    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(colourFiles(40));

    const QList<QLabel *> sheets = sheetLabels(window);
    QCOMPARE(sheets.size(), 20);
    for (const QLabel *sheet : sheets)
        // The column scrolls as if all were painted; each sheet has its number under it.
        QCOMPARE(sheet->minimumSize(), previewSheet + QSize(0, SheetLabel::captionHeight));
    // These two checks do not wait: the sheet in view must have its picture as soon as addFiles()
    // returns, while the twentieth, far below, must not.
    QVERIFY(holdsPixels(sheets.first()));
    QVERIFY(!holdsPixels(sheets.last()));

    QScrollBar *scrollBar = window.findChild<QScrollArea *>(QStringLiteral("previewArea"))->verticalScrollBar();
    // The maximum is the column's height less the view's, so passing 19 * 791 = 15029 shows that
    // the long column has its full height. setValue() clamps to the current maximum, and scrolling
    // any earlier would stop short of the last sheet.
    QTRY_VERIFY(scrollBar->maximum() > 19 * previewSheet.height()); // once the column is laid out
    scrollBar->setValue(scrollBar->maximum());
    // Read straight after scrolling, without running the event loop: moving the bar must itself
    // drop the pictures left behind and paint those now near the view.
    QVERIFY(!holdsPixels(sheets.first()));
    QVERIFY(holdsPixels(sheets.last()));
    // Twenty sheets of two: the last one starts at invoice 2 * 19 = 38.
    QCOMPARE(sheets.last()->pixmap().toImage(), referenceSheet(window.sheetOrderImages(), 38));
}

void PreviewTest::sheetsAreNumberedAndCounted()
{
    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *sheetCount = window.findChild<QLabel *>(QStringLiteral("sheetCountLabel"));
    // isHidden() asks about the label itself, not whether its window is on screen, so it tells a
    // label hidden on purpose from one merely inside a hidden parent.
    QVERIFY(sheetCount->isHidden());
    window.addFiles(colourFiles(5));

    QStringList captions;
    // The casts here are static, so they rely on every label from sheetLabels() being a
    // SheetLabel.
    for (const QLabel *sheet : sheetLabels(window))
        captions.append(static_cast<const SheetLabel *>(sheet)->caption());
    QCOMPARE(captions, QStringList({"第 1 页 / 共 3 页", "第 2 页 / 共 3 页", "第 3 页 / 共 3 页"}));
    QVERIFY(sheetCount->isVisible());
    QCOMPARE(sheetCount->text(), QStringLiteral("共 3 页"));

    // Five invoices make three sheets at two to a sheet and two sheets at four. The labels are
    // fetched again afterwards because the earlier list belongs to the old arrangement.
    window.findChild<QRadioButton *>(QStringLiteral("fourPerSheetButton"))->click();
    QCOMPARE(static_cast<const SheetLabel *>(sheetLabels(window).last())->caption(), QStringLiteral("第 2 页 / 共 2 页"));
    QCOMPARE(sheetCount->text(), QStringLiteral("共 2 页"));
    window.clearFiles();
    QVERIFY(sheetCount->isHidden());
}

// The rows with twelve presses go on well past the last step, so they check that the zoom stays at
// its limit. The intermediate steps seen in this file are 1.25, 1.5 and 2.0 going in and 0.8 going
// out.
void PreviewTest::zoomStepsStopAtTheirLimits_data()
{
    QTest::addColumn<QList<int>>("keys"); // each with Ctrl
    QTest::addColumn<double>("zoom");

    QTest::newRow("in") << QList<int>{Qt::Key_Plus} << 1.25;
    QTest::newRow("in by =, as on keyboards where + needs Shift") << QList<int>{Qt::Key_Equal, Qt::Key_Equal} << 1.5;
    QTest::newRow("in up to 400 %") << QList<int>(12, Qt::Key_Plus) << 4.0;
    QTest::newRow("out") << QList<int>{Qt::Key_Minus} << 0.8;
    QTest::newRow("out down to 50 %") << QList<int>(12, Qt::Key_Minus) << 0.5;
    QTest::newRow("in, then back to fit") << QList<int>{Qt::Key_Plus, Qt::Key_Plus, Qt::Key_0} << 1.0;
}

void PreviewTest::zoomStepsStopAtTheirLimits()
{
    QFETCH(QList<int>, keys);
    QFETCH(double, zoom);

    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(colourFiles(4));
    // The keys reach the window's shortcuts once it is active again after any progress box,
    // which a busy machine shows and closes late.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    for (const int key : keys)
        QTest::keyClick(&window, Qt::Key(key), Qt::ControlModifier);

    QCOMPARE(window.findChild<SheetPreview *>()->zoom(), zoom);
    // Its figure says it.
    auto *figure = window.findChild<QPushButton *>(QStringLiteral("zoomFigure"));
    QVERIFY(figure->isVisible());
    // Only %1 is a place marker; the last percent sign is not followed by a digit and stays as
    // text. Rounding gives a whole figure, so 1.25 reads 125%.
    QCOMPARE(figure->text(), QStringLiteral("%1%").arg(std::lround(zoom * 100)));
    // The width is rounded first and the height then taken from that rounded width, not from 791.
    // At zoom 4 this gives 2240 by 3167, where 791 * 4 would be 3164. At 1.25 it gives 700 by 989.
    const QSize zoomed(int(std::lround(previewSheet.width() * zoom)), int(int(std::lround(previewSheet.width() * zoom)) * 1.414));
    for (const QLabel *sheet : sheetLabels(window))
        QCOMPARE(sheet->minimumSize(), zoomed + QSize(0, SheetLabel::captionHeight));
    // The sheet in view drawn at its new size at once, then as from the full pages.
    const QLabel *first = sheetLabels(window).first();
    QVERIFY(holdsPixels(first));
    // Until sharpening is over the label may still show the quick picture made for the new size,
    // which need not match the reference pixel for pixel.
    QTRY_VERIFY(!window.findChild<SheetPreview *>()->isSharpening());
    QCOMPARE(first->pixmap().toImage(), referenceSheet(window.sheetOrderImages(), 0, zoomed));
}

void PreviewTest::ctrlWheelZoomsAroundThePointer()
{
    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(colourFiles(6));
    auto *preview = window.findChild<SheetPreview *>();
    QWidget *viewport = preview->viewport();
    // Tells which invoice lies under a point of the view by clicking there and reading the list's
    // selection. childAt() returns null where there is no widget, so the point must lie on a
    // sheet. A plain click replaces the selection, so each call reports just the invoice it hit.
    const auto invoiceAt = [&](const QPoint &point) {
        QWidget *sheet = viewport->childAt(point);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->mapFrom(viewport, point));
        return fileList(window)->selectedRows();
    };
    // Sends one notch of the wheel away from the user: Qt counts 120 units to a usual notch, and a
    // positive angle means zooming in or scrolling up. sendEvent() delivers it before returning,
    // so the zoom can be read on the next line.
    const auto turnWheel = [&](const QPoint &point, Qt::KeyboardModifiers modifiers) {
        QWheelEvent wheel(point, viewport->mapToGlobal(point), {}, QPoint(0, 120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    };
    // Just under the first sheet's cut line: zoomed around the top, the first invoice would come under it.
    const QPoint pointer(300, 425);
    QTRY_VERIFY(preview->widget()->height() > 3 * previewSheet.height()); // once the column is laid out
    preview->verticalScrollBar()->setValue(0);
    const QList<qsizetype> before = invoiceAt(pointer);
    QCOMPARE(before, QList<qsizetype>({1}));

    turnWheel(pointer, Qt::ControlModifier);
    QCOMPARE(preview->zoom(), 1.25);
    QCOMPARE(invoiceAt(pointer), before);
    // Two more notches go from 1.25 through 1.5 to 2.0. The place under the pointer is checked
    // again because small errors of rounding could add up over several steps.
    turnWheel(pointer, Qt::ControlModifier);
    turnWheel(pointer, Qt::ControlModifier);
    QCOMPARE(preview->zoom(), 2.0);
    QCOMPARE(invoiceAt(pointer), before);

    // Without Ctrl the wheel scrolls, as ever.
    const int scrolled = preview->verticalScrollBar()->value();
    // The turn is upwards, so the bar's value must fall. That needs a view already scrolled down,
    // which zooming around the pointer has brought about.
    turnWheel(pointer, Qt::NoModifier);
    QCOMPARE(preview->zoom(), 2.0);
    QVERIFY(preview->verticalScrollBar()->value() < scrolled);
}

void PreviewTest::clearingWhileSheetsWaitToSharpen()
{
    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(colourFiles(4));
    auto *preview = window.findChild<SheetPreview *>();
    preview->zoomIn();
    // This confirms that there is work waiting; without it the test would pass even if clearing
    // had nothing to cancel.
    QVERIFY(preview->isSharpening());

    // Before the view has been still long enough: nothing is left to sharpen.
    window.clearFiles();
    QVERIFY(!preview->isSharpening());
    // Runs the event loop for a while, so that anything still queued for the removed sheets would
    // be carried out here and show itself.
    QTest::qWait(200);
    QCOMPARE(sheetLabels(window).size(), 0);
}

void PreviewTest::removingAndClearingManyKeepTheSheets()
{
    const QStringList files = colourFiles(30);
    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Added out of path order: removing one keeps the others in the order they were added.
    QStringList added = files;
    std::reverse(added.begin(), added.end());
    window.addFiles(added);
    // Index 7 in path order is index 29 - 7 = 22 in the reversed list, the first place on the
    // twelfth sheet. Every invoice after it moves up by one place, so all the sheets from there on
    // change.
    window.removeFile(files.at(7));

    QStringList remainingPaths = files;
    remainingPaths.removeAt(7);
    // The map's keys are expected in path order, whereas the sheets further down are expected in
    // the order of adding. The two lists differ here only because the files were added in reverse.
    QCOMPARE(window.latestImageByPath().keys(), remainingPaths);
    QStringList expected = added;
    expected.removeOne(files.at(7));
    QStringList sources;
    for (const InvoiceImage &invoice : window.sheetOrderImages())
        sources.append(invoice.source());
    QCOMPARE(sources, expected);
    QCOMPARE(fileRowNames(window).size(), 29);
    const QList<QLabel *> sheets = sheetLabels(window);
    // Twenty-nine invoices need fifteen sheets, the last one holding a single invoice.
    QCOMPARE(sheets.size(), 15);
    for (qsizetype sheet = 0; sheet < sheets.size(); ++sheet) {
        // Sheets far from the view have no picture to compare; those that have one must already
        // show the order after the removal.
        if (holdsPixels(sheets.at(sheet)))
            QCOMPARE(sheets.at(sheet)->pixmap().toImage(), referenceSheet(window.sheetOrderImages(), 2 * sheet));
    }

    window.clearFiles();
    QVERIFY(sheetLabels(window).isEmpty());
    QCOMPARE(previewWidgets(window).at(0)->objectName(), QStringLiteral("emptyPreview"));
}

void PreviewTest::sharesTheSelectionWithTheList()
{
    QStringList files;
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (qsizetype index = 0; index < colours.size(); ++index)
        files.append(Fixtures::write(dir.path(), QStringLiteral("sel-%1.pdf").arg(index),
                                     Fixtures::colourPage(QSizeF(200, 100), colours.at(index))));
    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(files);
    // Counts the pixels that have exactly the outline's colour. Blended pixels along its edges are
    // left out, and none of the four page colours equals it, so a sheet without an outline counts
    // zero.
    const auto outlinePixels = [](const QLabel *sheet) {
        const QImage pixels = sheet->pixmap().toImage();
        int count = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                count += pixels.pixelColor(x, y) == QColor(QStringLiteral("#1976d2")) ? 1 : 0;
        return count;
    };

    // The fourth invoice, on the second sheet, selected in the list: outlined there only.
    fileList(window)->selectRows({3});
    // Row 3 is the second place on sheet 1. The labels are fetched anew on each try, so the check
    // does not hold on to one that has been replaced meanwhile.
    QTRY_VERIFY(!sheetLabels(window).at(1)->pixmap().isNull());
    QVERIFY(outlinePixels(sheetLabels(window).at(1)) > 400);
    QTRY_VERIFY(!sheetLabels(window).at(0)->pixmap().isNull());
    QCOMPARE(outlinePixels(sheetLabels(window).at(0)), 0);

    // A click on the first sheet's upper invoice selects its row.
    QLabel *first = sheetLabels(window).at(0);
    const QSize sheet = first->pixmap().size();
    // Converts from the picture's coordinates to the label's, taking the picture as centred in the
    // label. Clicking the middle of a cell leaves wide room on all sides.
    const QPoint offset((first->width() - sheet.width()) / 2, (first->height() - sheet.height()) / 2);
    QTest::mouseClick(first, Qt::LeftButton, {}, offset + SheetLayout(2, sheet).cell(0).center());
    QCOMPARE(fileList(window)->selectedRows(), QList<qsizetype>({0}));
    // With Ctrl the click adds to the selection, so row 0 stays selected beside row 1.
    QTest::mouseClick(first, Qt::LeftButton, Qt::ControlModifier, offset + SheetLayout(2, sheet).cell(1).center());
    QCOMPARE(fileList(window)->selectedRows(), QList<qsizetype>({0, 1}));
}

// Moved down the list with Ctrl+Down, the invoice is followed from sheet to sheet.
void PreviewTest::followsAnInvoiceMovedToAnotherSheet()
{
    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(colourFiles(12));
    FileListView *list = fileList(window);
    list->selectRows({0});
    QScrollBar *bar = window.findChild<QScrollArea *>(QStringLiteral("previewArea"))->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    for (int step = 0; step < 11; ++step)
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);

    QCOMPARE(list->selectedRows(), QList<qsizetype>({11}));
    // The last sheet, which now holds it, is in view from its top.
    const int viewHeight = window.findChild<QScrollArea *>(QStringLiteral("previewArea"))->viewport()->height();
    // Only the sheet's top edge has to be within the view, not the whole sheet. Both the label's y
    // and the bar's value are measured from the top of the column, so they can be compared
    // directly.
    const auto lastSheetInView = [&] {
        const int top = sheetLabels(window).last()->y();
        return top >= bar->value() && top < bar->value() + viewHeight;
    };
    QTRY_VERIFY(lastSheetInView());

    // Taken back step by step, it stays selected and is followed back to the first sheet.
    for (int step = 0; step < 11; ++step)
        window.undoHistory().undo();
    QCOMPARE(list->selectedRows(), QList<qsizetype>({0}));
    QTRY_COMPARE(bar->value(), 0);

    // Sorted to the end, it is followed there too.
    QList<qsizetype> reversed;
    // Gives 11, 10, down to 0. A full reversal is its own inverse, so it means the same whether
    // read as old rows for new places or the other way round: the invoice in row 0 ends in row 11.
    for (qsizetype row = 11; row >= 0; --row)
        reversed.append(row);
    // The window hands out its list as const; the cast lets the test build the command itself, and
    // pushing it on the window's history makes the sort an undoable step like the moves above.
    window.undoHistory().push(new SortInvoices(const_cast<InvoiceList &>(window.invoices()), reversed, QStringLiteral("排序")));
    QCOMPARE(list->selectedRows(), QList<qsizetype>({11}));
    QTRY_VERIFY(lastSheetInView());
}

void PreviewTest::keysMoveThroughTheSheets()
{
    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(colourFiles(8));
    auto *preview = window.findChild<QScrollArea *>(QStringLiteral("previewArea"));
    QScrollBar *bar = preview->verticalScrollBar();
    // Before the column is laid out the maximum is 0, and the checks for End and Home would both
    // pass without any scrolling.
    QTRY_VERIFY(bar->maximum() > 0);

    QTest::keyClick(preview, Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(preview, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(preview, Qt::Key_PageDown);
    const int secondSheet = bar->value();
    QVERIFY(secondSheet > 0);
    QTest::keyClick(preview, Qt::Key_PageDown);
    QVERIFY(bar->value() > secondSheet);
    QTest::keyClick(preview, Qt::Key_PageUp);
    // Page Up must land on exactly the position Page Down stopped at, so the keys go to fixed
    // places rather than by a distance that could drift.
    QCOMPARE(bar->value(), secondSheet);
}

void PreviewTest::zoomFigureFitsTheSheetsAgain()
{
    MainWindow window;
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *figure = window.findChild<QPushButton *>(QStringLiteral("zoomFigure"));
    QVERIFY(!figure->isVisible()); // nothing to zoom yet
    window.addFiles(colourFiles(2));
    auto *preview = window.findChild<SheetPreview *>();
    preview->zoomIn();
    QVERIFY(figure->isVisible());
    QCOMPARE(figure->text(), QStringLiteral("125%"));
    // Over the view's bottom right corner, whole.
    QVERIFY(preview->viewport()->geometry().contains(figure->geometry()));
    figure->click();
    QCOMPARE(preview->zoom(), 1.0);
    QCOMPARE(figure->text(), QStringLiteral("100%"));
}

// Any letter other than T makes an invoice. The index goes into both the file name and the invoice
// number, so repeated kinds stay distinct. The hue is index * 40 and must stay below 360, which
// limits kinds to nine letters; the longest here has five.
QStringList PreviewTest::filesOfKinds(const QString &kinds)
{
    QStringList paths;
    for (qsizetype index = 0; index < kinds.size(); ++index) {
        const bool ticket = kinds.at(index) == QLatin1Char('T');
        const QColor colour = QColor::fromHsv(int(index * 40), 255, 200);
        paths.append(Fixtures::write(dir.path(), QStringLiteral("kind-%1-%2.pdf").arg(kinds.at(index)).arg(index),
                                     ticket ? Fixtures::colourPage(QSizeF(200, 100), colour)
                                            : Fixtures::invoice(int(200 + index))));
    }
    return paths;
}

// Sets the arrangement before adding the files, so they are laid out that way from the start. A
// perSheet other than 2 or 3 chooses four. It waits for the first sheet's picture only; later
// sheets may still be unpainted when it returns.
void PreviewTest::showArranged(MainWindow &window, const QStringList &files, int perSheet, bool byKind)
{
    const char *button = perSheet == 2 ? "twoPerSheetButton" : perSheet == 3 ? "threePerSheetButton" : "fourPerSheetButton";
    window.findChild<QRadioButton *>(QLatin1String(button))->click();
    auto *kindBox = window.findChild<QCheckBox *>(QStringLiteral("byKindBox"));
    // A click toggles the box, so it is clicked only when its state differs from the one wanted.
    if (kindBox->isChecked() != byKind)
        kindBox->click();
    window.resize(defaultWindowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(files);
    QTRY_VERIFY(!sheetLabels(window).isEmpty() && !sheetLabels(window).first()->pixmap().isNull());
}

namespace {

// A point of a slot of a sheet: along (0 to 1) the way the sheet is read, down a cell of
// rows or across a cell of the grid, and in the middle of the other way.
QPoint pointOnSheet(const QLabel *sheet, int perSheet, int slot, double along)
{
    const QRect picture = static_cast<const SheetLabel *>(sheet)->sheetRect();
    const int inset = PageMargins::previewInset(PageMargins::defaultMillimetres, picture.width());
    const QRect cell = SheetLayout(perSheet, picture.size() - QSize(2 * inset, 2 * inset)).cell(slot);
    const QPointF inCell = perSheet == 4 ? QPointF(along * cell.width(), cell.height() / 2.0)
                                         : QPointF(cell.width() / 2.0, along * cell.height());
    return picture.topLeft() + QPoint(inset, inset) + cell.topLeft() + inCell.toPoint();
}

QStringList pathsOf(const QStringList &files, const QList<int> &order)
{
    QStringList paths;
    for (const int index : order)
        paths.append(files.at(index));
    return paths;
}

} // namespace

void PreviewTest::arrangesInvoicesOnTheSheets_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<bool>("byKind");
    QTest::addColumn<QList<int>>("from");  // sheet, slot
    QTest::addColumn<int>("dragged");      // the file there
    QTest::addColumn<QList<int>>("to");    // sheet, slot
    QTest::addColumn<double>("along");
    QTest::addColumn<QList<int>>("order"); // the files, as the list has them after the drop
    QTest::addColumn<QString>("told");     // beside the pointer while dragging

    QTest::newRow("onto another's middle: the two swap")
            << "IIII" << 2 << false << QList<int>{0, 0} << 0 << QList<int>{0, 1} << 0.5 << QList<int>{1, 0, 2, 3} << "";
    QTest::newRow("onto another's top edge, on the next sheet: inserted before it")
            << "IIII" << 2 << false << QList<int>{0, 0} << 0 << QList<int>{1, 1} << 0.1 << QList<int>{1, 2, 0, 3} << "";
    QTest::newRow("onto another's bottom edge: inserted after it")
            << "IIII" << 2 << false << QList<int>{1, 1} << 3 << QList<int>{0, 0} << 0.9 << QList<int>{0, 3, 1, 2} << "";
    // Three invoices at two to a sheet leave place 1 of sheet 1 empty. Dropped there, file 0 goes
    // behind the others.
    QTest::newRow("onto the last sheet's empty place: last")
            << "III" << 2 << false << QList<int>{0, 0} << 0 << QList<int>{1, 1} << 0.5 << QList<int>{1, 2, 0} << "";
    QTest::newRow("across the grid, onto another's left edge")
            << "IIII" << 4 << false << QList<int>{0, 3} << 3 << QList<int>{0, 1} << 0.1 << QList<int>{0, 3, 1, 2} << "";
    // The press is at 0.5 of the cell, so dropping at 0.4 makes a real movement that still ends in
    // the cell's middle part.
    QTest::newRow("onto its own middle: nothing changes")
            << "IIII" << 2 << false << QList<int>{0, 1} << 1 << QList<int>{0, 1} << 0.4 << QList<int>{0, 1, 2, 3} << "";
    // By kind, files 0 and 2 share the invoices' sheet and the ticket, file 1, is first on the
    // next. The drop is refused, so the list stays as it was.
    QTest::newRow("by kind, an invoice onto a ticket: refused, and told")
            << "ITI" << 2 << true << QList<int>{0, 0} << 0 << QList<int>{1, 0} << 0.5 << QList<int>{0, 1, 2}
            << "按票种分页：发票只能排在发票之间";
    // The invoice, file 1, has sheet 0 to itself; tickets 0 and 2 fill places 0 and 1 of sheet 1.
    // Dropping file 2 on the first edge of file 0 puts it before that file in the list: 2, 0, 1.
    QTest::newRow("by kind, a ticket among tickets")
            << "TIT" << 2 << true << QList<int>{1, 1} << 2 << QList<int>{1, 0} << 0.1 << QList<int>{2, 0, 1} << "";
}

// Dragged on the sheets, an invoice goes where it is dropped, as one step to undo, and
// stays selected; the list and the sheets follow.
void PreviewTest::arrangesInvoicesOnTheSheets()
{
    QFETCH(QString, kinds);
    QFETCH(int, perSheet);
    QFETCH(bool, byKind);
    QFETCH(QList<int>, from);
    QFETCH(int, dragged);
    QFETCH(QList<int>, to);
    QFETCH(double, along);
    QFETCH(QList<int>, order);
    QFETCH(QString, told);

    const QStringList files = filesOfKinds(kinds);
    MainWindow window;
    showArranged(window, files, perSheet, byKind);
    QCOMPARE(window.invoices().paths(), files);
    // Taken after the files are in, so that any steps made by adding them are not counted as the
    // drag's.
    const int stepsBefore = window.undoHistory().count();
    QLabel *source = sheetLabels(window).at(from.at(0));
    QLabel *target = sheetLabels(window).at(to.at(0));
    // Laid out by kind, the second sheet is the tickets', four to a sheet.
    const auto perSheetOf = [&](int sheet) { return byKind && sheet > 0 ? 4 : perSheet; };
    const int targetPerSheet = perSheetOf(to.at(0));
    QTest::mousePress(source, Qt::LeftButton, {}, pointOnSheet(source, perSheetOf(from.at(0)), from.at(1), 0.5));
    QTest::mouseMove(target, pointOnSheet(target, targetPerSheet, to.at(1), along));
    // A refusal is told in a tooltip, which may take a moment to appear. An allowed place must be
    // marked as soon as the pointer moves there, even when it is the invoice's own and the drop
    // will change nothing.
    if (!told.isEmpty())
        QTRY_COMPARE(QToolTip::text(), told);
    else
        QVERIFY(!static_cast<SheetLabel *>(target)->dropMark().isEmpty());
    QTest::mouseRelease(target, Qt::LeftButton, {}, pointOnSheet(target, targetPerSheet, to.at(1), along));

    QCOMPARE(window.invoices().paths(), pathsOf(files, order));
    QVERIFY(static_cast<SheetLabel *>(target)->dropMark().isEmpty());
    // The unchanged order is 0, 1, 2, 3 cut to the number of files, so rows may have four files at
    // most. A drop that changes nothing must not leave an empty step in the history.
    const bool changed = order != QList<int>({0, 1, 2, 3}).mid(0, order.size());
    QCOMPARE(window.undoHistory().count(), stepsBefore + (changed ? 1 : 0));
    if (!changed)
        return;
    // The row expected is where the dragged file stands in the new order: for 1, 2, 0, 3 with file
    // 0 dragged, row 2.
    QCOMPARE(fileList(window)->selectedRows(), QList<qsizetype>({order.indexOf(dragged)}));
    window.undoHistory().undo();
    QCOMPARE(window.invoices().paths(), files);
}

void PreviewTest::movesTheSelectedInvoiceWithCtrlAndArrows_data()
{
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<int>>("order");

    QTest::newRow("right: a place on") << 2 << int(Qt::Key_Right) << 0 << QList<int>{1, 0, 2, 3, 4};
    QTest::newRow("down across rows: a place on, to the next sheet") << 2 << int(Qt::Key_Down) << 1 << QList<int>{0, 2, 1, 3, 4};
    // In the grid a row holds two invoices, so Down moves file 0 on by two places, behind files 1
    // and 2.
    QTest::newRow("down in the grid: a row of two") << 4 << int(Qt::Key_Down) << 0 << QList<int>{1, 2, 0, 3, 4};
    QTest::newRow("up from the first: nowhere to go") << 2 << int(Qt::Key_Up) << 0 << QList<int>{0, 1, 2, 3, 4};
}

void PreviewTest::movesTheSelectedInvoiceWithCtrlAndArrows()
{
    QFETCH(int, perSheet);
    QFETCH(int, key);
    QFETCH(int, selected);
    QFETCH(QList<int>, order);

    const QStringList files = filesOfKinds(QStringLiteral("IIIII"));
    MainWindow window;
    showArranged(window, files, perSheet, false);
    fileList(window)->selectRows({selected});
    auto *preview = window.findChild<QScrollArea *>(QStringLiteral("previewArea"));
    // The selection was made in the list but the key goes to the preview, so this also checks that
    // the preview acts on the selection they share.
    QTest::keyClick(preview, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(window.invoices().paths(), pathsOf(files, order));
    // The moved one stays selected, on the list and the sheets.
    QCOMPARE(fileList(window)->selectedRows(), QList<qsizetype>({order.indexOf(selected)}));
}

// A click on an empty place of the last sheet opens the open dialog; what is chosen fills it.
// The click that only brings the focus there opens nothing.
void PreviewTest::clickOnAnEmptyPlaceAddsThere()
{
    const QStringList files = filesOfKinds(QStringLiteral("III"));
    // Its number, 299, is clear of the 200 to 202 given to the other three, so it is a distinct
    // invoice.
    const QString added = Fixtures::write(dir.path(), QStringLiteral("added-later.pdf"), Fixtures::invoice(299));
    MainWindow window;
    showArranged(window, files, 2, false);
    QLabel *last = sheetLabels(window).at(1);
    // A click on an invoice adds nothing.
    QTest::mouseClick(last, Qt::LeftButton, {}, pointOnSheet(last, 2, 0, 0.5));
    QCOMPARE(window.invoices().count(), 3);

    // Before the click, the pointer says what it does there.
    const QPoint emptyPlace = pointOnSheet(last, 2, 1, 0.5);
    // A move with no button held is a hover, not a drag. It is sent straight to the label, so the
    // cursor and tooltip can be read on the following lines.
    QMouseEvent move(QEvent::MouseMove, emptyPlace, last->mapToGlobal(emptyPlace), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(last, &move);
    QCOMPARE(last->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(last->toolTip().startsWith(QStringLiteral("+ 添加发票")));

    DialogDriver driver;
    driver.chooseFiles({added});
    // A first click from the list only brings the focus to the preview.
    auto *preview = window.findChild<SheetPreview *>();
    QSignalSpy emptyPlaceClicks(preview, &SheetPreview::emptyPlaceClicked);
    // The earlier click on the sheet may have left the focus in the preview; it has to be
    // elsewhere for the next click to be the one that brings it there.
    fileList(window)->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(!preview->hasFocus());
    QTest::mouseClick(last, Qt::LeftButton, {}, emptyPlace);
    QTRY_VERIFY(preview->hasFocus());
    // The file answer is still waiting at this point, so a dialog opened too early would use it up
    // and raise the number of invoices, which the next check would catch.
    QCOMPARE(emptyPlaceClicks.count(), 0);
    QCOMPARE(window.invoices().count(), 3);

    QTest::mouseClick(last, Qt::LeftButton, {}, emptyPlace);
    QTRY_COMPARE(window.invoices().count(), 4);
    QCOMPARE(emptyPlaceClicks.count(), 1);
    QVERIFY(driver.allAnswered());
    QCOMPARE(window.invoices().paths().last(), added);
    // The new invoice takes the empty place, so four invoices still make two sheets.
    QCOMPARE(sheetLabels(window).size(), 2);
}

// The invoice under the pointer is outlined; a double-click opens it in the 发票清单, and
// its menu there offers the same.
void PreviewTest::outlinesAndOpensTheInvoiceUnderThePointer()
{
    const QStringList files = filesOfKinds(QStringLiteral("III"));
    MainWindow window;
    showArranged(window, files, 2, false);
    auto *first = static_cast<SheetLabel *>(sheetLabels(window).at(0));
    const QPoint onSecond = pointOnSheet(first, 2, 1, 0.5);
    QMouseEvent move(QEvent::MouseMove, onSecond, first->mapToGlobal(onSecond), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(first, &move);
    // The mark is given relative to the sheet's picture, so it is shifted by the picture's corner
    // before being compared with points of the label.
    const QRect hovered = first->hoverMark().translated(first->sheetRect().topLeft());
    QVERIFY(hovered.contains(onSecond));
    QVERIFY(!hovered.contains(pointOnSheet(first, 2, 0, 0.5)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(first, &leave);
    QVERIFY(first->hoverMark().isEmpty());

    QTest::mouseDClick(first, Qt::LeftButton, {}, onSecond);
    InvoiceTableWindow *table = nullptr;
    // The assignment is repeated on each try: the search gives null until the window exists, and
    // it must also be visible before its current row is read.
    QTRY_VERIFY((table = window.findChild<InvoiceTableWindow *>()) && table->isVisible());
    QTRY_COMPARE(table->view()->currentIndex().row(), 1);
}

// A click on a paste sheet's head asks what it says; the sheets written say it from then on.
void PreviewTest::fillsThePasteSheetsHeadWhereItShows()
{
    const QStringList files = filesOfKinds(QStringLiteral("II"));
    MainWindow window;
    // Chosen before any files are added, so the sheets are paste sheets from the start.
    window.findChild<QPushButton *>(QStringLiteral("pasteSheetButton"))->click();
    showArranged(window, files, 2, false);
    auto *sheet = static_cast<SheetLabel *>(sheetLabels(window).at(0));
    // The head's area is worked out for a sheet whose corner is at 0, 0. The picture's corner is
    // therefore taken off first and added again to get a point of the label.
    const QPoint onHead = sheet->sheetRect().topLeft()
                          + PasteSheets::headArea(QRectF(sheet->sheetRect().translated(-sheet->sheetRect().topLeft()))).center().toPoint();

    DialogDriver driver;
    // Two answers are lined up in the order they will be needed: first the dialog opened by
    // clicking the head, then the save dialog of the export.
    driver.answer([](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("claimantField"))->setText(QStringLiteral("张三"));
        dialog->findChild<QLineEdit *>(QStringLiteral("purposeField"))->setText(QStringLiteral("十二月差旅费"));
        static_cast<QDialog *>(dialog)->accept();
    });
    const QString path = dir.filePath(QStringLiteral("pasted.pdf"));
    driver.saveAs(path);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, onHead);
    // Just one dialog has been seen so far, so the click on the head has not used the answer meant
    // for saving.
    QCOMPARE(driver.seen().size(), 1);
    QCOMPARE(savedPasteHeader().claimant, QStringLiteral("张三"));

    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    QVERIFY(driver.allAnswered());
    // Reads the text back from the exported page, which shows that the entries reach the written
    // sheet and not only the settings.
    const QString text = PdfPages::text(path, 0);
    QVERIFY2(text.contains(QStringLiteral("张三")) && text.contains(QStringLiteral("十二月差旅费")), qPrintable(text));
}

// The test class is declared in this source file, so the code moc generates for it is included
// below, after the full declaration.
QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"
