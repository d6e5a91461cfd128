/*
 * Checks that a PDF on disk becomes either a usable page image or a plain refusal. A test writes
 * generated bytes into a shared temporary directory, opens the file by its path, tests the
 * returned pointer, and then renders or reads attachments. Slots ending in _data supply the rows
 * that the slot of the same name fetches. The resolution arithmetic is tested without any
 * document, through two free functions.
 */
#include "keptpage/invoiceimage.h"
#include "rendering/invoicepdf.h"
#include "rendering/invoicerenderer.h"
#include "tests/support/fixtures.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

class InvoicePdfTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void findsDataAttachedInAnUpdate();
    void rendersFirstValidPage_data();
    void rendersFirstValidPage();
    void rendersTooLargePageWithinBudget();
    void refusesUnloadableFiles_data();
    void refusesUnloadableFiles();
    void documentWithoutPagesGivesNoImage();
    void keepsRoundedPixelsWithinBudget_data();
    void keepsRoundedPixelsWithinBudget();
    void showsChineseTextOfNonEmbeddedFonts();
    void keepsLibraryMessagesOffTheConsole();

private:
    // Data rows write under the same name again, so the tests count on the latest bytes replacing
    // the earlier ones.
    QString fixture(const QString &name, const QByteArray &bytes) { return Fixtures::write(dir.path(), name, bytes); }

    QTemporaryDir dir;
};

void InvoicePdfTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

void InvoicePdfTest::rendersFirstValidPage_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QSize>("expectedSize");

    // Sizes are the page's points at 200 dpi.
    QTest::newRow("invoice of 240 x 140 mm") << Fixtures::invoice() << QSize(1890, 1102);
    // For example, 297 mm is 297 / 25.4 * 200 = 2338.6 pixels, rounded to 2339, and 210 mm gives
    // 1653.5, so 1654.
    QTest::newRow("A4 landscape invoice") << Fixtures::landscapeInvoice() << QSize(2339, 1654);
    QTest::newRow("broken first page: the page that renders") << Fixtures::brokenFirstPage() << QSize(556, 278);
    QTest::newRow("sliver first page: the page after it") << Fixtures::sliverThenPage() << QSize(556, 278);
}

void InvoicePdfTest::rendersFirstValidPage()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QSize, expectedSize);

    const auto invoice = InvoicePdf::open(fixture(QStringLiteral("page.pdf"), pdf));
    QVERIFY(invoice);
    const QImage image = invoice->renderFirstValidPage();
    QCOMPARE(image.format(), QImage::Format_RGB888);
    // A pixel either way is allowed for the rounding of fractional page sizes.
    QVERIFY2(qAbs(image.width() - expectedSize.width()) <= 1 && qAbs(image.height() - expectedSize.height()) <= 1,
             qPrintable(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height())));
    // Kept as it was rendered, whatever the renderer's lines are padded to.
    QCOMPARE(InvoiceImage::fromImage(image, QSize(600, 600)).decoded(), image.convertToFormat(QImage::Format_RGB32));
}

void InvoicePdfTest::rendersTooLargePageWithinBudget()
{
    // At 200 dpi this page would be 40000 x 40000 pixels, which the renderer cannot
    // allocate: it would hand back a single pixel.
    const auto invoice = InvoicePdf::open(fixture(QStringLiteral("huge.pdf"), Fixtures::hugePage()));
    QVERIFY(invoice);
    const QImage image = invoice->renderFirstValidPage();
    // The lower bound catches a resolution cut far more than the budget needs, as well as the
    // single pixel of a failed allocation.
    QVERIFY(image.width() > 5000);
    QCOMPARE(image.width(), image.height());
    QVERIFY(double(image.width()) * image.height() <= maxInvoicePixels * 1.001);
    // A coloured centre shows that the page was painted, not just that a bitmap of a fitting size
    // came back.
    QCOMPARE(QColor(image.pixel(image.width() / 2, image.height() / 2)), QColor(0, 128, 0));
}

void InvoicePdfTest::refusesUnloadableFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("text file named .pdf") << Fixtures::textFile();
    QTest::newRow("truncated file") << Fixtures::truncated();
    QTest::newRow("password-protected file") << Fixtures::passwordProtected();
    QTest::newRow("empty file") << QByteArray();
}

void InvoicePdfTest::refusesUnloadableFiles()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!InvoicePdf::open(fixture(QStringLiteral("bad.pdf"), bytes)));
    QVERIFY(!InvoicePdf::open(dir.filePath(QStringLiteral("does-not-exist.pdf"))));
}

