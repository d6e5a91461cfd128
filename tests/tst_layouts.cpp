/*
 * Checks how the number of invoices per sheet and the by-kind order shape the preview and the
 * exported PDF, and that these choices and the margin carry over to a new window. The test pages
 * are one flat colour each, so sampling the centre of a cell tells which invoice lies there.
 * SheetLayout computes those centres, for the preview in its image's pixels and for the export in
 * printer pixels scaled down to the rendered page. Windows share the remembered settings, so init
 * clears them before every test function and data row.
 */
#include "sheets/sheetlayout.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/windowinspection.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowInspection;

namespace {

// An invoice's index picks its colour, so colourFiles can make at most eight files. The colours
// differ from one another, and from white, by far more than isNear allows.
const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::magenta, Qt::cyan, Qt::yellow, Qt::darkGreen, Qt::gray};

// Returns the radio button for perSheet, which must be 2, 3 or 4: less 2 it is the index, so 3
// gives threePerSheetButton.
QRadioButton *choiceButton(const MainWindow &window, int perSheet)
{
    const char *names[] = {"twoPerSheetButton", "threePerSheetButton", "fourPerSheetButton"};
    return window.findChild<QRadioButton *>(QLatin1String(names[perSheet - 2]));
}

// The A4 page the export paints on, in its own device pixels (1200 dpi).
QRect exportedPageRect()
{
    // The printer is only asked for its geometry. The top left corner is the offset of the
    // printable area from the paper's edge, which callers add to the cell centres.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    return printer.pageRect(QPrinter::DevicePixel).toRect();
}

// Lets each channel be off by up to 29, since scaling and rendering may shift a flat colour
// slightly.
bool isNear(const QColor &found, const QColor &expected)
{
    return qAbs(found.red() - expected.red()) < 30 && qAbs(found.green() - expected.green()) < 30
           && qAbs(found.blue() - expected.blue()) < 30;
}

} // namespace

class LayoutsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void choiceRelaysThePreviewAtOnce_data();
    void choiceRelaysThePreviewAtOnce();
    void exportFollowsTheChoice_data();
    void exportFollowsTheChoice();
    void ticketsGoOnSheetsOfTheirOwn();
    void choiceIsKeptAcrossWindows();
    void marginIsKeptAcrossWindows();
    void unknownRememberedChoiceMeansTwo_data();
    void unknownRememberedChoiceMeansTwo();

private:
    QStringList colourFiles(int count);

    QTemporaryDir dir;
};

void LayoutsTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

void LayoutsTest::init()
{
    Fixtures::forgetHandedInInvoices();
    // Each test starts from a user who never chose.
    QSettings().clear();
}

QStringList LayoutsTest::colourFiles(int count)
{
    QStringList paths;
    for (int index = 0; index < count; ++index)
        paths.append(Fixtures::write(dir.path(), QStringLiteral("colour-%1.pdf").arg(index),
                                     Fixtures::colourPage(QSizeF(200, 100), colours.at(index))));
    return paths;
}

void LayoutsTest::choiceRelaysThePreviewAtOnce_data()
{
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<int>("sheets");

    // Seven invoices leave a part-filled last sheet in each row: 7 / 2, 7 / 3 and 7 / 4 rounded up
    // give 4, 3 and 2.
    QTest::newRow("two: 7 invoices on 4 sheets") << 2 << 4;
    QTest::newRow("three: on 3 sheets") << 3 << 3;
    QTest::newRow("four: on 2 sheets") << 4 << 2;
}

