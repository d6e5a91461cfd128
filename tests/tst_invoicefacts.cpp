/*
 * Exercises, through Qt Test, the way invoice facts are taken from page text, QR codes and OCR
 * lines, then checked, merged, streamed, shown and exported. Most tests come in pairs: a _data
 * slot fills a table, and the slot of the same name runs once per row, fetching the row's columns.
 * Some rows hand placed text straight to the parsers, while others write PDF, OFD or picture files
 * into one shared temporary directory and read them through the renderer or a MainWindow. Where a
 * window opens a modal dialog, a DialogDriver must be given its answers before the call that opens
 * it. Sums are whole fen throughout, so 106000 means ¥1,060.00, and an empty optional means the
 * sum is unknown.
 */
#include "invoicefacts/buyercheck.h"
#include "invoicefacts/factchecks.h"
#include "invoicefacts/factfields.h"
#include "invoicefacts/factplaces.h"
#include "invoicefacts/invoicefacts.h"
#include "invoicefacts/ocrlabels.h"
#include "invoicefacts/qrfacts.h"
#include "invoicefacts/readingchecks.h"
#include "invoicefacts/textfacts.h"
#include "invoicelist/invoicecsv.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoiceworkbook.h"
#include "rendering/invoicerenderer.h"
#include "summary/summarysheet.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/ofdfixtures.h"
#include "tests/support/textinvoices.h"
#include "tests/support/windowinspection.h"
#include "tests/support/zipentries.h"
#include "ui/filelistview.h"
#include "ui/mainwindow.h"

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QDate>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace WindowInspection;
using Fixtures::Placed;
using Fixtures::pdfWithText;
using Fixtures::vatInvoice;

namespace {

// QToolTip gives no access to the widget it shows, so the tip is looked for among the top-level
// widgets by the name of Qt's internal class. The result is null while no tip has been made, which
// lets the caller poll until one appears.
QWidget *toolTipWidget()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel"))
            return widget;
    }
    return nullptr;
}

// The contrast of two colours as the web's accessibility guidelines measure it.
double contrastRatio(QRgb a, QRgb b)
{
    // Relative luminance, from 0 for black to 1 for white. Colour values are stored on a curve, so
    // each channel is first brought back to linear light and then weighted by how bright the eye
    // finds it.
    const auto luminance = [](QRgb rgb) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        // The three weights add up to 1, which keeps white at exactly 1; green counts most and
        // blue least.
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
    };
    // Sorting the two luminances makes the order of the arguments irrelevant and keeps the ratio
    // at 1 or more.
    const double lighter = std::max(luminance(a), luminance(b)), darker = std::min(luminance(a), luminance(b));
    // The 0.05 on both sides keeps the divisor above zero for black. White on black gives 1.05 /
    // 0.05 = 21, the highest possible value, and two equal colours give 1.
    return (lighter + 0.05) / (darker + 0.05);
}

// A QR code as the tax authority prints it, made by the same library that reads it.
QImage qrCode(const QString &text)
{
    // The margin is counted in modules, not pixels: four light modules on each side are the quiet
    // zone a reader needs to find the code.
    const ZXing::BitMatrix matrix =
            ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text.toStdString(), 300, 300);
    // The image takes its size from the matrix rather than from the 300 asked for, since the
    // writer may return a larger matrix when the code needs one.
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

// The fully digital invoice: a 20-digit number, buyer and seller side by side.
QList<Placed> digitalInvoice()
{
    // Both parties carry the same label 名称：, so nothing but the position tells them apart: the
    // buyer starts at x 15 and the seller at x 125. The figures agree with each other, -250.00 and
    // -32.50 making -282.50, and the minus signs have to survive the reading.
    return {
        {75, 12, QStringLiteral("电子发票（增值税专用发票）")},
        {170, 10, QStringLiteral("发票号码：25442000000123456789")},
        {170, 15, QStringLiteral("开票日期：2025年11月20日")},
        {15, 35, QStringLiteral("名称：北京戊己有限公司")},
        {125, 35, QStringLiteral("名称：上海庚辛贸易有限公司")},
        {15, 70, QStringLiteral("合计")},
        {150, 70, QStringLiteral("¥-250.00")},
        {200, 70, QStringLiteral("¥-32.50")},
        {15, 80, QStringLiteral("价税合计（大写）（负数）贰佰捌拾贰元伍角整")},
        {150, 80, QStringLiteral("（小写）¥-282.50")},
    };
}

// What the list shows of a file: its text and QR code, then OCR where it needs it, with
// the figure that the other two fix.
InvoiceFacts factsReadWholly(const QString &path)
{
    // The three steps build on each other. The renderer fills the facts from text and QR code, OCR
    // then adds to the same object, and the missing figure is worked out last, when whatever the
    // sources offer is there. With a total of 131000 and a tax of 11339, for example, the amount
    // becomes 119661.
    RenderedInvoice invoice = renderFirstInvoice(path);
    completeByOcr(invoice);
    invoice.facts.completeFigures();
    return invoice.facts;
}

// Rows of one table run one after another, so they can share a file name such as text.pdf: each
// writes its own bytes just before reading them.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    return Fixtures::write(dir.path(), name, bytes);
}

} // namespace

// Registers the type with Qt's meta-type system so that a data table can hold it as a column and
// QFETCH can take it out again.
Q_DECLARE_METATYPE(std::optional<qint64>)

class InvoiceFactsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name through the meta-object and runs them in the order of
    // declaration. A slot ending in _data is not a test of its own; it fills the table for its
    // namesake, so the two names must stay in step when one is renamed.
    void initTestCase();
    void readsEachKindOfInvoiceFromItsText_data();
    void readsEachKindOfInvoiceFromItsText();
    void readsTheQrCodeWhereAnInvoiceCanCarryIt_data();
    void readsTheQrCodeWhereAnInvoiceCanCarryIt();
    void readsWhatConvertersScatter_data();
    void readsWhatConvertersScatter();
    void readsPhotosOfInvoicesByOcr_data();
    void readsPhotosOfInvoicesByOcr();
    void readsTheSamePhotoAlikeOnABusyMachine();
    void refusesWhatOcrCannotVouchFor_data();
    void refusesWhatOcrCannotVouchFor();
    void readsPartiesFromOcrLines_data();
    void readsPartiesFromOcrLines();
    void checksEachFactReadByItsRules_data();
    void checksEachFactReadByItsRules();
    void marksWhatNothingVouchesFor_data();
    void marksWhatNothingVouchesFor();
    void keepsReadingChecksWholeThroughStreams();
    void readsThroughOcrsMisreadings_data();
    void readsThroughOcrsMisreadings();
    void putsRightACreditCodesMisreadLetters_data();
    void putsRightACreditCodesMisreadLetters();
    void tellsReadableText_data();
    void tellsReadableText();
    void takesOnlyRealDates_data();
    void takesOnlyRealDates();
    void keepsFactsPlainText_data();
    void keepsFactsPlainText();
    void readsOfdPageText();
    void readsOfdCustomTagsFirst();
    void boundsTaggedFactsWhileReadingThem();
    void showsTotalsInTheWindow();
    void showsFactsInAReadableToolTip();
    void skipsOrAddsRepeatedInvoices_data();
    void skipsOrAddsRepeatedInvoices();
    void listsManyRepeatsInABoxThatFits();
    void savesTheListToHandIn();
    void savesTheListAsAWorkbook();
    void findsWhereEachFactWasRead_data();
    void findsWhereEachFactWasRead();
    void keepsPlacesThroughStreamsAndMerges();
    void witnessesTheTextWithTheQrCode_data();
    void witnessesTheTextWithTheQrCode();
    void readsTheBuyersTaxId_data();
    void readsTheBuyersTaxId();
    void comparesTheBuyer_data();
    void comparesTheBuyer();
    void marksInvoicesMadeOutToAnotherBuyer();

private:
    // Shared by the tests of this object and removed with its contents when the object is
    // destroyed. Names like a.pdf are used by several tests, so a test must write the file it
    // reads and not count on one left by another.
    QTemporaryDir dir;
};

// Qt Test calls this slot before the others and runs none of them if it fails, so the tests can
// take a usable directory for granted.
void InvoiceFactsTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

// Each row holds a whole PDF and what should be read from it, so the text extraction, the label
// search and the arithmetic between the three figures are covered together.
void InvoiceFactsTest::readsEachKindOfInvoiceFromItsText_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QStringList>("texts");     // type, code, number, date, seller, buyer
    QTest::addColumn<QList<qint64>>("amounts"); // amount, tax, total; -1 for unknown
    QTest::addColumn<QString>("details");

    // The older layout has a twelve-digit code beside an eight-digit number, and both are
    // expected. The sums are 100000 + 6000 = 106000 fen.
    QTest::newRow("VAT e-invoice, 2018 layout")
            << pdfWithText(vatInvoice(QStringLiteral("12345678"), QStringLiteral("¥1,060.00")))
            << QStringList{"增值税电子普通发票", "044031900111", "12345678", "2025-03-08", "广州丙丁服务有限公司",
                           "深圳市甲乙科技有限公司"}
            << QList<qint64>{100000, 6000, 106000} << QString();
    // A twenty-digit number stands alone, so the code is expected empty. A red letter takes money
    // back, and each of its three figures is negative: -25000 - 3250 = -28250.
    QTest::newRow("fully digital invoice, red letter")
            << pdfWithText(digitalInvoice())
            << QStringList{"电子发票（增值税专用发票）", "", "25442000000123456789", "2025-11-20", "上海庚辛贸易有限公司",
                           "北京戊己有限公司"}
            << QList<qint64>{-25000, -3250, -28250} << QString();
    // The fare counts as the total. With one figure known, the other two cannot be worked out and
    // must stay unknown rather than become zero.
    QTest::newRow("railway e-ticket: number, date, fare; no parties")
            << pdfWithText({{80, 12, QStringLiteral("电子发票（铁路电子客票）")},
                            {170, 10, QStringLiteral("发票号码：25449165860000012345")},
                            {170, 15, QStringLiteral("开票日期：2025年01月05日")},
                            {20, 40, QStringLiteral("深圳北站 G1234 广州南站 票价：￥74.50")}})
            << QStringList{"电子发票（铁路电子客票）", "", "25449165860000012345", "2025-01-05", "", ""}
            << QList<qint64>{-1, -1, 7450} << QString();
    // The amount before tax is not printed here; it comes from the other two, 131000 - 11339 =
    // 119661. The fare's parts, 1,200.00 + 60.00 + 50.00, make up the 1,310.00 and are kept as
    // text in the details instead of being taken for one of the three figures.
    QTest::newRow("air itinerary: 填开日期, the fare's parts, 合计")
            << pdfWithText({{60, 12, QStringLiteral("电子发票（航空运输电子客票行程单）")},
                            {170, 10, QStringLiteral("发票号码：25447000000000012345")},
                            {170, 15, QStringLiteral("填开日期：2025年02月14日")},
                            {15, 30, QStringLiteral("旅客姓名：张三")},
                            {15, 60, QStringLiteral("票价：CNY 1,200.00  燃油附加费：CNY 60.00  民航发展基金：CNY 50.00")},
                            {15, 70, QStringLiteral("增值税税额：CNY 113.39")},
                            {15, 80, QStringLiteral("合计：CNY 1,310.00")}})
            << QStringList{"电子发票（航空运输电子客票行程单）", "", "25447000000000012345", "2025-02-14", "", ""}
            << QList<qint64>{119661, 11339, 131000}
            << QStringLiteral("旅客 张三；票价 ¥1,200.00；燃油附加费 ¥60.00；民航发展基金 ¥50.00");
    // The order number has the eight digits of an invoice number but no invoice label, so it must
    // not be taken for one.
    QTest::newRow("a letter, not an invoice: nothing guessed")
            << pdfWithText({{20, 20, QStringLiteral("Dear customer, your order 12345678 ships today.")}})
            << QStringList{"", "", "", "", "", ""} << QList<qint64>{-1, -1, -1} << QString();
}

// Runs the whole path from a file on disk to the completed facts. The texts are gathered in the
// order of the table's column, so one comparison shows all six at once when one differs.
void InvoiceFactsTest::readsEachKindOfInvoiceFromItsText()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QStringList, texts);
    QFETCH(QList<qint64>, amounts);
    QFETCH(QString, details);

    const InvoiceFacts facts = factsReadWholly(write(dir, QStringLiteral("text.pdf"), pdf));
    QCOMPARE(QStringList({facts.type, facts.code, facts.number, facts.issueDate, facts.seller, facts.buyer}), texts);
    // Turns the table's -1 into an empty optional. Just that value is the marker: other negative
    // numbers are real sums, as in the red-letter row.
    const auto known = [](qint64 fen) { return fen == -1 ? std::nullopt : std::optional<qint64>(fen); };
    QCOMPARE(facts.amount, known(amounts.at(0)));
    QCOMPARE(facts.tax, known(amounts.at(1)));
    QCOMPARE(facts.total, known(amounts.at(2)));
    QCOMPARE(facts.details, details);
}

namespace {

// Text as a converter that writes each character apart gives it: one run per character,
// at a pitch of 1.1 characters, from x.
QList<PageText> letterRuns(double x, double y, const QString &text, double pitch = 3.3)
{
    // Each character gets a box 3 wide, so the default pitch of 3.3 leaves a gap of 0.3. A row
    // that passes a pitch of 9 leaves gaps of 6, twice the width of a character.
    QList<PageText> runs;
    for (const QChar character : text) {
        runs.append({QString(character), QRectF(x, y, 3, 3.5)});
        x += pitch;
    }
    return runs;
}

// Gives each run a box whose width is estimated at 3.2 a character. The buyer's line of eleven
// characters at x 15 thus ends at 50.2, far from a second column at 125.
QList<PageText> runs(const QList<Placed> &placed)
{
    QList<PageText> texts;
    for (const Placed &run : placed)
        texts.append({run.text, QRectF(run.x, run.y, 3.2 * run.text.size(), 3.5)});
    return texts;
}

} // namespace

