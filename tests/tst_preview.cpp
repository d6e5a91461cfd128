#include "sheets/pdfexport.h"
#include "sheets/sheetlabel.h"
#include "sheets/sheetlayout.h"
#include "sheets/sheetpainter.h"
#include "sheets/sheetpreview.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/windowinspection.h"
#include "ui/filelistview.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using namespace WindowInspection;

namespace {

const QSize previewSheet(560, 791);

// A sheet painted the way the preview always painted it: from the full pages.
QImage referenceSheet(const QList<InvoiceImage> &invoices, qsizetype first, const QSize &size = previewSheet)
{
    QList<QImage> pages;
    for (const InvoiceImage &invoice : invoices.mid(first, 2))
        pages.append(invoice.decoded());
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    paintSheet(painter, SheetLayout(2, size), pages);
    painter.end();
    return QPixmap::fromImage(canvas).toImage();
}

// The same PDF written the way the export always wrote it: full pages on the printer.
void writeReferencePdf(const QString &path, const QList<InvoiceImage> &invoices)
{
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
        if (first + 2 < invoices.size())
            printer.newPage();
    }
}

bool holdsPixels(const QLabel *label)
{
    return !label->pixmap().isNull();
}

} // namespace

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

private:
    QStringList colourFiles(int count);

    QTemporaryDir dir;
    QStringList invoices;
};

void PreviewTest::initTestCase()
{
    QVERIFY(dir.isValid());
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
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(invoices);

    const QList<QLabel *> sheets = sheetLabels(window);
    QCOMPARE(sheets.size(), 2);
    for (qsizetype sheet = 0; sheet < sheets.size(); ++sheet) {
        QTRY_VERIFY(holdsPixels(sheets.at(sheet))); // the second below the view, once the window is idle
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
    dialogs.saveAs(exported);
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    writeReferencePdf(reference, window.sheetOrderImages());

    QCOMPARE(PdfPages::count(exported), 2);
    for (int page = 0; page < 2; ++page)
        QCOMPARE(PdfPages::render(exported, page, 150), PdfPages::render(reference, page, 150));
}

void PreviewTest::onlySheetsNearTheViewHoldPixels()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(colourFiles(40));

    const QList<QLabel *> sheets = sheetLabels(window);
    QCOMPARE(sheets.size(), 20);
    for (const QLabel *sheet : sheets)
        // The column scrolls as if all were painted; each sheet has its number under it.
        QCOMPARE(sheet->minimumSize(), previewSheet + QSize(0, SheetLabel::captionHeight));
    QVERIFY(holdsPixels(sheets.first()));
    QVERIFY(!holdsPixels(sheets.last()));

    QScrollBar *scrollBar = window.findChild<QScrollArea *>(QStringLiteral("previewArea"))->verticalScrollBar();
    QTRY_VERIFY(scrollBar->maximum() > 19 * previewSheet.height()); // once the column is laid out
    scrollBar->setValue(scrollBar->maximum());
    QVERIFY(!holdsPixels(sheets.first()));
    QVERIFY(holdsPixels(sheets.last()));
    QCOMPARE(sheets.last()->pixmap().toImage(), referenceSheet(window.sheetOrderImages(), 38));
}

void PreviewTest::sheetsAreNumberedAndCounted()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *sheetCount = window.findChild<QLabel *>(QStringLiteral("sheetCountLabel"));
    QVERIFY(sheetCount->isHidden());
    window.addFiles(colourFiles(5));

    QStringList captions;
    for (const QLabel *sheet : sheetLabels(window))
        captions.append(static_cast<const SheetLabel *>(sheet)->caption());
    QCOMPARE(captions, QStringList({"第 1 页 / 共 3 页", "第 2 页 / 共 3 页", "第 3 页 / 共 3 页"}));
    QVERIFY(sheetCount->isVisible());
    QCOMPARE(sheetCount->text(), QStringLiteral("共 3 页"));

    window.findChild<QRadioButton *>(QStringLiteral("fourPerSheetButton"))->click();
    QCOMPARE(static_cast<const SheetLabel *>(sheetLabels(window).last())->caption(), QStringLiteral("第 2 页 / 共 2 页"));
    QCOMPARE(sheetCount->text(), QStringLiteral("共 2 页"));
    window.clearFiles();
    QVERIFY(sheetCount->isHidden());
}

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
    QCOMPARE(figure->text(), QStringLiteral("%1%").arg(std::lround(zoom * 100)));
    const QSize zoomed(int(std::lround(previewSheet.width() * zoom)), int(int(std::lround(previewSheet.width() * zoom)) * 1.414));
    for (const QLabel *sheet : sheetLabels(window))
        QCOMPARE(sheet->minimumSize(), zoomed + QSize(0, SheetLabel::captionHeight));
    // The sheet in view drawn at its new size at once, then as from the full pages.
    const QLabel *first = sheetLabels(window).first();
    QVERIFY(holdsPixels(first));
    QTRY_VERIFY(!window.findChild<SheetPreview *>()->isSharpening());
    QCOMPARE(first->pixmap().toImage(), referenceSheet(window.sheetOrderImages(), 0, zoomed));
}