void LayoutsTest::choiceRelaysThePreviewAtOnce()
{
    QFETCH(int, perSheet);
    QFETCH(int, sheets);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(colourFiles(7));
    // From another choice, so that every row really changes the layout.
    choiceButton(window, perSheet == 2 ? 4 : 2)->click();
    DialogDriver dialogs;
    QTest::mouseClick(choiceButton(window, perSheet), Qt::LeftButton);

    QVERIFY(dialogs.seen().isEmpty());
    QCOMPARE(sheetLabels(window).size(), sheets);
    // Each invoice of the first sheet shows in the middle of its own cell.
    const QImage first = sheetLabels(window).at(0)->pixmap().toImage();
    const SheetLayout layout(perSheet, first.size());
    for (int slot = 0; slot < perSheet; ++slot)
        QVERIFY2(isNear(first.pixelColor(layout.cell(slot).center()), colours.at(slot)), qPrintable(QString::number(slot)));
    // The last sheet holds what is left, and white cells after it.
    const int left = 7 - (sheets - 1) * perSheet;
    // With two per sheet one invoice is left, 7 - 3 * 2 = 1, so slot 0 is coloured and slot 1
    // white; with four, three are left and only slot 3 is white.
    const QImage last = sheetLabels(window).last()->pixmap().toImage();
    if (!last.isNull()) {
        for (int slot = 0; slot < perSheet; ++slot)
            QCOMPARE(last.pixelColor(layout.cell(slot).center()) == Qt::white, slot >= left);
    }
}

void LayoutsTest::exportFollowsTheChoice_data()
{
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<int>("invoices");
    QTest::addColumn<int>("pages");

    QTest::newRow("two: 7 on 4 pages") << 2 << 7 << 4;
    QTest::newRow("three: 7 on 3 pages") << 3 << 7 << 3;
    // Full last sheets, here and with 8 on four, show that exact multiples add no empty page.
    QTest::newRow("three: 6 on 2 pages") << 3 << 6 << 2;
    QTest::newRow("four: 7 on 2 pages") << 4 << 7 << 2;
    QTest::newRow("four: 8 on 2 pages") << 4 << 8 << 2;
}

void LayoutsTest::exportFollowsTheChoice()
{
    QFETCH(int, perSheet);
    QFETCH(int, invoices);
    QFETCH(int, pages);

    MainWindow window;
    window.addFiles(colourFiles(invoices));
    choiceButton(window, perSheet)->click();
    // Both numbers go into the name, so that rows with the same layout don't read each other's
    // file.
    const QString path = dir.filePath(QStringLiteral("sheets-%1-of-%2.pdf").arg(perSheet).arg(invoices));
    DialogDriver dialogs;
    dialogs.saveAs(path);
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();

    QCOMPARE(PdfPages::count(path), pages);
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    for (int page = 0; page < pages; ++page)
        QCOMPARE(PdfPages::pageSize(path, page).toSize(), a4.toSize());

    // The first page holds the first invoices, each in the middle of its cell.
    const double dpi = 50;
    const QImage rendered = PdfPages::render(path, 0, dpi);
    const QRect page = exportedPageRect();
    const SheetLayout layout(perSheet, page.size());
    for (int slot = 0; slot < perSheet; ++slot) {
        // From printer pixels to rendered ones at 50 / 1200, or 1 / 24: a centre 2400 pixels from
        // the paper's edge falls on pixel 100.
        const QPointF centre = (page.topLeft() + layout.cell(slot).center()) * (dpi / 1200.0);
        QVERIFY2(isNear(rendered.pixelColor(centre.toPoint()), colours.at(slot)), qPrintable(QString::number(slot)));
    }
}