void InvoicePdfTest::keepsRoundedPixelsWithinBudget_data()
{
    QTest::addColumn<QSizeF>("points");

    QTest::newRow("A4 at full resolution") << QSizeF(595.3, 841.9);
    QTest::newRow("200 inches square") << QSizeF(14400, 14400);
    // At 200 dpi this is 1.1 by 83 million pixels. With a side that thin, rounding to whole pixels
    // changes the area by a large share, so a resolution fitted to the exact area can still
    // overshoot the budget once rounded.
    QTest::newRow("narrow and endless: the narrow side rounds up") << QSizeF(0.4, 3e7);
    QTest::newRow("just over the budget") << QSizeF(3000, 3500);
}

void InvoicePdfTest::keepsRoundedPixelsWithinBudget()
{
    QFETCH(QSizeF, points);
    const double dpi = renderResolutionFor(points.width(), points.height());
    QVERIFY(dpi > 0 && dpi <= invoiceDpi);
    const QSize pixels = renderedPixels(points.width(), points.height(), dpi);
    QVERIFY(pixels.width() >= 1 && pixels.height() >= 1);
    QVERIFY2(double(pixels.width()) * pixels.height() <= maxInvoicePixels,
             qPrintable(QStringLiteral("%1 x %2").arg(pixels.width()).arg(pixels.height())));
}

void InvoicePdfTest::documentWithoutPagesGivesNoImage()
{
    const auto invoice = InvoicePdf::open(fixture(QStringLiteral("empty.pdf"), Fixtures::noPages()));
    QVERIFY(invoice);
    // Having no pages is not a failure to open: the caller learns of it only from the null image.
    QVERIFY(invoice->renderFirstValidPage().isNull());
}

void InvoicePdfTest::showsChineseTextOfNonEmbeddedFonts()
{
    // Without the CMap data and a Chinese font installed the text silently vanishes.
    const auto invoice = InvoicePdf::open(fixture(QStringLiteral("cjk.pdf"), Fixtures::nonEmbeddedChineseText()));
    QVERIFY(invoice);
    const QImage image = invoice->renderFirstValidPage();
    // A glyph of 48 points is 48 / 72 * 200 = 133 pixels square, so two of them span about 35,000
    // pixels. The threshold is under a tenth of that, which leaves room for thin strokes, while a
    // blank page counts 0.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            inked += qGray(image.pixel(x, y)) < 128;
    }
    // Two glyphs of 48 points at 200 dpi cover several thousand pixels.
    QVERIFY2(inked > 3000, qPrintable(QString::number(inked)));
}

void InvoicePdfTest::keepsLibraryMessagesOffTheConsole()
{
    // The library would complain about each of these on standard error.
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    const QString captured = dir.filePath(QStringLiteral("stderr.txt"));
    FILE *capture = std::fopen(qPrintable(captured), "w");
    // Redirects the descriptor itself, so that output written past Qt's message handling is caught
    // too. No check stands between here and the restoring call: a failing one would return at once
    // and leave standard error pointing at the file.
    dup2(fileno(capture), STDERR_FILENO);
    for (const QByteArray &bytes : {Fixtures::textFile(), Fixtures::brokenFirstPage(), Fixtures::passwordProtected()}) {
        // The text file and the protected one are refused on opening; the broken one opens and
        // must be rendered to reach its bad page.
        if (const auto invoice = InvoicePdf::open(fixture(QStringLiteral("noisy.pdf"), bytes)))
            invoice->renderFirstValidPage();
    }
    // Flushed while still redirected, or text left in the buffer would go to the console and
    // escape the check.
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    std::fclose(capture);
    QCOMPARE(QFileInfo(captured).size(), 0);
}

// A file attached by an incremental update, as e-invoicing tools add their XML to a
// finished PDF: found, and the page still renders.
void InvoicePdfTest::findsDataAttachedInAnUpdate()
{
    const QString path = Fixtures::write(dir.path(), QStringLiteral("dense.pdf"), Fixtures::denseA4Invoice(3));
    const std::unique_ptr<InvoicePdf> pdf = InvoicePdf::open(path);
    QVERIFY(pdf);
    const QList<QByteArray> attached = pdf->xmlAttachments(1 << 20);
    QCOMPARE(attached.size(), 1);
    QVERIFY(attached.first().contains("<PayableAmount currencyID=\"EUR\">9003.00</PayableAmount>"));
    const RenderedInvoice rendered = renderFirstInvoice(path);
    QCOMPARE(rendered.page.size(), QSize(1653, 2339)); // A4 at 200 dpi
    QVERIFY(rendered.facts.number.isEmpty()); // its data is no Chinese invoice's
}

QTEST_MAIN(InvoicePdfTest)
#include "tst_invoicepdf.moc"
