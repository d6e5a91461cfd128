#include "invoicefacts/factfields.h"
#include "ocr/pageocr.h"
#include "ocr/paperpage.h"
#include "ocr/seals.h"
#include "ocr/textlinereader.h"
#include "rendering/invoicepicture.h"
#include "rendering/invoicerenderer.h"
#include "tests/support/fixtures.h"
#include "tests/support/invoicephotos.h"
#include "workerpool/renderpool.h"

#include <QPainter>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage sheetOnTable(const QPolygonF &corners, const QSize &size = QSize(2000, 1500))
{
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(QColor(70, 64, 60));
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(235, 233, 226));
    painter.drawPolygon(corners);
    painter.setPen(QPen(Qt::black, 6));
    painter.drawLine(corners.boundingRect().center() - QPointF(200, 0), corners.boundingRect().center() + QPointF(200, 0));
    return photo;
}

// A line of print as a page shows it: dark text in a CJK face on paper, high as an
// invoice's print at 200 dpi.
QImage drawnLine(const QString &text, int pixelHeight = 30)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixelHeight);
    const QSize size = QFontMetrics(font).size(Qt::TextSingleLine, text) + QSize(pixelHeight, pixelHeight);
    QImage line(size, QImage::Format_RGB32);
    line.fill(QColor(246, 244, 238));
    QPainter painter(&line);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 40));
    painter.drawText(line.rect(), Qt::AlignCenter, text);
    return line;
}

