/*
 * Builds invoice summaries, exports them to PDF and reads the pages back, so the checks rest on
 * the finished file as well as on the objects. Most tests make a SummarySheet from invented rows
 * and sums, pass it through writeSummary and search the page text after squeezed has removed the
 * white space. One test measures the printed boxes of the figures against the column lines, and
 * two drive a MainWindow to see the summary in the export and in the preview. They share one
 * temporary directory, and settings are cleared before each run so that a choice kept by one test
 * does not reach the next.
 */
#include "invoicefacts/capitalamount.h"
#include "invoicelist/invoicelist.h"
#include "sheets/pdfexport.h"
#include "summary/summarysheet.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/windowinspection.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowInspection;

namespace {

SummarySheet summaryOf(int invoices, int unknownTotals = 0)
{
    QList<SummarySheet::Row> rows;
    InvoiceSums sums;
    for (int index = 0; index < invoices; ++index) {
        const bool known = index >= unknownTotals;
        const auto ifKnown = [known](qint64 fen) { return known ? std::optional<qint64>(fen) : std::nullopt; };
        // The figures go in as total, amount, tax, while the printed table has the total last.
        // Swapping them here would still compile.
        rows.append({QStringLiteral("2025-03-08"), QStringLiteral("2544200000012345%1").arg(index % 10000, 4, 10, QLatin1Char('0')),
                     QStringLiteral("广州丙丁服务有限公司"), QStringLiteral("数电普票"), ifKnown(10600), ifKnown(10000), ifKnown(600)});
        // An invoice without figures still counts as an invoice. It adds nothing to the three sums
        // and is counted in unknownTotals as well.
        ++sums.invoices;
        if (known) {
            sums.total = addedAmount(sums.total, 10600);
            sums.amount = addedAmount(sums.amount, 10000);
            sums.tax = addedAmount(sums.tax, 600);
        } else {
            ++sums.unknownTotals;
        }
    }
    return SummarySheet(rows, sums);
}

// The summary alone, written as the export writes the sheets after it.
QString writeSummary(const QTemporaryDir &dir, const SummarySheet &summary)
{
    // The file is named by page count, so two summaries of equal length share one path within the
    // directory. Read a file before writing the next.
    const QString path = dir.filePath(QStringLiteral("summary-%1.pdf").arg(summary.pageCount()));
    SheetsPdfExport pdf(path, {}, 2, ImageDrawing::OwnResolution, PageMargins::defaultMillimetres,
                        std::make_shared<const SummarySheet>(summary));
    // An empty string stands for a failed export, so a caller can tell it from a written file.
    return pdf.run() == ExportResult::Written ? path : QString();
}

// Text as poppler reads it, without the spaces and line ends it puts between runs.
QString squeezed(const QString &text)
{
    // The expected strings in the tests must therefore be written without spaces too, even where
    // the page shows a gap between two cells.
    return QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot once for each
// row of the function of the same name ending in _data.
class SummaryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void writesAmountsInCapitals_data();
    void writesAmountsInCapitals();
    void continuesLongListsOnFurtherPages_data();
    void continuesLongListsOnFurtherPages();
    void drawsEveryFigureWhole_data();
    void drawsEveryFigureWhole();
    void printsEveryFigureWithinItsCell_data();
    void printsEveryFigureWithinItsCell();
    void goesInFrontOfTheExportedSheets();
    void rememberedChoiceShowsItFirst();
    void listsInTheOrderOfTheSheets();

private:
    // Lives as long as the test object, so files stay from one test to the next and are removed at
    // the end.
    QTemporaryDir dir;
};

void SummaryTest::initTestCase()
{
    // A failure in initTestCase keeps Qt Test from running the other tests, so none of them has to
    // check the directory again.
    QVERIFY(dir.isValid());
}

void SummaryTest::init()
{
    // Runs before each test and each data row. goesInFrontOfTheExportedSheets leaves the summary
    // box ticked, and rememberedChoiceShowsItFirst, which comes later, expects it to be off at
    // first.
    Fixtures::forgetHandedInInvoices();
    QSettings().clear();
}

void SummaryTest::writesAmountsInCapitals_data()
{
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("capitals");

    // Amounts are in fen, a hundredth of a yuan. 整 closes an amount that ends at whole yuan; one
    // that ends in jiao or fen goes without it.
    QTest::newRow("zero") << qint64(0) << "零元整";
    QTest::newRow("fen only") << qint64(5) << "伍分";
    QTest::newRow("jiao only") << qint64(50) << "伍角";
    QTest::newRow("ten yuan") << qint64(1000) << "壹拾元整";
    // 10010 fen is 100.10 yuan. The yuan end in zeros, so 零 stands between 元 and the jiao. In the
    // usual sum below, 12345.60, the yuan end in 5 and no 零 is written.
    QTest::newRow("a jiao after round yuan") << qint64(10010) << "壹佰元零壹角";
    QTest::newRow("fen after round yuan") << qint64(10001) << "壹佰元零壹分";
    // 1005 yuan has two empty places inside, the hundreds and the tens, and they give a single 零.
    QTest::newRow("places skipped inside") << qint64(100500) << "壹仟零伍元整";
    QTest::newRow("a zero jiao before fen") << qint64(1205) << "壹拾贰元零伍分";
    QTest::newRow("the usual sum") << qint64(1234560) << "壹万贰仟叁佰肆拾伍元陆角";
    // 10,000,100 yuan: the zeros run from the 万 group into the one below it, and still give one 零.
    QTest::newRow("zeros across 万") << qint64(1000010000) << "壹仟万零壹佰元整";
    QTest::newRow("ten million and a fen") << qint64(1000000001) << "壹仟万元零壹分";
    // 123,456,789.12 yuan, with digits in the 亿 group, the 万 group and the last four places.
    QTest::newRow("亿 and 万 groups") << qint64(12345678912) << "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分";
    QTest::newRow("round 亿") << qint64(10000000000) << "壹亿元整";
    QTest::newRow("negative") << qint64(-28250) << "负贰佰捌拾贰元伍角";
}

void SummaryTest::writesAmountsInCapitals()
{
    QFETCH(qint64, fen);
    QFETCH(QString, capitals);
    QCOMPARE(capitalAmount(fen), capitals);
}

void SummaryTest::continuesLongListsOnFurtherPages_data()
{
    QTest::addColumn<int>("invoices");
    QTest::addColumn<int>("unknownTotals");
    QTest::addColumn<int>("pages");

    // An empty list still makes one page, which carries both the title and the closing block.
    QTest::newRow("none") << 0 << 0 << 1;
    QTest::newRow("a few") << 3 << 1 << 1;
    QTest::newRow("60: the closing block after the rows") << 60 << 0 << 2;
    // The first page holds 33 rows: the closing block would stand alone on the second.
    QTest::newRow("33: the last rows go over with the closing block") << 33 << 0 << 2;
    // After the 33 rows of the first page, 967 are left for 28 pages, so some of these must hold
    // at least 35: more than the first, which also has the title.
    QTest::newRow("1,000") << 1000 << 7 << 29;
}

void SummaryTest::continuesLongListsOnFurtherPages()
{
    QFETCH(int, invoices);
    QFETCH(int, unknownTotals);
    QFETCH(int, pages);

    const SummarySheet summary = summaryOf(invoices, unknownTotals);
    QCOMPARE(summary.pageCount(), pages);
    const QString path = writeSummary(dir, summary);
    QCOMPARE(PdfPages::count(path), pages);

    // Every row once, in order, each page with the table's header and its place; the
    // title on the first page, the closing block on the last.
    QStringList seen;
    // Pages are counted from 0 here and from 1 in the printed text, hence page + 1 below.
    for (int page = 0; page < pages; ++page) {
        const QString text = squeezed(PdfPages::text(path, page));
        QVERIFY2(text.contains(QStringLiteral("第%1页，共%2页").arg(page + 1).arg(pages)), qPrintable(text.left(200)));
        QCOMPARE(text.contains(QStringLiteral("发票汇总单")), page == 0);
        QCOMPARE(text.contains(QStringLiteral("报销人：")), page == pages - 1);
        // With the white space gone, the date runs straight into the number. The fixed first 16
        // digits find where the number begins, and the four after them are the row's index.
        static const QRegularExpression number(QStringLiteral("2544200000012345\\d{4}"));
        // Kept so that the rows of this page alone can be counted below.
        const qsizetype before = seen.size();
        for (auto match = number.globalMatch(text); match.hasNext();)
            seen.append(match.next().captured());
        // The header is asked for where the page has rows; the empty list has none to put under
        // it.
        if (text.contains(QStringLiteral("2544200000012345")))
            QVERIFY(text.contains(QStringLiteral("序号开票日期发票号码销售方发票类型金额税额价税合计")));
        // The 合计 row and the lines to sign never stand without the last rows.
        if (page == pages - 1)
            QVERIFY(seen.size() - before >= std::min(invoices, 3));
    }
    QCOMPARE(seen.size(), invoices);
    // Together with the size checked above, this shows that no row is lost, repeated or out of
    // place. Four digits are enough for the longest list, whose last index is 999.
    for (int index = 0; index < invoices; ++index)
        QCOMPARE(seen.at(index).right(4).toInt(), index);
    const QString last = squeezed(PdfPages::text(path, pages - 1));
    // Only invoices with known figures count: for 1000 with 7 unknown, 993 * 10600 = 10,525,800
    // fen, or 105,258.00 yuan.
    const qint64 total = qint64(invoices - unknownTotals) * 10600;
    QVERIFY(last.contains(QStringLiteral("共%1张合计：%2").arg(invoices).arg(formatAmount(total))));
    QVERIFY(last.contains(QStringLiteral("大写：") + capitalAmount(total)));
    const int known = invoices - unknownTotals;
    // Squeezed, the 合计 row reads as amount, tax and total with nothing between them, so this
    // checks their order as well as their values.
    QVERIFY2(last.contains(QStringLiteral("合计%1%2%3").arg(formatAmount(known * 10000), formatAmount(known * 600), formatAmount(total))),
             qPrintable(last.right(300)));
    // The note on unrecognised amounts must also be absent when there are none, rather than say 0.
    QCOMPARE(last.contains(QStringLiteral("其中%1张金额未识别").arg(unknownTotals)), unknownTotals > 0);
}

void SummaryTest::drawsEveryFigureWhole_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<qint64>("total"); // fen