// Laid out by kind, invoices fill sheets at the chosen number and tickets (small pages
// here) follow on sheets of their own, four to a sheet, each kind in the list's order.
void LayoutsTest::ticketsGoOnSheetsOfTheirOwn()
{
    const QSizeF invoicePage(680, 397), ticketPage(200, 100); // 240 x 140 mm; 70 x 35 mm
    const QList<std::pair<QSizeF, QColor>> pages{{invoicePage, Qt::red}, {ticketPage, Qt::blue},
                                                 {invoicePage, Qt::green}, {ticketPage, Qt::yellow},
                                                 {invoicePage, Qt::magenta}};
    QStringList files;
    for (const auto &[size, colour] : pages)
        files.append(Fixtures::write(dir.path(), QStringLiteral("kind-%1.pdf").arg(files.size()), Fixtures::colourPage(size, colour)));
    MainWindow window;
    window.addFiles(files);
    window.findChild<QCheckBox *>(QStringLiteral("byKindBox"))->click();
    // Three invoices at two per sheet take two sheets and the two tickets one more.
    QCOMPARE(sheetLabels(window).size(), 3);

    const QString path = dir.filePath(QStringLiteral("by-kind.pdf"));
    DialogDriver dialogs;
    dialogs.saveAs(path);
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    QCOMPARE(PdfPages::count(path), 3);
    const double dpi = 50;
    const QRect page = exportedPageRect();
    // Takes the number per sheet as well, because invoice sheets are cut into 2 cells and the
    // ticket sheet into 4.
    const auto colourAt = [&](int sheet, int perSheet, int slot) {
        const QPointF centre = (page.topLeft() + SheetLayout(perSheet, page.size()).cell(slot).center()) * (dpi / 1200.0);
        return PdfPages::render(path, sheet, dpi).pixelColor(centre.toPoint());
    };
    QVERIFY(isNear(colourAt(0, 2, 0), Qt::red));
    QVERIFY(isNear(colourAt(0, 2, 1), Qt::green));
    QVERIFY(isNear(colourAt(1, 2, 0), Qt::magenta));
    QVERIFY(isNear(colourAt(2, 4, 0), Qt::blue));
    QVERIFY(isNear(colourAt(2, 4, 1), Qt::yellow));
    QVERIFY(isNear(colourAt(2, 4, 2), Qt::white));

    // Kept for the next window; off again, one run of sheets.
    MainWindow next;
    // The first window is still open, so the setting must be stored by then and not only on
    // closing.
    QVERIFY(next.findChild<QCheckBox *>(QStringLiteral("byKindBox"))->isChecked());
    window.findChild<QCheckBox *>(QStringLiteral("byKindBox"))->click();
    // Five files in one run at two per sheet also make three sheets, so only the order tells the
    // two states apart: blue second here, green when sorted by kind.
    QCOMPARE(sheetLabels(window).size(), 3);
    QCOMPARE(centreColours(window.sheetOrderImages()).first(), QColor(Qt::red).name());
    QCOMPARE(centreColours(window.sheetOrderImages()).at(1), QColor(Qt::blue).name());
}

void LayoutsTest::choiceIsKeptAcrossWindows()
{
    {
        // The inner scope destroys the first window before the second is built, so the choice can
        // only come from what was remembered.
        MainWindow window;
        choiceButton(window, 4)->click();
    }
    MainWindow window;
    QVERIFY(choiceButton(window, 4)->isChecked());
    QVERIFY(!choiceButton(window, 2)->isChecked());
    window.addFiles(colourFiles(5));
    // Five invoices would need three sheets at two each, so two sheets show that the choice
    // reached the layout and not just the button.
    QCOMPARE(sheetLabels(window).size(), 2);

    const QString path = dir.filePath(QStringLiteral("kept.pdf"));
    DialogDriver dialogs;
    dialogs.saveAs(path);
    window.downloadPdf();
    QCOMPARE(PdfPages::count(path), 2);
}

void LayoutsTest::marginIsKeptAcrossWindows()
{
    {
        MainWindow window;
        QCOMPARE(window.findChild<QDoubleSpinBox *>(QStringLiteral("marginBox"))->value(), 3.5); // the default, 10 pt
        window.findChild<QDoubleSpinBox *>(QStringLiteral("marginBox"))->setValue(12.5);
    }
    MainWindow window;
    QCOMPARE(window.findChild<QDoubleSpinBox *>(QStringLiteral("marginBox"))->value(), 12.5);
}

void LayoutsTest::unknownRememberedChoiceMeansTwo_data()
{
    QTest::addColumn<QVariant>("remembered");

    QTest::newRow("a number not offered") << QVariant(5);
    QTest::newRow("zero") << QVariant(0);
    QTest::newRow("not a number") << QVariant(QStringLiteral("four"));
}

void LayoutsTest::unknownRememberedChoiceMeansTwo()
{
    QFETCH(QVariant, remembered);
    QSettings().setValue(QStringLiteral("sheets/invoicesPerSheet"), remembered);
    MainWindow window;
    QVERIFY(choiceButton(window, 2)->isChecked());
    window.addFiles(colourFiles(3));
    // Three invoices fit one sheet at three or four each; two sheets mean that two each was really
    // used.
    QCOMPARE(sheetLabels(window).size(), 2);
}

QTEST_MAIN(LayoutsTest)
#include "tst_layouts.moc"