// Lets whole pages of placed text be a table column, here and in the tables for places and tax
// IDs.
Q_DECLARE_METATYPE(QList<PageText>)

void InvoiceFactsTest::readsWhatConvertersScatter_data()
{
    QTest::addColumn<QList<PageText>>("page");
    QTest::addColumn<QStringList>("texts");     // number, date, seller, buyer
    QTest::addColumn<QList<qint64>>("amounts"); // amount, tax, total; -1 for unknown

    // Asterisks in the tax column mean that no tax is due. That is a known zero, not an unknown,
    // and so the total equals the amount: 26400 + 0 = 26400.
    QTest::newRow("tax-exempt: *** for the tax")
            << runs({{170, 15, QStringLiteral("发票号码：25442000000000000007")},
                     {15, 70, QStringLiteral("合 计")}, {150, 70, QStringLiteral("¥264.00")}, {200, 70, QStringLiteral("***")},
                     {150, 80, QStringLiteral("（小写）¥264.00")}})
            << QStringList{"25442000000000000007", "", "", ""} << QList<qint64>{26400, 0, 26400};
    // The labels are cut up as well, so nothing can be found before the characters of a line are
    // joined. The join still has to stop between the columns: the buyer's last character ends at x
    // 51 and the seller's label starts at 125.
    QList<PageText> spaced = letterRuns(170, 15, QStringLiteral("发票号码：25442000000123456789"));
    spaced += letterRuns(170, 20, QStringLiteral("开票日期：2025年11月20日"));
    spaced += letterRuns(15, 35, QStringLiteral("名称：北京戊己有限公司"));
    spaced += letterRuns(125, 35, QStringLiteral("名称：上海庚辛贸易有限公司"));
    spaced += letterRuns(15, 70, QStringLiteral("合计"));
    spaced += letterRuns(130, 70, QStringLiteral("¥100.00"));
    spaced += letterRuns(180, 70, QStringLiteral("¥6.00"));
    spaced += letterRuns(130, 80, QStringLiteral("（小写）¥106.00"));
    QTest::newRow("letter-spaced: each character a run")
            << spaced << QStringList{"25442000000123456789", "2025-11-20", "上海庚辛贸易有限公司", "北京戊己有限公司"}
            << QList<qint64>{10000, 600, 10600};
    // Spaced out far wider than a letter's gap, but evenly: a row of characters each, up to
    // the next column.
    QList<PageText> wide = letterRuns(170, 15, QStringLiteral("发票号码：25442000000123456781"), 3.3);
    // At this pitch the gaps inside the name are 6 wide, and the gap from its end at x 108 to the
    // seller's label at 125 is 17. A fixed limit fit for ordinary text would break the name up;
    // the even spacing is what shows that it belongs together.
    wide += letterRuns(15, 35, QStringLiteral("名称：北京戊己有限公司"), 9);
    wide += letterRuns(125, 35, QStringLiteral("名称：郫都区庚辛有限公司"), 8);
    wide += letterRuns(15, 80, QStringLiteral("价税合计"), 9);
    wide += letterRuns(130, 80, QStringLiteral("（小写）¥2129.34"), 6);
    // The page has no row with an amount and a tax, so those two stay unknown while the total is
    // read from its own label.
    QTest::newRow("letter-spaced widely, a character at a time")
            << wide << QStringList{"25442000000123456781", "", "郫都区庚辛有限公司", "北京戊己有限公司"}
            << QList<qint64>{-1, -1, 212934};
    // As a converter from OFD draws names: the label with the first character, then each
    // character apart at the pitch the OFD gives.
    QList<PageText> scattered = runs({{170, 15, QStringLiteral("发票号码：25442000000123456780")},
                                      {15, 35, QStringLiteral("名称：北")}, {125, 35, QStringLiteral("名称：郫")}});
    // The label's run holds four characters and is therefore 12.8 wide. The loose characters start
    // 1.5 after its end and follow at a pitch of 5, leaving gaps of 1.8. Joining must carry on
    // from the label's run, or 北京戊己有限公司 would shrink to its first character.
    for (const auto &[x, name] : {std::pair(15.0 + 3.2 * 4, QStringLiteral("京戊己有限公司")),
                                  std::pair(125.0 + 3.2 * 4, QStringLiteral("县庚辛贸易有限公司"))}) {
        double at = x + 1.5;
        for (const QChar character : name) {
            scattered.append({QString(character), QRectF(at, 35, 3.2, 3.5)});
            at += 5.0;
        }
    }
    QTest::newRow("names a character a text object, apart")
            << scattered << QStringList{"25442000000123456780", "", "郫县庚辛贸易有限公司", "北京戊己有限公司"}
            << QList<qint64>{-1, -1, -1};
    // Each goods line ends in its amount, its rate and its tax. Added up they give 100.00 + 100.00
    // = 200.00 and 6.00 + 13.00 = 19.00, while the 合计 row itself has no figures.
    const QList<Placed> items{{15, 50, QStringLiteral("*信息技术服务*软件服务费 次 1 100.00 100.00 6% 6.00")},
                              {15, 56, QStringLiteral("*办公用品*打印纸 包 2 50.00 100.00 13% 13.00")},
                              {15, 70, QStringLiteral("合 计")}};
    // The lines' sums are accepted because they agree with the printed total: 200.00 + 19.00 =
    // 219.00.
    QTest::newRow("合计 printed empty: the goods lines' sums")
            << runs(items + QList<Placed>{{150, 80, QStringLiteral("（小写）¥219.00")}}) << QStringList{"", "", "", ""}
            << QList<qint64>{20000, 1900, 21900};
    // One yuan more in the total and the same sums no longer fit, so amount and tax are dropped.
    // The total keeps its own label and is still read.
    QTest::newRow("合计 printed empty, lines that do not add up: nothing guessed")
            << runs(items + QList<Placed>{{150, 80, QStringLiteral("（小写）¥220.00")}}) << QStringList{"", "", "", ""}
            << QList<qint64>{-1, -1, 22000};
    // The breaks fall inside the year and inside the day, so the pieces mean nothing singly;
    // joined along the line they read 2025年03月08日.
    QTest::newRow("a date in runs of its own")
            << runs({{170, 20, QStringLiteral("开票日期：")}, {186, 20, QStringLiteral("20")}, {193, 20, QStringLiteral("25 年")},
                     {204, 20, QStringLiteral("03")}, {211, 20, QStringLiteral("月")}, {216, 20, QStringLiteral("0")},
                     {220, 20, QStringLiteral("8")}, {224, 20, QStringLiteral("日")}})
            << QStringList{"", "2025-03-08", "", ""} << QList<qint64>{-1, -1, -1};
}

// Hands the runs straight to the text parser, with no file, QR code or OCR involved. The test does
// not call completeFigures() either, so figures such as the goods lines' sums have to come out of
// factsFromPageText() itself.
void InvoiceFactsTest::readsWhatConvertersScatter()
{
    QFETCH(QList<PageText>, page);
    QFETCH(QStringList, texts);
    QFETCH(QList<qint64>, amounts);

    const InvoiceFacts facts = factsFromPageText(page);
    QCOMPARE(QStringList({facts.number, facts.issueDate, facts.seller, facts.buyer}), texts);
    const auto known = [](qint64 fen) { return fen == -1 ? std::nullopt : std::optional<qint64>(fen); };
    QCOMPARE(facts.amount, known(amounts.at(0)));
    QCOMPARE(facts.tax, known(amounts.at(1)));
    QCOMPARE(facts.total, known(amounts.at(2)));
}

namespace {

// A scanned invoice: the page a picture, under a text layer of glyphs that name no
// character (private-use codes), drawn invisibly as some scanners' recognition leaves it.
// A scan in a PDF with a text layer over it whose glyphs do not decode: characters of no
// font (private use) by default, or letters that make no words.
QByteArray scannedPdf(const QImage &page,
                      const QString &textLayer = QStringLiteral("\uE001\uE002\uE003\uE004\uE005\uE006\uE007\uE008\uE009\uE00A"))
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(240, 140), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF());
    writer.setResolution(200);
    QPainter painter(&writer);
    // The picture is drawn one pixel to a device unit. At 200 dots per inch the 240 mm page is
    // about 1890 units wide, which decides how much of the page a picture of a given size covers.
    painter.drawImage(QRect(QPoint(0, 0), page.size()), page);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(100, 100), textLayer);
    // Ending the painter completes the PDF in the buffer; bytes taken before this would be a
    // document without its end.
    painter.end();
    return buffer.data();
}

} // namespace

void InvoiceFactsTest::readsPhotosOfInvoicesByOcr_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // Whether the total has to be read. For the turned, soft photo it may stay unknown, but a
    // wrong one fails there too.
    QTest::addColumn<bool>("upright");
    // One page rendered from known text serves the four rows, so what OCR ought to find is certain
    // and the rows differ just in how the page is spoilt.
    const QImage page = renderFirstInvoicePage(write(dir, QStringLiteral("for-photo.pdf"),
                                                     pdfWithText(vatInvoice(QStringLiteral("12345678"), QStringLiteral("¥1,060.00")))));
    QTest::newRow("a photo, upright and sharp") << "photo.jpg" << Fixtures::photographed(page, 0, 1) << true;
    QTest::newRow("a photo turned 2°, soft") << "turned.jpg" << Fixtures::photographed(page, 2, 1.6) << false;
    // Both scans carry a text layer that must not be mistaken for the invoice's text. The first
    // has characters without meaning, the second has real letters that form no words; in either
    // case the facts have to come from the picture.
    QTest::newRow("a scan whose text layer does not decode") << "scan.pdf" << scannedPdf(page) << true;
    QTest::newRow("a scan whose text layer decodes to letters that make no words")
            << "garbled.pdf" << scannedPdf(page, QStringLiteral("ŊĦß Ŧŀĸ hX4ÿ%k ;Z!q ÆØ¤ Ţŉ Qw3ĳ ŒŘƒ")) << true;
}

// What is read must be what is printed; what cannot be read stays unknown.
void InvoiceFactsTest::readsPhotosOfInvoicesByOcr()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, upright);

    const InvoiceFacts facts = factsReadWholly(write(dir, name, bytes));
    const QStringList read{facts.type, facts.code, facts.number, facts.issueDate, facts.buyer};
    const QStringList printed{"增值税电子普通发票", "044031900111", "12345678", "2025-03-08", "深圳市甲乙科技有限公司"};
    // Counts the facts that were read, so that leaving everything unknown does not pass as having
    // made no mistake.
    int known = 0;
    for (qsizetype field = 0; field < read.size(); ++field) {
        // An empty field is allowed and a wrong one is not. The check is made field by field so
        // that the message shows the misread text.
        QVERIFY2(read.at(field).isEmpty() || read.at(field) == printed.at(field), qPrintable(read.at(field)));
        known += !read.at(field).isEmpty();
    }
    // The seller's name is a shape OCR may misread a character of, never one it makes up.
    QVERIFY2(facts.seller.isEmpty() || facts.seller.endsWith(QStringLiteral("有限公司")), qPrintable(facts.seller));
    // Pairs each sum with its printed value; 100000 + 6000 = 106000 is the same relation that
    // OCR's own checks use.
    const std::array<std::pair<std::optional<qint64>, qint64>, 3> amounts{
            {{facts.amount, 100000}, {facts.tax, 6000}, {facts.total, 106000}}};
    for (const auto &[amount, expected] : amounts) {
        QVERIFY(!amount || *amount == expected);
        known += bool(amount);
    }
    // Eight facts are counted, five texts and three sums, so at most two may be unknown. The
    // seller is left out of the count.
    QVERIFY2(known >= 6, qPrintable(QString::number(known)));
    if (upright)
        QCOMPARE(facts.total, std::optional<qint64>(106000));
}

// Guards against results that depend on speed, such as a time limit that ends OCR early on a
// loaded machine: the same picture must give the same facts however busy the processor is.
void InvoiceFactsTest::readsTheSamePhotoAlikeOnABusyMachine()
{
    const QImage page = renderFirstInvoicePage(write(dir, QStringLiteral("for-busy.pdf"),
                                                     pdfWithText(vatInvoice(QStringLiteral("12345678"), QStringLiteral("¥1,060.00")))));
    const QString photo = write(dir, QStringLiteral("busy.jpg"), Fixtures::photographed(page, 0, 1));
    // Read before the load starts, as the measure for the second reading.
    const InvoiceFacts quiet = factsReadWholly(photo);

    // Every core kept busy twice over while the same photo is read again.
    std::atomic<bool> done{false};
    std::vector<std::thread> load;
    // At least two threads are started, even where the number of cores is given as one or cannot
    // be told.
    for (int thread = 0; thread < 2 * std::max(1, QThread::idealThreadCount()); ++thread)
        load.emplace_back([&done] {
            // The flag hands over no data, so the relaxed order is enough. It has to be atomic all
            // the same: with a plain bool the compiler could read it once and spin forever.
            while (!done.load(std::memory_order_relaxed)) {
            }
        });
    const InvoiceFacts busy = factsReadWholly(photo);
    // The threads are stopped and joined before anything is checked. A failing QVERIFY returns
    // from the function at once, and destroying a std::thread that has not been joined ends the
    // whole program.
    done = true;
    for (std::thread &thread : load)
        thread.join();

    // Without this check, two readings that both found nothing would count as equal and pass.
    QVERIFY(quiet.total);
    QVERIFY(busy == quiet);
}