    // In yuan this is 99,999,999.99, and the next row is 9,999,999,999.99: figures far wider than
    // the usual ones.
    QTest::newRow("a total of a hundred million less a fen") << QStringLiteral("25442000000123450001") << qint64(9'999'999'999);
    QTest::newRow("the largest total a list sums") << QStringLiteral("25442000000123450002") << qint64(999'999'999'999);
    QTest::newRow("a number longer than any invoice's") << QStringLiteral("254420000001234500031234567890")
                                                        << qint64(10600);
}

void SummaryTest::drawsEveryFigureWhole()
{
    QFETCH(QString, number);
    QFETCH(qint64, total);

    InvoiceSums sums;
    sums.invoices = 1;
    sums.total = total;
    // Amount and tax are left out of both the row and the sums, so the total is the one figure to
    // look for.
    const SummarySheet summary({{QStringLiteral("2025-03-08"), number, QStringLiteral("广州丙丁服务有限公司"),
                                 QStringLiteral("电子发票（普通发票）"), total}},
                               sums);
    const QString text = squeezed(PdfPages::text(writeSummary(dir, summary), 0));
    // The row's figures as written, and not only in the 合计 row and the closing block.
    QVERIFY2(text.contains(number), qPrintable(text));
    // Once in the row, once in the 合计 row and once in the closing block. A figure cut short in one
    // of them would bring the count below three.
    QCOMPARE(text.count(formatAmount(total)), 3);
}

void SummaryTest::printsEveryFigureWithinItsCell_data()
{
    QTest::addColumn<qint64>("total"); // fen

    // The figures grow from 0.01 to 9,999,999.99 yuan. The 合计 row prints twice as much, up to
    // 19,999,999.98, in cells of the same width.
    for (const qint64 fen : {qint64(1), qint64(166'401), qint64(1'283'875), qint64(12'688'449), qint64(99'999'999),
                             qint64(999'999'999)})
        QTest::newRow(qPrintable(formatAmount(fen))) << fen;
}

// The text layer holds a figure whole even where the printed page cuts it: what a reviewer
// reads is the paper, so each figure must be printed inside its cell, never past its edge.
void SummaryTest::printsEveryFigureWithinItsCell()
{
    QFETCH(qint64, total);

    // Whole division, so 1 fen gives no tax and an amount of 1 fen. Taking the amount as total
    // less tax keeps the two adding up to the total.
    const qint64 tax = total / 10;
    InvoiceSums sums;
    sums.invoices = 2;
    sums.total = 2 * total;
    sums.amount = 2 * (total - tax);
    sums.tax = 2 * tax;
    const SummarySheet::Row row{QStringLiteral("2025-03-08"), QStringLiteral("25442000000123450001"),
                                QStringLiteral("广州丙丁服务有限公司"), QStringLiteral("数电专票"), total, total - tax, tax};
    const QString path = writeSummary(dir, SummarySheet({row, row}, sums));
    QVERIFY(!path.isEmpty());

    // The lines between the columns, in points from the page's left, as the sheet draws them.
    constexpr double pointsPerMillimetre = 72 / 25.4;
    // Adding the widths to the left edge at 18 mm gives lines at 18, 27, 47, 85, 124, 142, 159,
    // 173 and 192 mm. A change to the sheet's columns has to be made here too.
    QList<double> columnLines{18};
    for (const double width : {9, 20, 38, 39, 18, 17, 14, 19})
        columnLines.append(columnLines.last() + width);
    // Below the title, the header, the two rows and the 合计 row.
    constexpr double tableBottom = 18 + 16 + 9 + 3 * 7;
    // Figures in cells side by side may be read as one word: each is told by its sign.
    int figures = 0;
    // Exactly two decimals end a match, so two figures read as one word are still found apart.
    const QRegularExpression figure(QStringLiteral("¥[\\d,]+\\.\\d\\d"));
    for (const PdfPages::Word &word : PdfPages::words(path, 0)) {
        for (auto match = figure.globalMatch(word.text); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            // Starts as a null rectangle, which takes on the first character's box and then grows
            // to enclose the whole figure.
            QRectF box;
            for (qsizetype character = found.capturedStart(); character < found.capturedEnd(); ++character)
                box |= word.characters.value(character);
            if (box.top() > tableBottom * pointsPerMillimetre)
                continue; // the closing lines below the table
            ++figures;
            for (const double line : columnLines) {
                const double x = line * pointsPerMillimetre;
                // The figure must lie wholly to one side of the line. The line at 159 mm is at
                // about 450.7 points, so a figure from 440 to 452 would fail.
                QVERIFY2(box.right() <= x || box.left() >= x,
                         qPrintable(QStringLiteral("%1 crosses the line at %2 mm").arg(found.captured()).arg(line)));
            }
        }
    }
    // Without this count the test would pass if no figure were found at all.
    QCOMPARE(figures, 9); // amount, tax and total of both rows and of the 合计 row
}

void SummaryTest::goesInFrontOfTheExportedSheets()
{
    MainWindow window;
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("a.pdf"), Fixtures::invoice(1)),
                     Fixtures::write(dir.path(), QStringLiteral("b.pdf"), Fixtures::invoice(2)),
                     Fixtures::write(dir.path(), QStringLiteral("c.pdf"), Fixtures::invoice(3))});
    window.findChild<QCheckBox *>(QStringLiteral("summaryBox"))->setChecked(true);
    // Three invoices take two sheets, and the summary adds a page to the count.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("sheetCountLabel"))->text(), QStringLiteral("共 3 页"));