bool isNear(const QPolygonF &found, const QPolygonF &expected, double tolerance)
{
    for (int corner = 0; corner < 4; ++corner) {
        if (QLineF(found.at(corner), expected.at(corner)).length() > tolerance)
            return false;
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(QPolygonF)
Q_DECLARE_METATYPE(Fixtures::InvoicePhoto)

// What OCR is given of a photo: the sheet, not the table, and no seal over the figures.
class PhotoReadingTest : public QObject
{
    Q_OBJECT

private slots:
    // As a worker reads: the same lines as the window's workers would give.
    void initTestCase() { setTextLineThreads(1); }
    void findsTheSheetInAPhoto_data();
    void findsTheSheetInAPhoto();
    void flattensTheSheet();
    void liftsSealsAndNothingElse();
    void readsDrawnLinesWithTheModels_data();
    void readsDrawnLinesWithTheModels();
    void findsEachLineOnAPage();
    void readsWhatLooksPrinted_data();
    void readsWhatLooksPrinted();
    void readsNoFigureWrongOnPicturesPeopleHandIn_data();
    void readsNoFigureWrongOnPicturesPeopleHandIn();
    void readsAPhotoInAWorkerWithTheThreadsOfManyCores();
};

void PhotoReadingTest::findsTheSheetInAPhoto_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QPolygonF>("corners"); // empty for none

    const QPolygonF upright({{300, 200}, {1700, 200}, {1700, 1300}, {300, 1300}});
    QTest::newRow("upright on a table") << sheetOnTable(upright) << upright;
    const QPolygonF leaning({{350, 150}, {1750, 260}, {1650, 1350}, {220, 1250}});
    QTest::newRow("in perspective") << sheetOnTable(leaning) << leaning;
    QTest::newRow("a scan: all paper") << Fixtures::solidImage(QSize(2000, 1400), QColor(250, 250, 250)) << QPolygonF();
    QTest::newRow("a scan with a dark border")
            << sheetOnTable({{10, 10}, {1990, 10}, {1990, 1490}, {10, 1490}}) << QPolygonF();
    QTest::newRow("no sheet: a dark room") << Fixtures::solidImage(QSize(2000, 1500), QColor(40, 40, 50)) << QPolygonF();
    QTest::newRow("a small picture") << sheetOnTable(upright).scaledToWidth(600) << QPolygonF();
}

void PhotoReadingTest::findsTheSheetInAPhoto()
{
    QFETCH(QImage, picture);
    QFETCH(QPolygonF, corners);

    const std::optional<QPolygonF> found = paperCorners(picture);
    QCOMPARE(found.has_value(), !corners.isEmpty());
    if (found)
        QVERIFY2(isNear(*found, corners, 0.015 * picture.width()), qPrintable(QStringLiteral("%1,%2 %3,%4")
                                                                              .arg(found->at(0).x()).arg(found->at(0).y())
                                                                              .arg(found->at(2).x()).arg(found->at(2).y())));
}

void PhotoReadingTest::flattensTheSheet()
{
    // A sheet twice as wide as high, leaning: flattened, it is that shape again, its ink level.
    const QPolygonF leaning({{350, 150}, {1750, 260}, {1700, 960}, {300, 850}});
    const QImage photo = sheetOnTable(leaning);
    const QImage flat = flattenedPaper(photo, *paperCorners(photo));
    QVERIFY(qAbs(double(flat.width()) / flat.height() - 2.0) < 0.15);
    // The paper reaches every edge: no table is left in it.
    for (const QPoint &point : {QPoint(5, flat.height() / 2), QPoint(flat.width() - 6, flat.height() / 2),
                                QPoint(flat.width() / 2, 5), QPoint(flat.width() / 2, flat.height() - 6)})
        QVERIFY2(qGray(flat.pixel(point)) > 200, qPrintable(QStringLiteral("%1,%2").arg(point.x()).arg(point.y())));
}

void PhotoReadingTest::liftsSealsAndNothingElse()
{
    QImage page(2400, 1400, QImage::Format_RGB32);
    page.fill(Qt::white);
    const QColor seal(215, 40, 45), form(200, 70, 60);
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRect(100, 100, 2200, 8), form); // a form's ruled line, red too
        painter.fillRect(QRect(1000, 620, 300, 40), Qt::black); // figures under the seal
        painter.fillRect(QRect(100, 300, 40, 40), form);        // a label's stroke
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.setPen(QPen(seal, 10));
        painter.drawEllipse(QPointF(1150, 640), 240, 160);
        painter.fillRect(QRect(1050, 560, 200, 30), seal); // the seal's text
    }
    liftSeals(page);

    QCOMPARE(page.pixelColor(1150, 575), QColor(Qt::white)); // the seal's text is paper
    QCOMPARE(page.pixelColor(1150 + 240, 640), QColor(Qt::white)); // its ring too
    QCOMPARE(page.pixelColor(1100, 640), QColor(Qt::black)); // the figures stay
    QCOMPARE(page.pixelColor(1200, 104), form);              // the form stays
    QCOMPARE(page.pixelColor(120, 320), form);
}

void PhotoReadingTest::readsDrawnLinesWithTheModels_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("digits") << QStringLiteral("1234567.89");
    QTest::newRow("a company's name") << QStringLiteral("上海浪潮云计算服务有限公司");
    QTest::newRow("a date") << QStringLiteral("2025年03月08日");
    QTest::newRow("a label and its amount") << QStringLiteral("价税合计（小写）¥1060.00");
}

// The rewritten recogniser reads what the original reads: a wrong rewrite of its layers
// reads nothing, or the wrong characters.
void PhotoReadingTest::readsDrawnLinesWithTheModels()
{
    QFETCH(QString, text);
    const std::unique_ptr<TextLineReader> reader = TextLineReader::load(TextLineReader::installedModelFolder());
    QVERIFY(reader);

    QString read = reader->readLine(drawnLine(text));
    read.remove(QLatin1Char(' ')).replace(QStringLiteral("(小写)"), QStringLiteral("（小写）")).replace(QChar(0xffe5), QChar(0xa5));
    QCOMPARE(read, text);
}