// Each string is one line of the page, cut at its spaces into word boxes by the test. An empty
// number or total means that the value must be refused, not merely that it was not looked for.
void InvoiceFactsTest::refusesWhatOcrCannotVouchFor_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("number");
    QTest::addColumn<std::optional<qint64>>("total");

    // The row that shows the rules letting a good reading through: label present, eight digits,
    // two decimals, and 100.00 + 6.00 = 106.00.
    QTest::newRow("as printed") << QStringList{"发票号码: 12345678", "合计 ¥100.00 ¥6.00", "(小写) ¥106.00"}
                                << "12345678" << std::optional<qint64>(10600);
    // Lengths of eight and of twenty digits are accepted for a number. One digit too many, or one
    // too few in the next row, means that OCR added or lost one, and which one cannot be told.
    QTest::newRow("a number of nine digits") << QStringList{"发票号码: 123456789"} << "" << std::optional<qint64>();
    QTest::newRow("a number of nineteen digits") << QStringList{"发票号码: 2544200000012345678"} << ""
                                                 << std::optional<qint64>();
    QTest::newRow("a number without its label") << QStringList{"No. 12345678"} << "" << std::optional<qint64>();
    // Amount and tax make 106.00, not 108.00. One of the three was misread, and the total is
    // refused rather than corrected.
    QTest::newRow("a total that is not amount plus tax")
            << QStringList{"合计 ¥100.00 ¥6.00", "(小写) ¥108.00"} << "" << std::optional<qint64>();
    QTest::newRow("a total without its decimals") << QStringList{"(小写) ¥106"} << "" << std::optional<qint64>();
    QTest::newRow("a total without its label") << QStringList{"¥106.00"} << "" << std::optional<qint64>();
    // The signs are common misreadings of ¥ and do not matter to the digits, and the sum confirms
    // the result: 100.00 + 6.00 = 106.00.
    QTest::newRow("¥ read as ± and $") << QStringList{"合计 ±100.00 $6.00", "(小写) ¥106.00"} << ""
                                       << std::optional<qint64>(10600);
    // The seal's text has swallowed the decimal point, so the digits cannot be read as a sum. The
    // capitals say 106 and so does amount plus tax; two agreeing sources are enough to give the
    // total without the digits.
    QTest::newRow("a total run into a seal's text, its capitals agreeing with amount plus tax")
            << QStringList{"合计 ¥100.00 ¥6.00", "价税合计 (大写) 壹佰零陆元整 (小写) ¥10600101MA5C"} << ""
            << std::optional<qint64>(10600);
    // A label at the end of its line may have its value directly beneath it.
    QTest::newRow("a number in the box below its label") << QStringList{"发票号码：", "12345678"} << "12345678"
                                                         << std::optional<qint64>();
    // The line next below the label belongs to the date, so the digits after it cannot be tied to
    // the number's label.
    QTest::newRow("a number two lines below a label: not its own")
            << QStringList{"发票号码：", "开票日期：2025年03月08日", "12345678"} << "" << std::optional<qint64>();
    // The digits say 106.00 and the capitals 108. With no amount and tax to decide between them,
    // neither is taken.
    QTest::newRow("a total its capitals do not name")
            << QStringList{"价税合计 (大写) 壹佰零捌元整 (小写) ¥106.00"} << "" << std::optional<qint64>();
    // The sign is written as （负数） in the capitals and as a minus in the digits. Both have to be
    // understood for them to agree with -250.00 - 32.50 = -282.50.
    QTest::newRow("a red-letter total, its capitals agreeing")
            << QStringList{"合计 ¥-250.00 ¥-32.50", "价税合计（大写）（负数）贰佰捌拾贰元伍角整 （小写）¥-282.50"} << ""
            << std::optional<qint64>(-28250);
    // The capitals say 108 while amount plus tax gives 106. The digits are unreadable, so nothing
    // settles the matter and the total stays unknown.
    QTest::newRow("a total run into a seal's text, its capitals another sum")
            << QStringList{"合计 ¥100.00 ¥6.00", "价税合计 (大写) 壹佰零捌元整 (小写) ¥10800101MA5C"} << ""
            << std::optional<qint64>();
}

// A party swapped with the other is worse than one left empty, so the rows vary what tells the two
// apart: order, a marker before the label, or a full label.
void InvoiceFactsTest::readsPartiesFromOcrLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("buyer");
    QTest::addColumn<QString>("seller");

    QTest::newRow("one above the other") << QStringList{"购 名称： 深圳市甲乙科技有限公司", "销 名 称： 广州丙丁服务有限公司"}
                                         << "深圳市甲乙科技有限公司" << "广州丙丁服务有限公司";
    // With the gap gone there is no column to go by; the second 名称： is what ends the first name.
    QTest::newRow("side by side, run together where OCR drops the gap")
            << QStringList{"名称：北京戊己有限公司名称：上海庚辛餐饮有限公司"} << "北京戊己有限公司" << "上海庚辛餐饮有限公司";
    // The tax ID's label must end the name just as a second name label would, or the ID would
    // become part of the buyer's name.
    QTest::newRow("a name run into the tax ID's label")
            << QStringList{"名称：北京戊己有限公司纳税人识别号：91110000MA0000000X", "名称：上海庚辛餐饮有限公司"}
            << "北京戊己有限公司" << "上海庚辛餐饮有限公司";
    // Going by order alone would swap the parties here. The labels that name the side take
    // precedence.
    QTest::newRow("a roll invoice: the seller first, each named")
            << QStringList{"销售方名称：广州壬癸餐饮有限公司", "购买方名称：深圳市甲乙科技有限公司"}
            << "深圳市甲乙科技有限公司" << "广州壬癸餐饮有限公司";
    QTest::newRow("each name in the box below its label")
            << QStringList{"名称：", "北京戊己有限公司", "名称：", "上海庚辛餐饮有限公司"} << "北京戊己有限公司" << "上海庚辛餐饮有限公司";
    // The brackets come out full-width, as the invoice prints them, so that the name compares
    // equal to the same name read from a text layer.
    QTest::newRow("brackets read half-width") << QStringList{"名称：华为技术(深圳)有限公司", "名称：上海庚辛餐饮有限公司"}
                                              << "华为技术（深圳）有限公司" << "上海庚辛餐饮有限公司";
    // With a single bare 名称： nothing says whether it is the buyer's or the seller's, so both stay
    // empty. Other tables add a second party to their rows for this reason.
    QTest::newRow("one name alone: no party guessed") << QStringList{"名称：北京戊己有限公司"} << "" << "";
}

// Each party's name where OCR reads it, never one taken for the other or run into a label.
void InvoiceFactsTest::readsPartiesFromOcrLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, buyer);
    QFETCH(QString, seller);

    // Each line becomes one box 12 high, placed 20 below the one before, so there is a gap of 8
    // between lines. The third line, for example, starts at y 50.
    QList<PageText> texts;
    for (qsizetype line = 0; line < lines.size(); ++line)
        texts.append({lines.at(line), QRectF(10, 10 + 20 * line, 12 * lines.at(line).size(), 12)});
    const InvoiceFacts facts = factsFromOcrText(texts);
    QCOMPARE(facts.buyer, buyer);
    QCOMPARE(facts.seller, seller);
}

namespace {

// Lines of OCR, one below the other, each a box of its own.
QList<PageText> ocrLines(const QStringList &lines)
{
    QList<PageText> texts;
    for (qsizetype line = 0; line < lines.size(); ++line)
        texts.append({lines.at(line), QRectF(10, 10 + 20 * line, 12 * lines.at(line).size(), 12)});
    return texts;
}

} // namespace

// Three outcomes are told apart: a fact taken with witnesses, a fact taken with none, and a fact
// left out with a reason. Witnesses are compared as a list, so their order in a row matters.
void InvoiceFactsTest::checksEachFactReadByItsRules_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<FactField>("field");
    QTest::addColumn<QList<FactWitness>>("witnesses");
    QTest::addColumn<QString>("leftOut"); // why the field was left out; empty where it was taken

    using W = FactWitness;
    // Amount and tax for most rows below. The one total that fits them is 106.00, and the one rate
    // that fits is 6%.
    const QString sumRow = QStringLiteral("合计 ¥100.00 ¥6.00");
    QTest::newRow("a total in capitals and as amount plus tax")
            << QStringList{sumRow, "价税合计 (大写) 壹佰零陆元整 (小写) ¥106.00"} << FactField::Total
            << QList<W>{W::Capitals, W::Sum} << "";
    QTest::newRow("a total as amount plus tax alone") << QStringList{sumRow, "(小写) ¥106.00"} << FactField::Total
                                                      << QList<W>{W::Sum} << "";
    // Having nothing to vouch for it is no reason to drop a fact; it is taken with an empty list
    // of witnesses. Dropping needs a contradiction, as in the rows that follow.
    QTest::newRow("a total alone: nothing vouches") << QStringList{"(小写) ¥106.00"} << FactField::Total << QList<W>{} << "";
    QTest::newRow("a total its capitals do not name")
            << QStringList{"价税合计 (大写) 壹佰零捌元整 (小写) ¥106.00"} << FactField::Total << QList<W>{}
            << "价税合计读作 ¥106.00，与大写金额不符，未采用";
    QTest::newRow("a total that is not amount plus tax") << QStringList{sumRow, "(小写) ¥108.00"} << FactField::Total
                                                         << QList<W>{} << "价税合计读作 ¥108.00，不等于金额加税额，未采用";
    // The rate confirms the pair: 6% of 100.00 is 6.00.
    QTest::newRow("the tax at the one rate printed") << QStringList{"餐饮服务 1 100.00 6% 6.00", sumRow} << FactField::Tax
                                                     << QList<W>{W::Rate} << "";
    // At 13% the tax would be 13.00, not 6.00. The disagreement costs the witness but not the
    // fact, since the rate itself may be the misread part.
    QTest::newRow("the tax at another rate than printed") << QStringList{"餐饮服务 1 100.00 13% 6.00", sumRow}
                                                          << FactField::Amount << QList<W>{} << "";
    // With two rates on the page, neither applies to the whole sum, so the check is not made
    // rather than counted as failed.
    QTest::newRow("two rates printed: none to check by") << QStringList{"餐饮 6% 3.00", "住宿 13% 3.00", sumRow}
                                                         << FactField::Tax << QList<W>{} << "";
    QTest::newRow("a number of nine digits") << QStringList{"发票号码：123456789"} << FactField::Number << QList<W>{}
                                             << "发票号码读作 123456789，位数不对，未采用";
    // The right length lets the number through but is not evidence that its digits are right, so
    // it earns no witness.
    QTest::newRow("a number of eight digits: its form alone") << QStringList{"发票号码：12345678"} << FactField::Number
                                                              << QList<W>{} << "";
    // The first two digits of such a number are the year of issue: 25 goes with a date in 2025.
    QTest::newRow("a fully digital number of its date's year")
            << QStringList{"发票号码：25442000000012345678", "开票日期：2025年03月08日"} << FactField::Number
            << QList<W>{W::NumberYear} << "";
    // A leading 24 does not go with a date in 2025. Which of the two was misread is unknown, so
    // the number is kept without a witness.
    QTest::newRow("a fully digital number of another year")
            << QStringList{"发票号码：24442000000012345678", "开票日期：2025年03月08日"} << FactField::Number << QList<W>{}
            << "";
    // The code carries a region, 4403, and then a year, 19, which goes with the date in 2019.
    QTest::newRow("a code of a real region and year")
            << QStringList{"发票代码：044031900111", "开票日期：2019年06月12日"} << FactField::Code << QList<W>{W::CodeRegion}
            << "";
    // Here the digits for the year are 25. A code from 2025 cannot stand on an invoice of 2019, so
    // the witness is withheld while the code is still taken.
    QTest::newRow("a code from after its date") << QStringList{"发票代码：044032500111", "开票日期：2019年06月12日"}
                                                << FactField::Code << QList<W>{} << "";
    // The first digits name no region, which breaks the form of a code. That is grounds for
    // leaving it out, unlike the year that did not match above.
    QTest::newRow("a code of no region") << QStringList{"发票代码：9900191130"} << FactField::Code << QList<W>{}
                                         << "发票代码读作 9900191130，不是发票代码的写法，未采用";
    // The agreement works both ways: the year in the code that supports the code supports the date
    // as well.
    QTest::newRow("a date vouched for by the code") << QStringList{"发票代码：044031900111", "开票日期：2019年06月12日"}
                                                    << FactField::IssueDate << QList<W>{W::CodeRegion} << "";
    // Measured against the day the test passes in, 15 December 2026, and not against the clock.
    QTest::newRow("a date after today") << QStringList{"开票日期：2027年03月08日"} << FactField::IssueDate << QList<W>{}
                                        << "开票日期读作 2027-03-08，晚于今天，未采用";
    // Gives the rows below a second party, since one name alone is assigned to nobody.
    const QString seller = QStringLiteral("名称：广州丙丁服务有限公司");
    QTest::newRow("a company's name") << QStringList{"名称：深圳市甲乙科技有限公司", seller} << FactField::Buyer
                                      << QList<W>{W::NameShape} << "";
    // 个人 is what an invoice made out to a private buyer says, so it counts as a proper name
    // although it lacks a company's ending.
    QTest::newRow("a person") << QStringList{"名称：个人", seller} << FactField::Buyer << QList<W>{W::NameShape} << "";
    // The name ends in a stray character instead of a company's ending. It is taken, but nothing
    // vouches for it.
    QTest::newRow("a name run on into the next words") << QStringList{"名称：深圳市甲乙通讯店次", seller}
                                                       << FactField::Buyer << QList<W>{} << "";
}

// Each fact OCR gives carries what vouches for it; one that breaks its rules is left out,
// with why.
void InvoiceFactsTest::checksEachFactReadByItsRules()
{
    QFETCH(QStringList, lines);
    QFETCH(FactField, field);
    QFETCH(QList<FactWitness>, witnesses);
    QFETCH(QString, leftOut);

    // The fixed date takes the place of today, so rows about dates in the future give the same
    // result whenever the test is run.
    const OcrTextFacts read = checkedFactsFromOcrText(ocrLines(lines), QDate(2026, 12, 15));
    // A field with no entry gives an empty string here, which is the table's way of saying that
    // the fact was taken.
    QCOMPARE(read.checks.leftOut.value(field), leftOut);
    // The next lines tie the three stores together: a fact is present and has a reading exactly
    // when no reason for leaving it out was recorded. For one left out, value() gives a default
    // reading, hence the empty witness lists in those rows.
    QCOMPARE(hasFact(read.facts, field), leftOut.isEmpty());
    QCOMPARE(read.checks.read.contains(field), leftOut.isEmpty());
    QCOMPARE(read.checks.read.value(field).witnesses, witnesses);
}