    const QString path = dir.filePath(QStringLiteral("with-summary.pdf"));
    DialogDriver dialogs;
    // The path is given before the click, because click() returns only after the button's handler
    // has run.
    dialogs.saveAs(path);
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    QCOMPARE(PdfPages::count(path), 3);
    const QString summary = squeezed(PdfPages::text(path, 0));
    QVERIFY(summary.contains(QStringLiteral("发票汇总单")));
    QVERIFY(summary.contains(QStringLiteral("共3张合计：¥324.36")));
    QVERIFY(summary.contains(QStringLiteral("大写：叁佰贰拾肆元叁角陆分")));
    QVERIFY(summary.contains(QStringLiteral("第1页，共1页")));
    // The sheets follow, as they would without it: pictures of the invoices on A4.
    for (const int sheet : {1, 2}) {
        QVERIFY(!squeezed(PdfPages::text(path, sheet)).contains(QStringLiteral("汇总")));
        // A4 in points, rounded to whole numbers.
        QCOMPARE(PdfPages::pageSize(path, sheet).toSize(), QSize(595, 842));
    }
}

void SummaryTest::rememberedChoiceShowsItFirst()
{
    {
        // This window is gone before the second is made, so the second can learn of the tick only
        // from what was kept.
        MainWindow window;
        QVERIFY(!window.findChild<QCheckBox *>(QStringLiteral("summaryBox"))->isChecked()); // off at first
        window.findChild<QCheckBox *>(QStringLiteral("summaryBox"))->setChecked(true);
    }
    MainWindow window;
    window.show();
    QVERIFY(window.findChild<QCheckBox *>(QStringLiteral("summaryBox"))->isChecked());
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("a.pdf"), Fixtures::invoice(1))});
    const QList<QLabel *> pages = sheetLabels(window);
    QCOMPARE(pages.size(), 2);
    // The summary first: white paper with black type, and no invoice's red seal.
    QTRY_VERIFY(!pages.at(0)->pixmap().isNull());
    // Every second pixel in each direction is looked at, a quarter of the picture. Each comparison
    // adds 0 or 1 to its count.
    const QImage summary = pages.at(0)->pixmap().toImage();
    int red = 0, dark = 0;
    for (int y = 0; y < summary.height(); y += 2) {
        for (int x = 0; x < summary.width(); x += 2) {
            const QColor colour = summary.pixelColor(x, y);
            red += colour.red() > 180 && colour.green() < 100;
            dark += colour.lightness() < 80;
        }
    }
    QCOMPARE(red, 0);
    QVERIFY(dark > 100);
    window.findChild<QCheckBox *>(QStringLiteral("summaryBox"))->setChecked(false);
    // The labels are fetched anew, since the list taken above is from before the box was cleared.
    QCOMPARE(sheetLabels(window).size(), 1);
}