// The detector finds each line where it stands, and the lines come back in reading order.
void PhotoReadingTest::findsEachLineOnAPage()
{
    QImage page(1800, 900, QImage::Format_RGB32);
    page.fill(QColor(246, 244, 238));
    const QList<std::pair<QString, QPoint>> printed{{QStringLiteral("发票号码：01234500"), QPoint(1100, 100)},
                                                    {QStringLiteral("名称：深圳市甲乙科技有限公司"), QPoint(150, 400)},
                                                    {QStringLiteral("合计金额：¥88.00"), QPoint(900, 700)}};
    {
        QPainter painter(&page);
        for (const auto &[text, at] : printed)
            painter.drawImage(at, drawnLine(text));
    }
    const std::unique_ptr<TextLineReader> reader = TextLineReader::load(TextLineReader::installedModelFolder());
    QVERIFY(reader);

    const std::optional<QList<PageText>> lines = reader->readLines(page, defaultOcrLineBudget);
    QVERIFY(lines);
    QCOMPARE(lines->size(), printed.size());
    for (qsizetype index = 0; index < printed.size(); ++index) {
        const auto &[text, at] = printed.at(index);
        QCOMPARE(QString(lines->at(index).text).remove(QLatin1Char(' ')).replace(QChar(0xffe5), QChar(0xa5)), text);
        const QRectF drawn(at, drawnLine(text).size());
        QVERIFY2(drawn.contains(lines->at(index).box.center()), qPrintable(text));
    }
    // More lines than it may read, as on a picture of noise: given up on.
    QVERIFY(!reader->readLines(page, 2));
}

namespace {

// What a picture's reading is checked on: the fields that are figures, or of a set form.
const QList<FactField> checkedFigures{FactField::Type,   FactField::Code, FactField::Number, FactField::IssueDate,
                                      FactField::Amount, FactField::Tax,  FactField::Total};

} // namespace

void PhotoReadingTest::readsWhatLooksPrinted_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("printed");

    for (const Fixtures::InvoicePhoto &photo : Fixtures::hardInvoicePhotos())
        QTest::newRow(qPrintable(photo.name)) << QImage::fromData(photo.bytes) << true;
    QImage halves = Fixtures::solidImage(QSize(300, 200), Qt::blue);
    QPainter(&halves).fillRect(0, 0, 300, 100, Qt::red);
    QTest::newRow("red over blue") << halves << false;
    QTest::newRow("one colour") << Fixtures::solidImage(QSize(300, 200), Qt::green) << false;
    QTest::newRow("blank paper") << Fixtures::solidImage(QSize(2000, 1400), QColor(250, 250, 250)) << false;
    QTest::newRow("a dark room") << Fixtures::solidImage(QSize(2000, 1500), QColor(40, 40, 50)) << false;
}

// Photos taken in a hurry (in a shadow, dimly lit, downscaled) are read; a picture that is
// no paper with print on it is not worth seconds of OCR.
void PhotoReadingTest::readsWhatLooksPrinted()
{
    QFETCH(QImage, picture);
    QFETCH(bool, printed);
    QCOMPARE(looksPrinted(picture), printed);
}

void PhotoReadingTest::readsNoFigureWrongOnPicturesPeopleHandIn_data()
{
    QTest::addColumn<Fixtures::InvoicePhoto>("photo");
    QTest::addColumn<bool>("totalRead");
    QTest::addColumn<int>("leastRead"); // of the figures printed, type to total

    // The scan's seal is stamped over its total in capitals and in figures alike.
    const QStringList totalsMayBeLeft{QStringLiteral("paper-ordinary-dotmatrix-photo.jpg"), QStringLiteral("printed-special-scan.png")};
    for (const Fixtures::InvoicePhoto &photo : Fixtures::invoicePhotos()) {
        int printed = 0;
        for (const FactField field : checkedFigures)
            printed += !factText(photo.printed, field).isEmpty();
        // All but one, where the text-line models read them all here; the grey scan's seal
        // covers three.
        const int least = photo.name == QStringLiteral("printed-special-scan.png") ? printed - 3 : printed - 1;
        QTest::newRow(qPrintable(photo.name)) << photo << !totalsMayBeLeft.contains(photo.name) << least;
    }
    // Photos taken in a hurry: fewer read, never one wrong. One fewer than the text-line
    // models read here.
    const QHash<QString, int> hurriedLeast{{QStringLiteral("hard-special-photo-steep.jpg"), 3},
                                           {QStringLiteral("hard-dotmatrix-photo-turned.jpg"), 3},
                                           {QStringLiteral("hard-screenshot-1000.png"), 5},
                                           {QStringLiteral("hard-photo-downscaled-800.jpg"), 3},
                                           {QStringLiteral("hard-roll-photo.jpg"), 4}};
    for (const Fixtures::InvoicePhoto &photo : Fixtures::hardInvoicePhotos())
        QTest::newRow(qPrintable(photo.name)) << photo << false << hurriedLeast.value(photo.name);
}