// The rows vary what can lift the mark from one and the same total of 10600 fen: a witness, the
// user's typing, or a QR code.
void InvoiceFactsTest::marksWhatNothingVouchesFor_data()
{
    QTest::addColumn<QList<FactWitness>>("witnesses");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<qint64>("qrAmount"); // 0: no QR code read
    QTest::addColumn<bool>("marked");

    QTest::newRow("nothing vouches") << QList<FactWitness>{} << false << qint64(0) << true;
    QTest::newRow("the capitals vouch") << QList<FactWitness>{FactWitness::Capitals} << false << qint64(0) << false;
    QTest::newRow("typed over") << QList<FactWitness>{} << true << qint64(0) << false;
    // The code's amount equals the total of 10600 and vouches for it from outside OCR. In the next
    // row 9900 differs, and the mark stays.
    QTest::newRow("a QR code carrying the total") << QList<FactWitness>{} << false << qint64(10600) << false;
    QTest::newRow("a QR code of another sum") << QList<FactWitness>{} << false << qint64(9900) << true;
}

// A total OCR read that nothing vouches for is one to check, in the list's 备注 and where
// 下一张待核对 stops, until the user types it; one left out says why.
void InvoiceFactsTest::marksWhatNothingVouchesFor()
{
    QFETCH(QList<FactWitness>, witnesses);
    QFETCH(bool, typed);
    QFETCH(qint64, qrAmount);
    QFETCH(bool, marked);

    // Built by hand rather than read from a picture, so that score and witnesses are exactly
    // known.
    InvoiceEntry entry;
    entry.path = QStringLiteral("photo.jpg");
    entry.readFacts.number = QStringLiteral("12345678");
    entry.readFacts.total = 10600;
    entry.readingChecks.read.insert(FactField::Total, FactReading{87, witnesses});
    // The number has a witness in each row, so it must not be reported; it shows that the mark
    // belongs to a single field and not to the whole entry.
    entry.readingChecks.read.insert(FactField::Number, FactReading{97, {FactWitness::SureReading}});
    // A field that was left out has a reason but no value. It must be reported whatever becomes of
    // the total.
    entry.readingChecks.leftOut.insert(FactField::IssueDate, QStringLiteral("开票日期读作 2027-03-08，晚于今天，未采用"));
    if (typed)
        entry.typedFacts = {{FactField::Total, QStringLiteral("106.00")}};
    if (qrAmount)
        entry.qrFacts.amount = qrAmount;
    // The facts shown are the ones read with the typed ones laid over them, so this has to come
    // after typedFacts is filled.
    entry.facts = factsWithTyped(entry.readFacts, entry.typedFacts);

    const QList<FactProblem> problems = problemsOfEntry(entry, {});
    // The total has a problem exactly when the row says so, which covers both a missing mark and a
    // needless one.
    QCOMPARE(problemsOf(problems, FactField::Total).isEmpty(), !marked);
    if (marked)
        QCOMPARE(problemsOf(problems, FactField::Total).constFirst(),
                 QStringLiteral("价税合计为识别结果，未能核实（识别把握 87%；未能核实），请对照原件"));
    QVERIFY(problemsOf(problems, FactField::Number).isEmpty());
    QVERIFY(problemsOf(problems, FactField::IssueDate).contains(QStringLiteral("开票日期读作 2027-03-08，晚于今天，未采用")));
    // The remark must follow the same judgement as the problems list. It names the total just in
    // the marked rows, and the reason for the left-out date in each of them.
    const QString remark = readingRemark(entry);
    QCOMPARE(remark.contains(QStringLiteral("待核对：价税合计")), marked);
    QVERIFY(remark.contains(QStringLiteral("开票日期读作 2027-03-08，晚于今天，未采用")));
}

// What a worker sends, and the session keeps, comes back as it was; a field, witness or
// score out of range is refused.
void InvoiceFactsTest::keepsReadingChecksWholeThroughStreams()
{
    // The sample covers what is easily lost on the way: several witnesses in their order, a score
    // of -1 with no witnesses, and a text that is not Latin.
    ReadingChecks checks;
    checks.read.insert(FactField::Total, FactReading{91, {FactWitness::Capitals, FactWitness::Sum}});
    checks.read.insert(FactField::Seller, FactReading{-1, {}});
    checks.leftOut.insert(FactField::Number, QStringLiteral("发票号码读作 123456789，位数不对，未采用"));
    QByteArray bytes;
    {
        // The inner block ends the writing stream before the bytes are read back.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << checks;
    }
    ReadingChecks again;
    QDataStream in(bytes);
    in >> again;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(again == checks);

    const auto refused = [](const QByteArray &data) {
        QDataStream in(data);
        ReadingChecks read;
        in >> read;
        return in.status() != QDataStream::Ok;
    };
    // Writes by hand what the stream operator writes for a single reading: the number of readings,
    // then field, score, number of witnesses and the witness, and last a zero for no fields left
    // out. The integer widths matter, so a change to the stream's layout has to be made here too.
    const auto withOne = [](qint32 field, qint8 score, quint8 witness) {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out << qint32(1) << field << score << qint32(1) << witness << qint32(0);
        return data;
    };
    // A well-formed stream has to pass first. Otherwise the refusals below could come from a
    // mistake in the hand-made layout rather than from the values.
    QVERIFY(!refused(withOne(qint32(FactField::Total), 50, quint8(FactWitness::Sum))));
    QVERIFY(refused(withOne(99, 50, quint8(FactWitness::Sum))));
    // Scores are percentages, so 101 is the first value above the range.
    QVERIFY(refused(withOne(qint32(FactField::Total), 101, quint8(FactWitness::Sum))));
    // One past the last witness. Taking it from lastFactWitness keeps the case right when the list
    // of witnesses grows.
    QVERIFY(refused(withOne(qint32(FactField::Total), 50, quint8(lastFactWitness) + 1)));
}

// Each row pairs lines with slips in them and the value that should still come out. An empty value
// means that the slip must not be repaired by guessing.
void InvoiceFactsTest::readsThroughOcrsMisreadings_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<std::optional<FactField>>("field"); // none: the buyer's tax ID
    QTest::addColumn<QString>("read");

    // The lines as the text-line models print them from hard pictures.
    const QString otherParty = QStringLiteral("名称：广州丙丁服务有限公司");
    QTest::newRow("发票 read 支条") << QStringList{"支条号码：63591234"} << std::optional(FactField::Number) << "63591234";
    QTest::newRow("发票 read 发果") << QStringList{"发果号码：63591234"} << std::optional(FactField::Number) << "63591234";
    QTest::newRow("号 read 弓") << QStringList{"发票弓码：63591234"} << std::optional(FactField::Number) << "63591234";
    QTest::newRow("代码 read 伐码") << QStringList{"发票伐码：044031900111"} << std::optional(FactField::Code) << "044031900111";
    // The misread label alone is not enough: with no digits after it, the words may be anything,
    // and no number may come of it.
    QTest::newRow("a misread label without its value stays") << QStringList{"支条号码 说明"} << std::optional(FactField::Number) << "";
    QTest::newRow("名称 read %称") << QStringList{"% 称：深圳市甲乙科技有限公司", otherParty} << std::optional(FactField::Buyer)
                                 << "深圳市甲乙科技有限公司";
    QTest::newRow("名称 read 2称") << QStringList{"2称：深圳市甲乙科技有限公司", otherParty} << std::optional(FactField::Buyer)
                                 << "深圳市甲乙科技有限公司";
    // Two tax IDs are given and the first is the buyer's. If its misread label were overlooked,
    // the seller's ID would be the first one found.
    QTest::newRow("识别号 read 识利号")
            << QStringList{"纳税人识利号：91440300MA5F0XY218", "纳税人识别号：91440101MA9Y2QW359"} << std::optional<FactField>()
            << "91440300MA5F0XY218";
    // An O cannot occur in such a code, so it can be put back to 0, and the check character then
    // confirms the result.
    QTest::newRow("a credit code's 0 read O")
            << QStringList{"纳税人识别号：9144O300MA5F0XY218", "纳税人识别号：91440101MA9Y2QW359"} << std::optional<FactField>()
            << "91440300MA5F0XY218";
    // The last character should be 8 for these digits. No repair of a lookalike letter makes it
    // fit, so no ID is taken, not even the valid one on the second line.
    QTest::newRow("a credit code whose check does not agree")
            << QStringList{"纳税人识别号：91440300MA5F0XY217", "纳税人识别号：91440101MA9Y2QW359"} << std::optional<FactField>() << "";
    QTest::newRow("a name run into 订单号") << QStringList{"名称：深圳市甲乙贸易有限公司订单号", otherParty} << std::optional(FactField::Buyer)
                                         << "深圳市甲乙贸易有限公司";
    QTest::newRow("a name run into 备注") << QStringList{"名称：上海庚辛企业备注信息", otherParty} << std::optional(FactField::Buyer)
                                        << "上海庚辛企业";
    // Just the first character of the next box's heading has stuck to the name; the company's
    // ending shows where to cut.
    QTest::newRow("a name run into 密码区") << QStringList{"名称：北京戊己科技有限公司密", otherParty} << std::optional(FactField::Buyer)
                                          << "北京戊己科技有限公司";
    // The seller comes first on a roll, so reading by order would swap the two. The damaged labels
    // still hold enough to name each side: 售方 for the seller and 买方 for the buyer.
    const QStringList rollParties{"肖售方名称：广州壬癸餐饮有限公司", "买方名称：深圳市甲乙科技有限公司"};
    QTest::newRow("a roll invoice's 销 read 肖: the seller") << rollParties << std::optional(FactField::Seller)
                                                            << "广州壬癸餐饮有限公司";
    QTest::newRow("a roll invoice's 购 lost: the buyer") << rollParties << std::optional(FactField::Buyer)
                                                         << "深圳市甲乙科技有限公司";
    // Two things happen to the title: the region before it is dropped and the lost bracket is
    // closed again, so that it equals the title of an undamaged invoice.
    QTest::newRow("a title's closing bracket lost") << QStringList{"广东增值税普通发票（卷票"} << std::optional(FactField::Type)
                                                     << "增值税普通发票（卷票）";
    QTest::newRow("个人 is a buyer") << QStringList{"名称：个人", otherParty} << std::optional(FactField::Buyer) << "个人";
    // The digits end in a letter and are no sum. The capitals, with 国 understood as 元, say 89.90,
    // and 84.07 + 5.83 = 89.90 agrees, so the total is taken from those two.
    QTest::newRow("元 read 国 in the capitals, the total misread")
            << QStringList{"合计 ¥84.07 ¥5.83", "价税合计（大写）捌拾玖国玖角整（小写）¥89.9O"} << std::optional(FactField::Total) << "89.90";
    // The tax must still be found beyond the seal's words. 1000.00 + 60.00 = 1060.00 then agrees
    // with the capitals and replaces digits that are beyond reading.
    QTest::newRow("a seal's words between the amount and the tax")
            << QStringList{"合 计 ￥1000.00 广州丙丁服务有限 60.00", "价税合计 (大写) 壹仟零陆拾元整 (小写) ￥196Q40Q01MA5CXXXX1X"}
            << std::optional(FactField::Total) << "1060.00";
    // 壶, 参 and 伯 are read as 壹, 叁 and 佰. The capitals then say 1378, which 1300.00 + 78.00
    // confirms.
    QTest::newRow("the capitals read with OCR's confusions, the total misread")
            << QStringList{"合计 ¥1300.00 ¥78.00", "价税合计（大写）壶仟参伯柒拾捌元整（小写）¥1378.0O"}
            << std::optional(FactField::Total) << "1378.00";
    // 玫 is not among the known confusions, so the capitals give no sum. Amount plus tax would give
    // 1378.00, but alone it is not allowed to stand in for a total that was printed and could not
    // be read.
    QTest::newRow("capitals misread another way: no total")
            << QStringList{"合计 ¥1300.00 ¥78.00", "价税合计（大写）壶仟参伯柒拾玫元整（小写）¥1378.0O"}
            << std::optional(FactField::Total) << "";
    // A ticket has no labels at all. It is known by its train number, which is what allows the
    // bare fare and the day of departure to be taken as total and date; the fare's single decimal
    // 24.0 means 24.00.
    const QStringList railway{"G1234次", "北京南站 天津站", "2019年06月12日 08:30开", "¥24.0元", "二等座"};
    QTest::newRow("an old railway ticket's fare") << railway << std::optional(FactField::Total) << "24.00";
    QTest::newRow("an old railway ticket's day") << railway << std::optional(FactField::IssueDate) << "2019-06-12";
    QTest::newRow("an old railway ticket is a ticket") << railway << std::optional(FactField::Type) << "火车票";
    // The same fare as above without the train number: a bare price may be on any receipt, so
    // nothing is taken.
    QTest::newRow("a fare without a train is no ticket") << QStringList{"¥24.0元"} << std::optional(FactField::Total) << "";
}

// What OCR misreads on hard pictures is read as the invoice prints it, and what the
// invoice's own rules do not support is left out.
void InvoiceFactsTest::readsThroughOcrsMisreadings()
{
    QFETCH(QStringList, lines);
    QFETCH(std::optional<FactField>, field);
    QFETCH(QString, read);

    QList<PageText> texts;
    for (qsizetype line = 0; line < lines.size(); ++line)
        texts.append({lines.at(line), QRectF(10, 10 + 20 * line, 12 * lines.at(line).size(), 12)});
    const InvoiceFacts facts = factsFromOcrText(texts);
    // Rows without a field compare the buyer's tax ID, which is read straight from the facts
    // instead of through factText().
    QCOMPARE(field ? factText(facts, *field) : facts.buyerTaxId, read);
}