void PreviewTest::ctrlWheelZoomsAroundThePointer()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(colourFiles(6));
    auto *preview = window.findChild<SheetPreview *>();
    QWidget *viewport = preview->viewport();
    const auto invoiceAt = [&](const QPoint &point) {
        QWidget *sheet = viewport->childAt(point);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->mapFrom(viewport, point));
        return fileList(window)->selectedRows();
    };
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
    turnWheel(pointer, Qt::ControlModifier);
    turnWheel(pointer, Qt::ControlModifier);
    QCOMPARE(preview->zoom(), 2.0);
    QCOMPARE(invoiceAt(pointer), before);

    // Without Ctrl the wheel scrolls, as ever.
    const int scrolled = preview->verticalScrollBar()->value();
    turnWheel(pointer, Qt::NoModifier);
    QCOMPARE(preview->zoom(), 2.0);
    QVERIFY(preview->verticalScrollBar()->value() < scrolled);
}

void PreviewTest::clearingWhileSheetsWaitToSharpen()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(colourFiles(4));
    auto *preview = window.findChild<SheetPreview *>();
    preview->zoomIn();
    QVERIFY(preview->isSharpening());

    // Before the view has been still long enough: nothing is left to sharpen.
    window.clearFiles();
    QVERIFY(!preview->isSharpening());
    QTest::qWait(200);
    QCOMPARE(sheetLabels(window).size(), 0);
}

void PreviewTest::removingAndClearingManyKeepTheSheets()
{
    const QStringList files = colourFiles(30);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Added out of path order: removing one keeps the others in the order they were added.
    QStringList added = files;
    std::reverse(added.begin(), added.end());
    window.addFiles(added);
    window.removeFile(files.at(7));

    QStringList remainingPaths = files;
    remainingPaths.removeAt(7);
    QCOMPARE(window.latestImageByPath().keys(), remainingPaths);
    QStringList expected = added;
    expected.removeOne(files.at(7));
    QStringList sources;
    for (const InvoiceImage &invoice : window.sheetOrderImages())
        sources.append(invoice.source());
    QCOMPARE(sources, expected);
    QCOMPARE(fileRowNames(window).size(), 29);
    const QList<QLabel *> sheets = sheetLabels(window);
    QCOMPARE(sheets.size(), 15);
    for (qsizetype sheet = 0; sheet < sheets.size(); ++sheet) {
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
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(files);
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
    QTRY_VERIFY(!sheetLabels(window).at(1)->pixmap().isNull());
    QVERIFY(outlinePixels(sheetLabels(window).at(1)) > 400);
    QTRY_VERIFY(!sheetLabels(window).at(0)->pixmap().isNull());
    QCOMPARE(outlinePixels(sheetLabels(window).at(0)), 0);

    // A click on the first sheet's upper invoice selects its row.
    QLabel *first = sheetLabels(window).at(0);
    const QSize sheet = first->pixmap().size();
    const QPoint offset((first->width() - sheet.width()) / 2, (first->height() - sheet.height()) / 2);
    QTest::mouseClick(first, Qt::LeftButton, {}, offset + SheetLayout(2, sheet).cell(0).center());
    QCOMPARE(fileList(window)->selectedRows(), QList<qsizetype>({0}));
    QTest::mouseClick(first, Qt::LeftButton, Qt::ControlModifier, offset + SheetLayout(2, sheet).cell(1).center());
    QCOMPARE(fileList(window)->selectedRows(), QList<qsizetype>({0, 1}));
}

// Moved down the list with Ctrl+Down, the invoice is followed from sheet to sheet.
void PreviewTest::followsAnInvoiceMovedToAnotherSheet()
{
    MainWindow window;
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
    for (qsizetype row = 11; row >= 0; --row)
        reversed.append(row);
    window.undoHistory().push(new SortInvoices(const_cast<InvoiceList &>(window.invoices()), reversed, QStringLiteral("排序")));
    QCOMPARE(list->selectedRows(), QList<qsizetype>({11}));
    QTRY_VERIFY(lastSheetInView());
}

void PreviewTest::keysMoveThroughTheSheets()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(colourFiles(8));
    auto *preview = window.findChild<QScrollArea *>(QStringLiteral("previewArea"));
    QScrollBar *bar = preview->verticalScrollBar();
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
    QCOMPARE(bar->value(), secondSheet);
}

void PreviewTest::zoomFigureFitsTheSheetsAgain()
{
    MainWindow window;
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

QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"