// OCR may leave a field unread; a figure it gives is the one printed. Names are not
// figures: a character may be misread into another (丙 into 两) with nothing to tell.
void PhotoReadingTest::readsNoFigureWrongOnPicturesPeopleHandIn()
{
    QFETCH(Fixtures::InvoicePhoto, photo);
    QFETCH(bool, totalRead);
    QFETCH(int, leastRead);
    QTemporaryDir dir;

    // As the worker keeps it, and the window's OCR then reads it.
    RenderedInvoice invoice = renderFirstInvoice(Fixtures::write(dir.path(), photo.name, photo.bytes));
    keepAtPrintableSize(invoice);
    invoice.page = keptPageOf(invoice, {}).decoded();
    completeByOcr(invoice);
    invoice.facts.completeFigures();
    // None wrong, of a count read: a reader that reads nothing would have none wrong too.
    int read = 0;
    for (const FactField field : checkedFigures) {
        const QString text = factText(invoice.facts, field);
        QVERIFY2(text.isEmpty() || text == factText(photo.printed, field),
                 qPrintable(QStringLiteral("%1 read as %2").arg(factText(photo.printed, field), text)));
        read += !text.isEmpty();
    }
    QVERIFY2(read >= leastRead, qPrintable(QStringLiteral("%1 read of %2 at least").arg(read).arg(leastRead)));
    if (totalRead)
        QCOMPARE(invoice.facts.total, photo.printed.total);
}

// A worker given Qt's pool and OpenCV's threads as a 16-core machine starts them, under the
// least memory the pool ever gives a worker, reads a 12-megapixel phone photo as any
// other: not refused as too large nor as too slow.
void PhotoReadingTest::readsAPhotoInAWorkerWithTheThreadsOfManyCores()
{
    const Fixtures::InvoicePhoto photo = Fixtures::invoicePhotos().first();
    QTemporaryDir dir;
    const QString path = Fixtures::write(dir.path(), photo.name, photo.bytes);
    QCOMPARE(readInvoicePicture(path).size(), QSize(4032, 3024));
    RenderLimits limits;
    limits.workerCount = 1;
    limits.threadsPerWorker = 16;
    limits.workerMemoryBytes = RenderLimits::minWorkerMemoryBytes;
    RenderPool pool;
    pool.setLimits(limits);
    std::optional<LoadedInvoice> rendered;
    std::optional<OcrReading> reading;
    connect(&pool, &RenderPool::finished, this, [&rendered](quint32, const LoadedInvoice &invoice) { rendered = invoice; });
    connect(&pool, &RenderPool::readingFinished, this, [&reading](quint32, const OcrReading &read) { reading = read; });
    pool.submit(path, QSize(600, 600));
    QTRY_VERIFY_WITH_TIMEOUT(rendered.has_value(), 120000);
    QCOMPARE(int(rendered->failure), int(LoadFailure::None));
    QVERIFY(rendered->needsReading);
    pool.submitReading(rendered->image);
    QTRY_VERIFY_WITH_TIMEOUT(reading.has_value(), 240000);

    QCOMPARE(int(reading->failure), int(OcrFailure::None));
    QVERIFY(reading->read);
    InvoiceFacts facts = reading->read->facts;
    facts.completeFigures();
    QCOMPARE(facts.total, photo.printed.total);
}

QTEST_MAIN(PhotoReadingTest)
#include "tst_photoreading.moc"