void InvoiceFactsTest::putsRightACreditCodesMisreadLetters_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("code");

    QTest::newRow("right as read") << "91440300MA5F0XY218" << "91440300MA5F0XY218";
    QTest::newRow("0 read O") << "9144O300MA5F0XY218" << "91440300MA5F0XY218";
    QTest::newRow("1 read I") << "9I440300MA5F0XY218" << "91440300MA5F0XY218";
    // Swapping letters for digits never changes the length, so text of 19 characters cannot become
    // a code of 18 and is given back untouched, S included.
    QTest::newRow("5 read S") << "91440300MAS5F0XY218" << "91440300MAS5F0XY218"; // 19 characters: no code
    QTest::newRow("a check that does not agree, whatever is put right") << "9I440300MA5F0XY217" << "9I440300MA5F0XY217";
    QTest::newRow("an older number of 15") << "440300123456789" << "440300123456789";
}

// The function always answers with text. A caller cannot tell from the result alone that a repair
// failed and has to check the code itself.
void InvoiceFactsTest::putsRightACreditCodesMisreadLetters()
{
    QFETCH(QString, read);
    QFETCH(QString, code);
    QCOMPARE(creditCodeAsRead(read), code);
}

void InvoiceFactsTest::refusesWhatOcrCannotVouchFor()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, number);
    QFETCH(std::optional<qint64>, total);

    // Here each word has a box of its own, unlike the tests that make one box of a line. Labels
    // and values therefore have to be matched by position.
    QList<PageText> words;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        double x = 10;
        for (const QString &word : lines.at(line).split(QLatin1Char(' '))) {
            // A word is 12 wide for each character and the next one follows after a gap of 20. In
            // 合计 ¥100.00 ¥6.00 the words start at x 10, 54 and 158.
            words.append({word, QRectF(x, 10 + 20 * line, 12 * word.size(), 12)});
            x += 12 * word.size() + 20;
        }
    }
    const InvoiceFacts facts = factsFromOcrText(words);
    QCOMPARE(facts.number, number);
    QCOMPARE(facts.total, total);
}

void InvoiceFactsTest::readsTheQrCodeWhereAnInvoiceCanCarryIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");

    // The fields are separated by commas. As the test expects them, the third to sixth are code,
    // number, amount and day of issue; the second stands for the kind of invoice.
    const QImage code = qrCode(QStringLiteral("01,10,044031900111,87654321,500.00,20250308,12345678901234567890,A1B2,"));
    // The rows that follow differ in what the page says beside the code, since the text decides
    // whether the code is looked for at all.
    QTest::newRow("a PDF of a scan, no text") << "scan.pdf" << pdfWithText({}, code) << true;
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImage photo(900, 600, QImage::Format_RGB32);
    photo.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, which finishes the drawing
    // before the picture is saved.
    QPainter(&photo).drawImage(QPoint(40, 40), code);
    photo.save(&png, "png");
    QTest::newRow("a photo of a paper invoice") << "photo.png" << png.data() << true;
    QTest::newRow("a title naming an invoice, no number in the text")
            << "titled.pdf" << pdfWithText({{80, 12, QStringLiteral("增值税电子普通发票")}}, code) << true;
    QTest::newRow("Chinese text that names no label")
            << "unlabelled.pdf" << pdfWithText({{20, 30, QStringLiteral("北京甲乙科技有限公司")}}, code) << true;
    // The search has to cover the whole page and not just the corner where invoices usually carry
    // the code.
    QTest::newRow("a code away from the top left corner")
            << "elsewhere.pdf" << pdfWithText({}, code, {200, 100}) << true;
    // A European invoice: its text names no Chinese invoice, so it carries no such code.
    QTest::newRow("text that names no invoice")
            << "foreign.pdf"
            << pdfWithText({{20, 30, QStringLiteral("INVOICE no. INV-2026-0001, date 14.12.2026")}}, code) << false;
}

void InvoiceFactsTest::readsTheQrCodeWhereAnInvoiceCanCarryIt()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);

    const InvoiceFacts facts = factsReadWholly(write(dir, name, bytes));
    // The page does hold a readable code with a number in it, so an empty number shows that the
    // code was not used.
    if (!read) {
        QVERIFY(facts.number.isEmpty());
        return;
    }
    // Apart from the page with a title, nothing on these pages names the kind of invoice, so it
    // has to come from the 10 in the code's second field.
    QCOMPARE(facts.type, QStringLiteral("增值税电子普通发票"));
    QCOMPARE(facts.code, QStringLiteral("044031900111"));
    QCOMPARE(facts.number, QStringLiteral("87654321"));
    QCOMPARE(facts.issueDate, QStringLiteral("2025-03-08"));
    // The code's 500.00 is the amount before tax. One figure is not enough to work out the others,
    // which is why the total is expected to be unknown.
    QCOMPARE(facts.amount, std::optional<qint64>(50000));
    QVERIFY(!facts.total); // the code does not carry it
}

// Three questions are asked of the same text: whether it decodes to characters at all, whether it
// speaks of a Chinese invoice, and whether it holds words in Latin letters. They have to be kept
// apart because each can be true without the others.
void InvoiceFactsTest::tellsReadableText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("namesAnInvoice");
    QTest::addColumn<bool>("words");

    QTest::newRow("an e-invoice's title") << QStringLiteral("电子发票（普通发票）") << true << true << false;
    QTest::newRow("an e-ticket") << QStringLiteral("铁路电子客票 G1234 次") << true << true << false;
    // The word Invoice does not make it an invoice in the sense meant here; what counts is the
    // Chinese wording.
    QTest::newRow("English") << QStringLiteral("Invoice no. 2026-0001 Total due") << true << false << true;
    QTest::newRow("German, capitals and figures")
            << QStringLiteral("RECHNUNG Nr. 2026-0001 Gesamtbetrag 1.234,56 EUR fällig") << true << false << true;
    // The row that the third question exists for: these are proper letters, so the first test
    // passes, but no words, so the layer cannot be relied on.
    QTest::newRow("glyphs decoded to unrelated letters")
            << QStringLiteral("ŊĦß Ŧŀĸ hX4ÿ%k ;Z!q ÆØ¤ Ţŉ Qw3ĳ") << true << false << false;
    QTest::newRow("glyphs without their characters")
            << QStringLiteral("\uE001\uE002\uE003\uE004\uE005\uE006\uE007\uE008\uE009") << false << false << false;
    QTest::newRow("characters the converter could not name") << QString(12, QChar::ReplacementCharacter) << false << false << false;
    // Digits and a stroke do decode, but so few of them say nothing about whether the page's text
    // can be used.
    QTest::newRow("a few digits only") << QStringLiteral("12 / 3") << false << false << false;
}

void InvoiceFactsTest::tellsReadableText()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(bool, namesAnInvoice);
    QFETCH(bool, words);

    const QList<PageText> texts{{text, QRectF(0, 0, 100, 5)}};
    QCOMPARE(hasReadableText(texts), readable);
    // The leading :: is needed because QFETCH has just made a local bool of the same name, which
    // hides the function.
    QCOMPARE(::namesAnInvoice(texts), namesAnInvoice);
    QCOMPARE(hasReadableWords(texts), words);
}

// The column for the printed text holds the date field alone for a QR code, but the whole line
// with its label for page text.
void InvoiceFactsTest::takesOnlyRealDates_data()
{
    QTest::addColumn<bool>("fromQrCode");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("date");

    QTest::newRow("QR code: a day") << true << "20250308" << "2025-03-08";
    QTest::newRow("QR code: a leap day") << true << "20240229" << "2024-02-29";
    // 2023 was not a leap year, so the day fits the pattern of digits and still does not exist. A
    // check of the form alone would let it through.
    QTest::newRow("QR code: no leap day that year") << true << "20230229" << "";
    QTest::newRow("QR code: month 13, day 99") << true << "20241399" << "";
    QTest::newRow("QR code: all zeros") << true << "00000000" << "";
    // The result is in one form whatever the invoice prints, with zeros filled in, so dates from
    // different sources can be compared as text.
    QTest::newRow("text: a day without leading zeros") << false << "开票日期：2025年3月8日" << "2025-03-08";
    QTest::newRow("text: month 13, day 99") << false << "开票日期：2024年13月99日" << "";
    QTest::newRow("text: the thirtieth of February") << false << "开票日期：2024-02-30" << "";
}

void InvoiceFactsTest::takesOnlyRealDates()
{
    QFETCH(bool, fromQrCode);
    QFETCH(QString, printed);
    QFETCH(QString, date);

    // The code is well formed apart from the date put into its sixth field, so an empty date comes
    // from the date itself and not from a code that was rejected as a whole.
    const InvoiceFacts facts =
            fromQrCode ? factsFromQrText(QStringLiteral("01,10,044031900111,87654321,500.00,%1,1234,").arg(printed))
                       : factsFromPageText({{printed, QRectF(0, 0, 100, 5)}});
    QCOMPARE(facts.issueDate, date);
}

void InvoiceFactsTest::keepsFactsPlainText_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("kept");

    QTest::newRow("a name as it is") << QStringLiteral("广州丙丁服务有限公司") << QStringLiteral("广州丙丁服务有限公司");
    // U+202E would show the rest of the name, and everything after it on the line, reversed.
    QTest::newRow("a right-to-left override") << QStringLiteral("广州\u202e司公限有") << QStringLiteral("广州司公限有");
    // Three kinds of invisible direction marks are taken out, and the letters between them stay.
    QTest::newRow("isolates and marks") << QStringLiteral("\u2067A\u2069\u200fB\u061c") << QStringLiteral("AB");
    // The bell, the line break and the escape character go, while [31m stays: it is ordinary
    // printable text once the escape before it is gone.
    QTest::newRow("control characters") << QStringLiteral("甲\a乙\n丙\x1b[31m丁") << QStringLiteral("甲乙丙[31m丁");
}

void InvoiceFactsTest::keepsFactsPlainText()
{
    QFETCH(QString, read);
    QFETCH(QString, kept);

    InvoiceFacts facts;
    facts.seller = read;
    facts.buyer = read;
    facts.sanitize();
    QCOMPARE(facts.seller, kept);
    // What the window receives from a worker is made plain too.
    InvoiceFacts received;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The values are given by position, with the text under test as seller, buyer and details, so
    // a field added or moved in InvoiceFacts shifts them. sanitize() is not called here, so the
    // cleaning has to happen on the way through the stream.
    out << InvoiceFacts{QString(), QString(), QString(), QString(), read, read, {}, {}, {}, {}, read};
    QDataStream in(bytes);
    in >> received;
    QCOMPARE(received.buyer, kept);
    QCOMPARE(received.details, kept);
}

void InvoiceFactsTest::readsOfdPageText()
{
    // The fixture is a map from the path inside the package to its content, so a test can change
    // single parts before they are packed.
    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    QByteArray &page = parts[QStringLiteral("Doc_0/Pages/Page_0/Content.xml")];
    // The text to replace must match the fixture to the letter, or nothing is replaced and the
    // number is not found. The spacing in DeltaX belongs to the old four characters, so the new
    // text goes without it.
    page.replace("<ofd:TextCode X=\"2\" Y=\"10\" DeltaX=\"g 3 10\">发票发票</ofd:TextCode>",
                 "<ofd:TextCode X=\"2\" Y=\"10\">发票号码：25442000000000000042</ofd:TextCode>");
    const InvoiceFacts facts = renderFirstInvoice(write(dir, QStringLiteral("tagged.ofd"), OfdFixtures::package(parts))).facts;
    QCOMPARE(facts.number, QStringLiteral("25442000000000000042"));
}

void InvoiceFactsTest::readsOfdCustomTagsFirst()
{
    // The fields as the e-invoice's custom tags name them; the page's text has no labels,
    // and its only labelled amount is another one.
    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    QByteArray &page = parts[QStringLiteral("Doc_0/Pages/Page_0/Content.xml")];
    // The number stands on the page without any label, so a search of the text alone cannot find
    // it.
    page.replace("<ofd:TextCode X=\"2\" Y=\"10\" DeltaX=\"g 3 10\">发票发票</ofd:TextCode>",
                 "<ofd:TextCode X=\"2\" Y=\"10\">25442000000000000077</ofd:TextCode>");
    // Object 13 holds the true total without a label. Object 14 is the trap: it has the label and
    // the wrong sum, and would win if the page's text were asked first.
    page.replace("</ofd:Layer>",
                 "<ofd:TextObject ID=\"13\" Boundary=\"10 40 40 6\" Font=\"3\" Size=\"4\">"
                 "<ofd:TextCode X=\"0\" Y=\"4\">¥1,234.56</ofd:TextCode></ofd:TextObject>"
                 "<ofd:TextObject ID=\"14\" Boundary=\"10 50 80 6\" Font=\"3\" Size=\"4\">"
                 "<ofd:TextCode X=\"0\" Y=\"4\">价税合计（小写）¥9.99</ofd:TextCode></ofd:TextObject></ofd:Layer>");
    // The tags are reached in two steps: the document names the list of tags, and the list names
    // the file with the fields. Each path is relative to the folder of the file that holds it.
    parts[QStringLiteral("Doc_0/Document.xml")].replace(
            "</ofd:Document>", "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags></ofd:Document>");
    parts[QStringLiteral("Doc_0/Tags/CustomTags.xml")] =
            "<?xml version=\"1.0\"?><ofd:CustomTags xmlns:ofd=\"http://www.ofdspec.org/2016\">"
            "<ofd:CustomTag NameSpace=\"\"><ofd:FileLoc>CustomTag.xml</ofd:FileLoc></ofd:CustomTag></ofd:CustomTags>";
    // A tag holds no value, just the ID of a text object on the page: 11 for the number, 13 for
    // the total.
    parts[QStringLiteral("Doc_0/Tags/CustomTag.xml")] =
            "<?xml version=\"1.0\"?><fp:FaPiao xmlns:fp=\"http://www.edrm.org.cn/schema/e-invoice/2019\" "
            "xmlns:ofd=\"http://www.ofdspec.org/2016\">"
            "<fp:InvoiceNo><ofd:ObjectRef PageRef=\"1\">11</ofd:ObjectRef></fp:InvoiceNo>"
            "<fp:TaxInclusiveTotalAmount><ofd:ObjectRef PageRef=\"1\">13</ofd:ObjectRef></fp:TaxInclusiveTotalAmount>"
            "</fp:FaPiao>";
    const InvoiceFacts facts = renderFirstInvoice(write(dir, QStringLiteral("tags.ofd"), OfdFixtures::package(parts))).facts;
    QCOMPARE(facts.number, QStringLiteral("25442000000000000077"));
    // 123456 is the unlabelled sum of object 13; 999 would mean that the label on the page had
    // been preferred.
    QCOMPARE(facts.total, std::optional<qint64>(123456));
}