// Laid out by kind, the summary lists the invoices as the sheets show them: the
// invoices first, then the tickets; each once, though it is on the sheets twice.
void SummaryTest::listsInTheOrderOfTheSheets()
{
    InvoiceList list;
    const InvoiceImage page = InvoiceImage::fromImage(Fixtures::solidImage(QSize(40, 20), Qt::red), QSize(20, 10));
    for (const char *number : {"11111111", "22222222", "33333333"}) {
        InvoiceFacts facts;
        facts.number = QString::fromLatin1(number);
        facts.total = 10600;
        list.append(InvoiceEntry{QStringLiteral("%1.pdf").arg(number), page, facts, {}, false, 0});
    }
    // Row 2 comes twice in this order and is listed where it first appears, so the summary reads
    // rows 2, 0, 1.
    const SummarySheet summary = SummarySheet::of(list, {2, 0, 2, 1});
    const QString text = squeezed(PdfPages::text(writeSummary(dir, summary), 0));
    const qsizetype third = text.indexOf(QStringLiteral("33333333")), first = text.indexOf(QStringLiteral("11111111")),
                    second = text.indexOf(QStringLiteral("22222222"));
    // indexOf gives -1 for a missing number. As third must be at least 0 and the others must
    // follow it, all three are known to be there.
    QVERIFY2(third >= 0 && third < first && first < second, qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("33333333")), 1);
}

// Makes the application object that the windows need. The moc file is included after it because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(SummaryTest)
#include "tst_summary.moc"