// The limit has to apply while the text is put together. Cutting the finished text would give the
// same seller, but after building 120 million characters in memory.
void InvoiceFactsTest::boundsTaggedFactsWhileReadingThem()
{
    // A small file whose seller tag names one text object of 10,000 glyphs 12,000 times:
    // read whole, the seller would be 120 million characters.
    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    parts[QStringLiteral("Doc_0/Pages/Page_0/Content.xml")].replace(
            "</ofd:Layer>", "<ofd:TextObject ID=\"13\" Boundary=\"10 40 40 6\" Font=\"3\" Size=\"4\">"
                            "<ofd:TextCode X=\"0\" Y=\"4\">" + QString(10'000, QChar(u'名')).toUtf8()
                                    + "</ofd:TextCode></ofd:TextObject></ofd:Layer>");
    parts[QStringLiteral("Doc_0/Document.xml")].replace(
            "</ofd:Document>", "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags></ofd:Document>");
    parts[QStringLiteral("Doc_0/Tags/CustomTags.xml")] =
            "<?xml version=\"1.0\"?><ofd:CustomTags xmlns:ofd=\"http://www.ofdspec.org/2016\">"
            "<ofd:CustomTag NameSpace=\"\"><ofd:FileLoc>CustomTag.xml</ofd:FileLoc></ofd:CustomTag></ofd:CustomTags>";
    QByteArray references;
    // Each repetition costs a few dozen bytes in the tag file but would add 10,000 characters to
    // the fact.
    for (int reference = 0; reference < 12'000; ++reference)
        references += "<ofd:ObjectRef PageRef=\"1\">13</ofd:ObjectRef>";
    parts[QStringLiteral("Doc_0/Tags/CustomTag.xml")] =
            "<?xml version=\"1.0\"?><fp:FaPiao xmlns:fp=\"http://www.edrm.org.cn/schema/e-invoice/2019\" "
            "xmlns:ofd=\"http://www.ofdspec.org/2016\"><fp:SellerName>" + references + "</fp:SellerName></fp:FaPiao>";

    const RenderedInvoice invoice = renderFirstInvoice(write(dir, QStringLiteral("repeated.ofd"), OfdFixtures::package(parts)));
    // An overlong tag must not cost the user the invoice: the page is still drawn, and the seller
    // is cut at the limit instead of being dropped.
    QVERIFY(!invoice.page.isNull());
    QCOMPARE(invoice.facts.seller, QString(maxFactLength, QChar(u'名')));
}

void InvoiceFactsTest::showsTotalsInTheWindow()
{
    const QString first = write(dir, QStringLiteral("a.pdf"), pdfWithText(vatInvoice(QStringLiteral("11111111"), QStringLiteral("¥1,060.00"))));
    const QString second = write(dir, QStringLiteral("b.pdf"), pdfWithText(digitalInvoice()));
    const QString plain = write(dir, QStringLiteral("c.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red));
    MainWindow window;
    // The checks below follow at once, without waiting, so addFiles() has to have read the files
    // by the time it returns.
    window.addFiles({first, second, plain});

    QList<QString> rowTotals;
    for (int row = 0; row < 3; ++row)
        rowTotals.append(fileRow(window, row).total);
    // The red letter's minus goes in front of the ¥ sign, and the page without any text shows an
    // empty cell rather than a zero.
    QCOMPARE(rowTotals, QList<QString>({"¥1,060.00", "-¥282.50", ""}));
    QVERIFY(fileRow(window, 0).toolTip.contains(QStringLiteral("发票号码：11111111")));
    QVERIFY(fileRow(window, 0).toolTip.contains(QStringLiteral("票种：发票")));
    // 106000 - 28250 = 77750 fen. The plain page adds nothing to the sum and is counted on the
    // second line, so the user sees that the total is incomplete.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("totalsLabel"))->text(),
             QStringLiteral("合计 ¥777.50\n1 张未识别金额"));
}

// Compares the colours that were really drawn, since palette and style sheet together can leave a
// tip's text almost the colour of its background.
void InvoiceFactsTest::showsFactsInAReadableToolTip()
{
    const QString path = write(dir, QStringLiteral("a.pdf"), pdfWithText(vatInvoice(QStringLiteral("11111111"), QStringLiteral("¥1,060.00"))));
    MainWindow window;
    window.show();
    // The row's place on the screen is settled once the window is exposed; before that the point
    // worked out below could be wrong.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles({path});
    // Resting the mouse on the row, as the view is told of it.
    QWidget *rows = fileList(window)->viewport();
    const QPoint onRow = fileList(window)->visualRect(fileList(window)->model()->index(0, 0)).center();
    // Sent straight to the viewport, which spares the test the real mouse and the delay before a
    // tip shows. The event needs the point twice, in the viewport's and in the screen's
    // coordinates.
    QHelpEvent rest(QEvent::ToolTip, onRow, rows->mapToGlobal(onRow));
    QApplication::sendEvent(rows, &rest);
    QWidget *tip = nullptr;
    // The condition is tried again until it holds, and the assignment inside it leaves the widget
    // in tip for the lines below.
    QTRY_VERIFY((tip = toolTipWidget()) != nullptr);
    QTRY_VERIFY(tip->isVisible());

    // The tip's background is its most common colour; its text, the colour furthest from it.
    const QImage drawn = tip->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ++counts[drawn.pixel(x, y)];
    const QRgb background = std::max_element(counts.keyValueBegin(), counts.keyValueEnd(),
                                             [](const auto &a, const auto &b) { return a.second < b.second; })->first;
    // Starts at 1, the contrast of the background with itself. Letters have softened edges in
    // colours between the two, and taking the highest contrast ignores those.
    double contrast = 1;
    for (auto colour = counts.keyBegin(); colour != counts.keyEnd(); ++colour)
        contrast = std::max(contrast, contrastRatio(*colour, background));
    // What the web's accessibility guidelines ask of ordinary text.
    QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("text on %1 at a contrast of %2")
                                                 .arg(QColor(background).name()).arg(contrast)));
    // The tip belongs to the application and not to this window, so it would otherwise outlive the
    // test.
    QToolTip::hideText();
}

// An empty answer means that the box is closed rather than one of its own buttons pressed.
void InvoiceFactsTest::skipsOrAddsRepeatedInvoices_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("skipped when the box is closed") << QString() << QStringList({"a.pdf", "b.pdf"});
    // a.pdf appears twice: the file that is already in the list can be added again if the user
    // insists.
    QTest::newRow("added all the same after the others, and marked")
            << QStringLiteral("仍然添加") << QStringList({"a.pdf", "b.pdf", "copy.pdf", "same-number.pdf", "a.pdf"});
}

void InvoiceFactsTest::skipsOrAddsRepeatedInvoices()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, rows);

    // The row's number is what ties the later file to this one, although its sum differs.
    const QString a = write(dir, QStringLiteral("a.pdf"), pdfWithText(vatInvoice(QStringLiteral("22222222"), QStringLiteral("¥1,060.00"))));
    const QString b = write(dir, QStringLiteral("b.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::blue));
    QFile::copy(a, dir.filePath(QStringLiteral("copy.pdf")));
    // Another file with the number of a.pdf.
    const QString sameNumber = write(dir, QStringLiteral("same-number.pdf"),
                                     pdfWithText(vatInvoice(QStringLiteral("22222222"), QStringLiteral("¥9.00"))));
    MainWindow window;
    window.addFiles({a});
    // The answer has to be set up before the second addFiles(), which does not return until its
    // modal box is closed.
    DialogDriver dialogs;
    if (answer.isEmpty())
        dialogs.press(QMessageBox::Cancel); // closing the box, as Escape does, skips them
    else
        dialogs.click(answer);
    // copy.pdf has a.pdf's bytes, same-number.pdf its number, and a.pdf is a.pdf.
    window.addFiles({dir.filePath(QStringLiteral("copy.pdf")), b, sameNumber, a});

    // The three repeats are asked about together in one box, not one by one.
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("重复的发票"));
    // b.pdf is new and so is not named. Each repeat points to the row it repeats, counted from 1.
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("以下发票已在列表中：\ncopy.pdf 与第 1 行 a.pdf 重复\n"
                                                       "same-number.pdf 与第 1 行 a.pdf 重复\na.pdf 与第 1 行 a.pdf 重复"));
    QStringList buttons = dialogs.seen().at(0).buttons;
    // The order of buttons in a message box depends on the platform's style, so they are sorted
    // before they are compared.
    buttons.sort();
    QCOMPARE(buttons, QStringList({"仍然添加", "跳过重复"}));

    QCOMPARE(fileRowNames(window), rows);
    int marked = 0;
    for (int row = 0; row < rows.size(); ++row)
        marked += fileRow(window, row).repeatMark ? 1 : 0;
    // The first a.pdf and b.pdf are never marked, which leaves 5 - 2 = 3 marks when the repeats
    // are added and 2 - 2 = 0 when they are skipped.
    QCOMPARE(marked, rows.size() - 2);
    QCOMPARE(countText(window), QStringLiteral("已上传 %1 个文件").arg(rows.size()));
}

void InvoiceFactsTest::listsManyRepeatsInABoxThatFits()
{
    const QString a = write(dir, QStringLiteral("a.pdf"), pdfWithText(vatInvoice(QStringLiteral("33333333"), QStringLiteral("¥10.00"))));
    MainWindow window;
    window.addFiles({a});
    DialogDriver dialogs;
    dialogs.click(QStringLiteral("跳过重复"));
    // The same path twenty times over gives twenty repeats of row 1, and each of them is reported.
    window.addFiles(QStringList(20, a));

    QCOMPARE(dialogs.seen().size(), 1);
    const SeenDialog &box = dialogs.seen().at(0);
    const QString repeatLine = QStringLiteral("a.pdf 与第 1 行 a.pdf 重复");
    // The heading and eleven repeats, then a line that points to the rest.
    const QStringList shown = box.text.split(QLatin1Char('\n'));
    // One heading, eleven repeats and the pointer to the rest make thirteen lines, and 20 - 11 = 9
    // is the number the last line gives.
    QCOMPARE(shown.size(), 13);
    QCOMPARE(shown.count(repeatLine), 11);
    QCOMPARE(shown.last(), QStringLiteral("……另有 9 行，见详细信息"));
    // Nothing is lost by the cut: the detailed text holds all twenty.
    QCOMPARE(box.detailedText.split(QLatin1Char('\n')).count(repeatLine), 20);
    QVERIFY(box.buttons.contains(QStringLiteral("跳过重复")));
    QCOMPARE(fileRowNames(window).size(), 1);
}

void InvoiceFactsTest::savesTheListToHandIn()
{
    InvoiceList invoices;
    InvoiceFacts facts;
    facts.type = QStringLiteral("电子发票（普通发票）");
    facts.number = QStringLiteral("25442000000000000001");
    facts.issueDate = QStringLiteral("2025-11-20");
    // A seller's name comes from a file that anyone may have made, and a spreadsheet would run
    // this one as a formula. It also contains quotes, which the CSV has to double.
    facts.seller = QStringLiteral("=HYPERLINK(\"x\")");
    facts.buyer = QStringLiteral("北京戊己有限公司, 分公司");
    facts.amount = 100000;
    facts.tax = 6000;
    facts.total = 106000;
    facts.details = QStringLiteral("旅客 张三；票价 ¥1,200.00");
    const InvoiceImage image = InvoiceImage::fromImage(Fixtures::solidImage(QSize(40, 20), Qt::red), QSize(20, 10));
    // The entry's members are given by position; the bool near the end is the mark for a repeat,
    // set to true just in the third entry.
    invoices.append(InvoiceEntry{QStringLiteral("/票/一月/a.pdf"), image, facts, {}, false, 0});
    // An amount without its total adds nothing to the sums: they would not add up.
    InvoiceFacts amountOnly;
    amountOnly.amount = 5000;
    invoices.append(InvoiceEntry{QStringLiteral("/票/b.png"), image, amountOnly, {}, false, 0});
    // A repeat added anyway is listed, marked, and counted once.
    invoices.append(InvoiceEntry{QStringLiteral("/票/二月/a.pdf"), image, facts, {}, true, 0});

    // The text begins with the byte order mark of UTF-8, by which spreadsheet programs know the
    // encoding, and its lines end in CR and LF. The apostrophe before = keeps the name from being
    // a formula. In the last line the first entry alone is summed, 1000.00 + 60.00 = 1060.00; the
    // lone 50.00 and the repeat are listed but not counted.
    const QByteArray expected =
            "\xef\xbb\xbf"
            "序号,文件名,发票类型,发票代码,发票号码,开票日期,销售方,购买方,金额,税额,价税合计,备注\r\n"
            "1,a.pdf,电子发票（普通发票）,,25442000000000000001,2025-11-20,\"'=HYPERLINK(\"\"x\"\")\","
            "\"北京戊己有限公司, 分公司\",1000.00,60.00,1060.00,\"旅客 张三；票价 ¥1,200.00\"\r\n"
            "2,b.png,,,,,,,50.00,,,\r\n"
            "3,a.pdf,电子发票（普通发票）,,25442000000000000001,2025-11-20,\"'=HYPERLINK(\"\"x\"\")\","
            "\"北京戊己有限公司, 分公司\",1000.00,60.00,1060.00,重复\r\n"
            "合计,,,,,,,,1000.00,60.00,1060.00,\r\n";
    QCOMPARE(invoiceListCsv(invoices), expected);

    // Through the window's button and the real save dialog.
    MainWindow window;
    window.addFiles({write(dir, QStringLiteral("a.pdf"), pdfWithText(vatInvoice(QStringLiteral("33333333"), QStringLiteral("¥1,060.00"))))});
    // The workbook is offered first; a name typed with .csv still saves the CSV.
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    DialogDriver dialogs;
    // Queued before the click, because the save dialog opens inside click() and holds it up until
    // it is answered.
    dialogs.saveAs(path);
    window.findChild<QPushButton *>(QStringLiteral("exportListButton"))->click();
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("保存发票清单"));
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("Excel工作簿 (*.xlsx);;CSV文件 (*.csv)"));
    QCOMPARE(dialogs.seen().at(0).selectedFilter, QStringLiteral("Excel工作簿 (*.xlsx)"));
    QVERIFY(dialogs.seen().at(0).fileName.endsWith(QStringLiteral("_new_file.xlsx")));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file must hold exactly what the function gives, so no line ends were translated and no
    // bytes added on the way to the disk.
    QCOMPARE(saved.readAll(), invoiceListCsv(window.invoices()));

    const QString workbookPath = dir.filePath(QStringLiteral("list.xlsx"));
    dialogs.saveAs(workbookPath);
    window.findChild<QPushButton *>(QStringLiteral("exportListButton"))->click();
    QFile workbook(workbookPath);
    QVERIFY(workbook.open(QIODevice::ReadOnly));
    // A single invoice takes row 2, below the header, so the range of the sum starts and ends
    // there.
    QVERIFY(zipEntry(workbook.readAll(), QStringLiteral("xl/worksheets/sheet1.xml")).contains("<f>SUMIFS(I2:I2,"));
}

void InvoiceFactsTest::savesTheListAsAWorkbook()
{
    InvoiceList invoices;
    InvoiceFacts facts;
    facts.code = QStringLiteral("044001900111");
    facts.number = QStringLiteral("00000042");
    facts.issueDate = QStringLiteral("2025-11-20");
    facts.seller = QStringLiteral("=HYPERLINK(\"x\")");
    facts.buyer = QStringLiteral("北京戊己信息技术服务有限公司第一分公司");
    facts.amount = 100000;
    facts.tax = 6000;
    facts.total = 106000;
    facts.details = QStringLiteral("旅客 张三；票价 ¥1,200.00");
    const InvoiceImage image = InvoiceImage::fromImage(Fixtures::solidImage(QSize(40, 20), Qt::red), QSize(20, 10));
    // The entries end up in rows 2 to 5 of the sheet: the invoice, its repeat, a second invoice,
    // and an amount without a total. The cell names below rest on this order.
    invoices.append(InvoiceEntry{QStringLiteral("/票/a.pdf"), image, facts, {}, false, 0});
    invoices.append(InvoiceEntry{QStringLiteral("/票/a2.pdf"), image, facts, {}, true, 0});
    facts.number = QStringLiteral("00000043");
    // A total of 5 fen does not fit the amount beside it, on purpose: it makes the sum of the
    // totals differ from amount plus tax, so a sum taken from the wrong column would show.
    facts.total = 5;
    invoices.append(InvoiceEntry{QStringLiteral("/票/b.pdf"), image, facts, {}, false, 0});
    InvoiceFacts amountOnly;
    amountOnly.amount = 700;
    invoices.append(InvoiceEntry{QStringLiteral("/票/c.png"), image, amountOnly, {}, false, 0});

    const QByteArray workbook = invoiceListWorkbook(invoices);
    QVERIFY(workbook.startsWith("PK"));
    QVERIFY(zipEntry(workbook, QStringLiteral("xl/workbook.xml")).contains("name=\"发票清单\""));
    // A workbook is a zip archive of XML parts. Texts are kept once in the shared strings and
    // referred to by the cells, so they are looked for there and not in the sheet.
    const QByteArray sheet = zipEntry(workbook, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QByteArray strings = zipEntry(workbook, QStringLiteral("xl/sharedStrings.xml"));
    const QByteArray styles = zipEntry(workbook, QStringLiteral("xl/styles.xml"));
    // The header stays in view.
    QVERIFY(sheet.contains("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"));
    // Amounts as numbers in yuan with a ¥ format; the date as a date.
    QVERIFY(sheet.contains("<c r=\"I2\" s=\"3\"><v>1000</v></c>"));
    // Fen become yuan as a decimal number: 5 fen is stored as 0.05 and not as 5.
    QVERIFY(sheet.contains("<c r=\"K4\" s=\"3\"><v>0.05</v></c>"));
    QVERIFY(styles.contains("formatCode=\"&quot;¥&quot;#,##0.00\""));
    // A spreadsheet stores a date as the number of days since 30 December 1899; 20 November 2025
    // is day 45981.
    const int serial = int(QDate(1899, 12, 30).daysTo(QDate(2025, 11, 20)));
    QVERIFY(sheet.contains(QStringLiteral("<c r=\"F2\" s=\"2\"><v>%1</v></c>").arg(serial).toUtf8()));
    // Codes and numbers as text, zeros and all; a formula-like seller as text.
    QVERIFY(strings.contains("<t>044001900111</t>") && strings.contains("<t>00000042</t>"));
    QVERIFY(strings.contains("<t>=HYPERLINK(\"x\")</t>"));
    // The name appears among the strings and nowhere in the sheet, so no cell can have it as a
    // formula.
    QVERIFY(!sheet.contains("HYPERLINK"));
    // A bold 合计 row of sums over the rows counted, their values stored: the repeat and
    // the amount without a total are left out, as in the CSV.
    QVERIFY(strings.contains("<t>重复</t>"));
    QVERIFY(strings.contains("<t>旅客 张三；票价 ¥1,200.00</t>"));
    // Two conditions choose the rows: the total in column K is not empty, and the remark in column
    // L is not 重复. Rows 2 and 4 remain, giving 1000 + 1000 = 2000. The <> is escaped because the
    // formula sits in XML, and the stored value serves programs that do not calculate.
    QVERIFY(sheet.contains("<f>SUMIFS(I2:I5,K2:K5,\"&lt;&gt;\",L2:L5,\"&lt;&gt;重复\")</f><v>2000</v>"));
    // The same two rows by their totals: 1060.00 + 0.05 = 1060.05.
    QVERIFY(sheet.contains("<f>SUMIFS(K2:K5,K2:K5,\"&lt;&gt;\",L2:L5,\"&lt;&gt;重复\")</f><v>1060.05</v>"));
    // The amount left out of the sum is still listed in its own row, 700 fen as 7 yuan.
    QVERIFY(sheet.contains("<c r=\"I5\" s=\"3\"><v>7</v></c>"));
    // The buyer's column as wide as its long name.
    QVERIFY(sheet.contains("<col min=\"8\" max=\"8\" width=\"40.7109375\""));
}

void InvoiceFactsTest::findsWhereEachFactWasRead_data()
{
    QTest::addColumn<QList<PageText>>("texts");
    QTest::addColumn<FactField>("field");
    QTest::addColumn<QRect>("place"); // at 2 pixels a unit; empty for none

    // Covers x 10 to 40, so a value that starts at 40 follows it without a gap.
    const QRectF label(10, 10, 30, 5);
    // Each coordinate is doubled: the value's box at 40, 10, sized 50 by 5, becomes 80, 20, sized
    // 100 by 10. The label beside it must not widen the place.
    QTest::newRow("a run of its own, its label left out")
            << QList<PageText>{{QStringLiteral("发票号码："), label}, {QStringLiteral("25442000000123456789"), QRectF(40, 10, 50, 5)}}
            << FactField::Number << QRect(80, 20, 100, 10);
    // A run cannot be cut, as nothing says where its characters lie, so the place is the box of
    // the whole run.
    QTest::newRow("label and value in one run")
            << QList<PageText>{{QStringLiteral("开票日期：2025年03月08日"), QRectF(100, 10, 60, 5)}} << FactField::IssueDate
            << QRect(200, 20, 120, 10);
    // The pieces run from x 10 to 37 + 3 = 40, so the place is 30 units or 60 pixels wide, gaps
    // included.
    QTest::newRow("spaced out a character a run, on one line")
            << QList<PageText>{{QStringLiteral("2"), QRectF(10, 50, 3, 5)}, {QStringLiteral("1"), QRectF(15, 50, 3, 5)},
                               {QStringLiteral("2"), QRectF(20, 50, 3, 5)}, {QStringLiteral("9."), QRectF(25, 50, 5, 5)},
                               {QStringLiteral("3"), QRectF(32, 50, 3, 5)}, {QStringLiteral("4"), QRectF(37, 50, 3, 5)}}
            << FactField::Total << QRect(20, 100, 60, 10);
    // Joined, the two would spell 2129.34, but they lie 20 units apart in height and were never
    // one figure.
    QTest::newRow("the same digits on two lines are no value")
            << QList<PageText>{{QStringLiteral("2129."), QRectF(10, 50, 20, 5)}, {QStringLiteral("34"), QRectF(10, 70, 8, 5)}}
            << FactField::Total << QRect();
    // 2129.34 occurs within 12129.34, so a plain search would stop at the first line. The comma in
    // the second figure must not keep it from matching.
    QTest::newRow("a figure inside a longer one is not it")
            << QList<PageText>{{QStringLiteral("¥12129.34"), QRectF(10, 50, 30, 5)}, {QStringLiteral("¥2,129.34"), QRectF(10, 80, 30, 5)}}
            << FactField::Total << QRect(20, 160, 60, 10);
    // The two runs meet at x 60 and together cover 40 to 90, and the label before them is left out
    // again.
    QTest::newRow("a name split into runs")
            << QList<PageText>{{QStringLiteral("名称："), label}, {QStringLiteral("广州丙丁"), QRectF(40, 10, 20, 5)},
                               {QStringLiteral("服务有限公司"), QRectF(60, 10, 30, 5)}}
            << FactField::Seller << QRect(80, 20, 100, 10);
    QTest::newRow("not on the page")
            << QList<PageText>{{QStringLiteral("购买方"), label}} << FactField::Seller << QRect();
    // The page is 1000 x 600 pixels.
    QTest::newRow("running off the page: cut to it")
            << QList<PageText>{{QStringLiteral("2025年03月08日"), QRectF(480, 10, 60, 5)}} << FactField::IssueDate
            << QRect(960, 20, 40, 10);
    // Nothing of the box is left after cutting, so the answer is the same empty rectangle as for a
    // value that was not found.
    QTest::newRow("wholly off the page")
            << QList<PageText>{{QStringLiteral("2025年03月08日"), QRectF(-1e9, -1e9, 60, 5)}} << FactField::IssueDate << QRect();
}

void InvoiceFactsTest::findsWhereEachFactWasRead()
{
    QFETCH(QList<PageText>, texts);
    QFETCH(FactField, field);
    QFETCH(QRect, place);

    // The values are given in advance, and the search has just to find where each of them stands.
    // Most rows hold one of them, and the others then have no place.
    InvoiceFacts facts;
    facts.number = QStringLiteral("25442000000123456789");
    facts.issueDate = QStringLiteral("2025-03-08");
    facts.seller = QStringLiteral("广州丙丁服务有限公司");
    facts.total = 212934;
    // The scale of 2 and the page size of 1000 by 600 pixels are what the expected rectangles are
    // worked out with.
    QCOMPARE(placesOfFacts(facts, texts, 2, QSize(1000, 600)).value(field), place);
}

// Places go where their facts go: through the worker's answers and the kept list, and
// into the facts that fill what others lack; they never make two invoices differ.
void InvoiceFactsTest::keepsPlacesThroughStreamsAndMerges()
{
    InvoiceFacts read;
    read.number = QStringLiteral("12345678");
    read.places.insert(FactField::Number, QRect(10, 20, 30, 40));
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << read;
    InvoiceFacts back;
    QDataStream in(bytes);
    in >> back;
    // The places are compared by themselves, because comparing the facts as a whole does not look
    // at them.
    QCOMPARE(back.places, read.places);

    InvoiceFacts fromCode;
    fromCode.number = QStringLiteral("87654321");
    fromCode.total = 100;
    fromCode.places = {{FactField::Number, QRect(0, 0, 5, 5)}, {FactField::Total, QRect(0, 0, 5, 5)}};
    // The number is already known and keeps both its value and its place. The total was unknown
    // and is taken over together with the place it was read from; a value beside another's place
    // would point the user to the wrong spot.
    back.fillFrom(fromCode);
    QCOMPARE(back.places.value(FactField::Number), QRect(10, 20, 30, 40)); // its own value, its own place
    QCOMPARE(back.places.value(FactField::Total), QRect(0, 0, 5, 5));

    InvoiceFacts unplaced = back;
    unplaced.places.clear();
    // Two readings of one invoice may find its facts at slightly different places and must still
    // count as equal.
    QVERIFY(unplaced == back);

    // A place off any page is corrupt data.
    QByteArray hostile;
    QDataStream hostileOut(&hostile, QIODevice::WriteOnly);
    InvoiceFacts offPage;
    // A negative left edge cannot come from a page. The reader has to report it as corrupt data
    // instead of passing it on to whatever draws the place.
    offPage.places.insert(FactField::Total, QRect(-5, 0, 10, 10));
    hostileOut << offPage;
    QDataStream hostileIn(hostile);
    InvoiceFacts refused;
    hostileIn >> refused;
    QCOMPARE(hostileIn.status(), QDataStream::ReadCorruptData);
}

// The invoices are made with 1,060.00 as their total, of which 1,000.00 is the amount, and with 8
// March 2025 as their date. A row without problems has a code that agrees with these.
void InvoiceFactsTest::witnessesTheTextWithTheQrCode_data()
{
    QTest::addColumn<QString>("qrText");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QString>("printedNumber");

    QTest::newRow("the code agrees") << "01,10,044031900111,20261107,1000.00,20250308,12345678901234567890,A1B2,"
                                     << QStringList() << QStringLiteral("20261107");
    // Each difference is reported on its own and in a fixed order, the number before the amount.
    QTest::newRow("another number and amount")
            << "01,10,044031900111,20261108,1010.00,20250308,12345678901234567890,A1B2,"
            << QStringList{"发票号码与二维码不符，二维码为 20261108", "金额与二维码不符，二维码为 ¥1,010.00"} << QStringLiteral("20261107");
    QTest::newRow("another day") << "01,10,044031900111,20261107,1000.00,20250309,12345678901234567890,A1B2,"
                                 << QStringList{"开票日期与二维码不符，二维码为 2025-03-09"} << QStringLiteral("20261107");
    QTest::newRow("a 专票's code") << "01,01,044031900111,20261107,1000.00,20250308,12345678901234567890,A1B2,"
                                    << QStringList() << QStringLiteral("20261107");
    // Issued by the tax office (代开): the code's amount is the invoice's 价税合计.
    QTest::newRow("a code whose amount is the total") << "01,01,044031900111,20261107,1060.00,20250308,,A1B2,"
                                                        << QStringList() << QStringLiteral("20261107");
    QTest::newRow("an amount that is neither 金额 nor the total")
            << "01,01,044031900111,20261107,1050.00,20250308,,A1B2," << QStringList{"金额与二维码不符，二维码为 ¥1,050.00"} << QStringLiteral("20261107");
    // Fully digital invoices (数电) have no code, and a number of 20 digits.
    const QString digital = QStringLiteral("25442000000123456789");
    // The third field is empty, since such an invoice has no code. The empty field must not be
    // reported as differing from the text.
    QTest::newRow("a 数电 普票's code") << "01,32,,25442000000123456789,1000.00,20250308,,C5D6," << QStringList() << digital;
    QTest::newRow("a 数电 专票's code") << "01,31,,25442000000123456789,1000.00,20250308,,C5D6," << QStringList() << digital;
    QTest::newRow("a 数电 code of another number")
            << "01,32,,25442000000123456780,1000.00,20250308,,C5D6,"
            << QStringList{"发票号码与二维码不符，二维码为 25442000000123456780"} << digital;
}

// A text invoice whose QR code says otherwise is marked where it is added, with what the
// code says; the code's figures never stand over the text's.
void InvoiceFactsTest::witnessesTheTextWithTheQrCode()
{
    QFETCH(QString, qrText);
    QFETCH(QStringList, problems);
    QFETCH(QString, printedNumber);

    // The length of the number decides the layout: twenty digits for the fully digital invoice,
    // otherwise the older one with a separate code. The QR code is added at the given spot.
    const QString path = write(dir, QStringLiteral("witnessed.pdf"),
                               Fixtures::pdfWithText(printedNumber.size() == 20 ? Fixtures::digitalInvoice(printedNumber, QStringLiteral("¥1,060.00"))
                                                                                : Fixtures::vatInvoice(printedNumber, QStringLiteral("¥1,060.00")),
                                                     qrCode(qrText), {5, 5}));
    MainWindow window;
    window.addFiles({path});
    QCOMPARE(window.invoices().count(), 1);
    const InvoiceEntry &entry = window.invoices().at(0);
    QCOMPARE(entry.facts.number, printedNumber);
    // The code's facts are kept beside the entry's own and not mixed into them. Checking that they
    // are there shows that the code was read, so an empty list of problems means agreement and not
    // a code that was overlooked.
    QVERIFY(!entry.qrFacts.number.isEmpty());
    QStringList found;
    // The day is passed in, so that a check against today does not depend on when the test is run.
    for (const FactProblem &problem : factProblems(entry.facts, entry.qrFacts, {}, QDate(2026, 12, 15)))
        found.append(problem.why);
    QCOMPARE(found, problems);
    // The row's tool tip says what to check.
    const QString tip = window.invoices().data(window.invoices().index(0), Qt::ToolTipRole).toString();
    for (const QString &problem : std::as_const(problems))
        QVERIFY2(tip.contains(QStringLiteral("待核对：") + problem), qPrintable(tip));
    // The other direction of the loop above: without a problem, the tip must not ask for a check.
    QCOMPARE(tip.contains(QStringLiteral("待核对")), !problems.isEmpty());
    // And the row is marked.
    QCOMPARE(window.invoices().data(window.invoices().index(0), InvoiceList::QrDisagreesRole).toBool(), !problems.isEmpty());
}

// Unified social credit codes whose last character is their check character.
namespace {
const QString buyerCode = QStringLiteral("91110108MA01ABCDEN");
const QString sellerCode = QStringLiteral("91350100M000100Y43");
} // namespace

void InvoiceFactsTest::readsTheBuyersTaxId_data()
{
    QTest::addColumn<QList<PageText>>("page");
    QTest::addColumn<QString>("taxId");

    QTest::newRow("side by side, the buyer's left")
            << runs({{15, 35, QStringLiteral("名称：北京戊己有限公司")}, {125, 35, QStringLiteral("名称：上海庚辛贸易有限公司")},
                     {15, 40, QStringLiteral("统一社会信用代码/纳税人识别号：") + buyerCode},
                     {125, 40, QStringLiteral("统一社会信用代码/纳税人识别号：") + sellerCode}})
            << buyerCode;
    // The seller's ID is valid and is the only one on the page, so nothing but its position under
    // the seller's column keeps it from being taken for the buyer's.
    QTest::newRow("a person's invoice: the buyer's label empty, the seller's never taken")
            << runs({{15, 35, QStringLiteral("名称：张三")}, {125, 35, QStringLiteral("名称：上海庚辛贸易有限公司")},
                     {15, 40, QStringLiteral("统一社会信用代码/纳税人识别号：")},
                     {125, 40, QStringLiteral("统一社会信用代码/纳税人识别号：") + sellerCode}})
            << QString();
    // Here the parties are one above the other at the same x, so columns are no help; the buyer's
    // ID is the upper one. The labels also have spaces between their characters.
    QTest::newRow("older layout, the seller's at the foot")
            << runs({{15, 35, QStringLiteral("购买方 名 称：深圳市甲乙科技有限公司")},
                     {15, 40, QStringLiteral("纳 税 人 识 别 号：") + buyerCode},
                     {15, 95, QStringLiteral("销售方 名 称：广州丙丁服务有限公司")},
                     {15, 100, QStringLiteral("纳 税 人 识 别 号：") + sellerCode}})
            << buyerCode;
    QString misread = buyerCode;
    // Changes the 1 in sixth place to a 9 and leaves the check character as it was, so the two no
    // longer go together.
    misread[5] = QLatin1Char('9');
    // The buyer's ID is refused, and the valid one at the foot must not move up into its place.
    QTest::newRow("a check character that does not fit: nothing taken")
            << runs({{15, 40, QStringLiteral("纳税人识别号：") + misread}, {15, 100, QStringLiteral("纳税人识别号：") + sellerCode}})
            << QString();
}

void InvoiceFactsTest::readsTheBuyersTaxId()
{
    QFETCH(QList<PageText>, page);
    QFETCH(QString, taxId);

    QCOMPARE(factsFromPageText(page).buyerTaxId, taxId);
}

// An empty mismatch means that there is nothing to complain of, either because the invoice agrees
// or because there is too little to compare.
void InvoiceFactsTest::comparesTheBuyer_data()
{
    QTest::addColumn<QString>("name");  // on the invoice
    QTest::addColumn<QString>("taxId"); // on the invoice
    QTest::addColumn<QString>("ownName");
    QTest::addColumn<QString>("ownTaxId");
    QTest::addColumn<QString>("mismatch");

    const QString company = QStringLiteral("北京戊己(中国)有限公司");
    QTest::newRow("the same") << company << buyerCode << company << buyerCode << QString();
    // None of these differences makes another buyer: spaces, the width of the brackets and the
    // case of the letters are evened out before the comparison.
    QTest::newRow("spaces, full-width brackets and letters")
            << QStringLiteral("北京戊己 （中国） 有限公司") << buyerCode.toLower() << company << buyerCode << QString();
    QTest::newRow("another company") << QStringLiteral("北京戊己科技有限公司") << QString() << company << QString()
                                     << QStringLiteral("购买方为北京戊己科技有限公司，不是北京戊己(中国)有限公司");
    // The names agree and the IDs do not. Companies can share a name, so the ID alone is enough
    // for a mismatch.
    QTest::newRow("another tax ID") << company << sellerCode << company << buyerCode
                                    << QStringLiteral("购买方纳税人识别号为 %1，不是 %2").arg(sellerCode, buyerCode);
    QTest::newRow("made out to 个人") << QStringLiteral("个人") << QString() << company << buyerCode
                                     << QStringLiteral("抬头为个人，不是北京戊己(中国)有限公司");
    // With no name set there is none to put in the message, so it says more generally that the
    // buyer is not an organisation.
    QTest::newRow("个人, only a tax ID set") << QStringLiteral("个人") << QString() << QString() << buyerCode
                                          << QStringLiteral("抬头为个人，不是单位");
    // Something unread is not something different. A bad scan must not lead to the claim that an
    // invoice belongs to another buyer.
    QTest::newRow("buyer unread: never a mismatch") << QString() << QString() << company << buyerCode << QString();
    QTest::newRow("no tax ID read: the name decides") << company << QString() << company << buyerCode << QString();
    QTest::newRow("no buyer set") << QStringLiteral("个人") << QString() << QString() << QString() << QString();
}

void InvoiceFactsTest::comparesTheBuyer()
{
    QFETCH(QString, name);
    QFETCH(QString, taxId);
    QFETCH(QString, ownName);
    QFETCH(QString, ownTaxId);
    QFETCH(QString, mismatch);

    InvoiceFacts facts;
    facts.buyer = name;
    facts.buyerTaxId = taxId;
    QCOMPARE(buyerMismatch(facts, {ownName, ownTaxId}), mismatch);
    // 下一张待核对 stops at it, in the buyer's cell.
    const QStringList problems = problemsOf(factProblems(facts, {}, {ownName, ownTaxId}), FactField::Buyer);
    // When the buyer agrees, mismatch is empty, and the list must not contain an empty text
    // either: a check that added its result without testing it would fail here.
    QCOMPARE(problems.contains(mismatch), !mismatch.isEmpty());
}

// The buyer set once in its dialog marks an invoice made out to another, in the list, the
// CSV and the summary, and is kept for the next start; a tax ID that is none is refused.
void InvoiceFactsTest::marksInvoicesMadeOutToAnotherBuyer()
{
    // The setting outlives the program, so a buyer left by an earlier run would mark the row
    // before the test has set one.
    QSettings().remove(QStringLiteral("buyer"));
    const QString other = write(dir, QStringLiteral("another-buyer.pdf"),
                                pdfWithText(vatInvoice(QStringLiteral("20261201"), QStringLiteral("¥1,060.00"))));
    MainWindow window;
    window.addFiles({other});
    QCOMPARE(window.invoices().count(), 1);
    QCOMPARE(window.invoices().at(0).facts.buyerTaxId, Fixtures::vatInvoiceBuyerTaxId);
    const QModelIndex row = window.invoices().index(0);
    // As long as no own buyer is set there is nothing to compare with, and the row stays unmarked.
    QVERIFY(window.invoices().data(row, InvoiceList::BuyerMismatchRole).toString().isEmpty());

    DialogDriver driver;
    bool refusedWrongId = false;
    // The function is called while the dialog is open, that is, during the click below, and works
    // on the real fields.
    driver.answer([&refusedWrongId](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("buyerNameField"))->setText(QStringLiteral("北京戊己有限公司"));
        auto *taxId = dialog->findChild<QLineEdit *>(QStringLiteral("buyerTaxIdField"));
        // Ends in 0 where the check character is N, so the ID has the right length and form and is
        // still wrong.
        taxId->setText(QStringLiteral("91110108MA01ABCDE0"));
        static_cast<QDialog *>(dialog)->accept();
        // Taken down here rather than checked, because the dialog has to be closed with a good ID
        // in any case; the flag is looked at once the click has returned.
        refusedWrongId = dialog->isVisible() && dialog->findChild<QLabel *>(QStringLiteral("buyerProblem"))->isVisible();
        // Typed in small letters, to be kept in capitals; the comparison at the end of the test
        // expects the code in its normal form.
        taxId->setText(buyerCode.toLower());
        static_cast<QDialog *>(dialog)->accept();
    });
    window.findChild<QPushButton *>(QStringLiteral("buyerLink"))->click();
    QVERIFY(driver.allAnswered());
    QVERIFY(refusedWrongId);

    // The row was added before the buyer was set, so this shows that a change of buyer judges the
    // rows already in the list again.
    const QString why = window.invoices().data(row, InvoiceList::BuyerMismatchRole).toString();
    QCOMPARE(why, QStringLiteral("购买方为深圳市甲乙科技有限公司，不是北京戊己有限公司"));
    QVERIFY(window.invoices().data(row, Qt::ToolTipRole).toString().contains(QStringLiteral("待核对：") + why));
    // The same words have to appear in the tool tip and in the file, so that whoever receives the
    // list can match the two.
    const QString csv = QString::fromUtf8(invoiceListCsv(window.invoices()));
    QVERIFY2(csv.contains(QStringLiteral("抬头不符：") + why), qPrintable(csv));
    QVERIFY(SummarySheet::of(window.invoices()).closingLines().contains(QStringLiteral("其中 1 张抬头不符，已在表中标出")));

    // A second window is given nothing by the first, so whatever buyer it knows has come from the
    // stored settings.
    MainWindow later;
    QCOMPARE(later.invoices().ownBuyer().name, QStringLiteral("北京戊己有限公司"));
    QCOMPARE(later.invoices().ownBuyer().taxId, buyerCode);
    // Leaves no buyer behind for whatever runs next with the same settings.
    QSettings().remove(QStringLiteral("buyer"));
}

// Supplies main() with an application object for widgets, which the windows and dialogs above
// need. The moc file is included after it because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(InvoiceFactsTest)
#include "tst_invoicefacts.moc"
