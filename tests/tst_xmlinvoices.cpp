#include "invoicelist/invoicelist.h"
#include "invoicelist/undohistory.h"
#include "keptpage/pagesize.h"
#include "rendering/invoicerenderer.h"
#include "tests/support/datainvoices.h"
#include "tests/support/fixtures.h"
#include "tests/support/ofdfixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/rawpdf.h"
#include "tests/support/textinvoices.h"
#include "tests/support/windowinspection.h"
#include "tests/support/zipentries.h"
#include "ui/mainwindow.h"

#include <QTemporaryDir>
#include <QTest>

using namespace WindowInspection;
using Fixtures::einvoiceXml;
using Fixtures::railwayTicketPdf;
using Fixtures::railwayXbrl;

// The fully digital family's data files: a railway ticket's XBRL inside its PDF or OFD,
// and the e-invoice's own XML.
class XmlInvoicesTest : public QObject
{
    Q_OBJECT

private slots:
    // A failure here keeps the other tests from running, so none of them writes into a folder that
    // was not made.
    void initTestCase() { QVERIFY(dir.isValid()); }
    void readsRailwayTicketsFromTheirData_data();
    void readsRailwayTicketsFromTheirData();
    void drawsATicketsUnembeddedTextInPlace();
    void letsGoOfAnAttachmentPastItsLimit();
    void readsXmlInvoices_data();
    void readsXmlInvoices();
    void refusesXmlThatIsNoInvoice_data();
    void refusesXmlThatIsNoInvoice();
    void joinsAnInvoicesXmlAndItsPage_data();
    void joinsAnInvoicesXmlAndItsPage();

private:
    QString write(const QString &name, const QByteArray &bytes) { return Fixtures::write(dir.path(), name, bytes); }

    // Removed with all its files when the test object goes.
    QTemporaryDir dir;
};

void XmlInvoicesTest::readsRailwayTicketsFromTheirData_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // Says which source the facts must come from: the XBRL when true, the page's labels when
    // false.
    QTest::addColumn<bool>("hasData");

    QTest::newRow("PDF with its XBRL attached") << "ticket.pdf" << railwayTicketPdf(railwayXbrl()) << true;
    QTest::newRow("PDF without it") << "bare-ticket.pdf" << railwayTicketPdf({}) << false;
    // Well-formed XML, but not a ticket's data: it must be passed over and the page read instead.
    QTest::newRow("PDF with an attachment of another kind")
            << "other.pdf" << railwayTicketPdf("<?xml version=\"1.0\"?><Invoice><ID>7</ID></Invoice>") << false;
    // A document type with an entity costs the ticket only its attachment, and the page still
    // counts. The same in an XML file that stands alone refuses the whole file, as
    // refusesXmlThatIsNoInvoice expects.
    QTest::newRow("PDF with a hostile attachment")
            << "hostile.pdf"
            << railwayTicketPdf("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><x>&a;</x>") << false;
    // The parts of an ordinary OFD invoice, by their path in the package; the XBRL is added to
    // them as one more part.
    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    parts.insert(QStringLiteral("Doc_0/Attachs/rai_issuer_001.xml"), railwayXbrl());
    QTest::newRow("OFD with its XBRL under Attachs") << "ticket.ofd" << OfdFixtures::package(parts) << true;
}

void XmlInvoicesTest::readsRailwayTicketsFromTheirData()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasData);

    const RenderedInvoice ticket = renderFirstInvoice(write(name, bytes));
    // Holds for each row: whatever the attachment is, the ticket keeps its page.
    QVERIFY(!ticket.page.isNull());
    if (!hasData) { // read from the page's labels, its font named only
        QCOMPARE(ticket.facts.number, QStringLiteral("25119110001000999999"));
        QCOMPARE(ticket.facts.issueDate, QStringLiteral("2025-06-18"));
        QCOMPARE(ticket.facts.total, std::optional<qint64>(26400));
        QCOMPARE(ticket.facts.type, QStringLiteral("电子发票（铁路电子客票）"));
        return;
    }
    const InvoiceFacts &facts = ticket.facts;
    // Ends in 112233 where the page says 999999, which proves that the data won over the labels.
    QCOMPARE(facts.number, QStringLiteral("25119110001000112233"));
    QCOMPARE(facts.issueDate, QStringLiteral("2025-06-18"));
    QCOMPARE(facts.total, std::optional<qint64>(26400));
    // Amount and tax are checked only here, where the data gives them: 24220 + 2180 = 26400, the
    // total.
    QCOMPARE(facts.amount, std::optional<qint64>(24220));
    QCOMPARE(facts.tax, std::optional<qint64>(2180));
    QCOMPARE(facts.buyer, QStringLiteral("深圳市甲乙科技有限公司"));
    QCOMPARE(facts.seller, QStringLiteral("中国铁路"));
    QCOMPARE(facts.type, QStringLiteral("电子发票（铁路电子客票）"));
}

void XmlInvoicesTest::drawsATicketsUnembeddedTextInPlace()
{
    const QString path = write(QStringLiteral("drawn.pdf"), railwayTicketPdf({}));
    // SimSun, named only, is drawn with an installed Song face.
    const QStringList faces = PdfPages::substituteFontFiles(path);
    QCOMPARE(faces.size(), 1);
    // Either face will do, since which one is found depends on the fonts installed.
    QVERIFY2(faces.front().contains(QStringLiteral("Serif")) || faces.front().contains(QStringLiteral("uming")),
             qPrintable(faces.front()));

    // Four bytes a pixel, which the cast of each scan line to QRgb below relies on.
    const QImage page = renderFirstInvoice(path).page.convertToFormat(QImage::Format_RGB32);
    // 210 mm at 200 dots per inch: 210 / 25.4 * 200 = 1653.5, rounded to 1654 pixels, or about 7.9
    // to the millimetre.
    QCOMPARE(page.width(), qRound(210 / 25.4 * 200));
    const double pixelsPerMillimetre = page.width() / 210.0;
    // The brightest channel decides, so only near-black counts. Pure red has a channel at 255 and
    // is no ink, and neither are the pale edges of smoothed strokes.
    const auto isInk = [](QRgb pixel) { return qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))) < 96; };
    // Each line's characters, an em wide each, with a little room for the face's own.
    QList<QRect> lines;
    for (const Fixtures::Placed &line : Fixtures::railwayTicketText()) {
        const QRectF millimetres(line.x, line.y, line.text.size() * Fixtures::railwayTicketEm, Fixtures::railwayTicketEm);
        const QRectF pixels(millimetres.topLeft() * pixelsPerMillimetre, millimetres.size() * pixelsPerMillimetre);
        // Eight pixels are about a millimetre at this scale. toAlignedRect rounds outwards, so a
        // pixel covered only in part still belongs to the box.
        lines.append(pixels.adjusted(-8, -8, 8, 8).toAlignedRect());
    }
    // One count for each line, all starting at 0.
    QList<int> inkPerLine(lines.size());
    int strayInk = 0;
    for (int y = 0; y < page.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            if (!isInk(row[x]))
                continue;
            // The first box that holds the pixel gets it, so where two boxes overlap the ink
            // counts for the earlier line only.
            const auto line = std::find_if(lines.cbegin(), lines.cend(), [x, y](const QRect &box) { return box.contains(x, y); });
            if (line == lines.cend())
                ++strayInk;
            else
                ++inkPerLine[line - lines.cbegin()];
        }
    }
    // Every dark pixel must lie in some line's box, so shifted or overlong text fails here. A dark
    // rule or frame added to the fixture's page would fail too.
    QCOMPARE(strayInk, 0);
    // The bar is 4% of the box: one of 400 by 40 pixels needs more than 640 dark ones.
    for (int line = 0; line < lines.size(); ++line) {
        // Strokes cover a good part of each line: its characters were drawn, not boxes or nothing.
        QVERIFY2(inkPerLine.at(line) > lines.at(line).width() * lines.at(line).height() / 25,
                 qPrintable(QStringLiteral("line %1: %2 pixels of ink").arg(line).arg(inkPerLine.at(line))));
    }
}

// A few kilobytes that inflate to far more than any ticket's data: let go as soon as they
// pass the limit, and the ticket is added from its page, said to lack it.
void XmlInvoicesTest::letsGoOfAnAttachmentPastItsLimit()
{
    // 64 MiB of spaces after the root element, where XML allows them: the data stays well-formed,
    // and only its size can be the reason to drop it.
    const QByteArray inflating = railwayXbrl() + QByteArray(64 << 20, ' ');
    const RenderedInvoice ticket = renderFirstInvoice(write(QStringLiteral("inflating.pdf"), railwayTicketPdf(inflating, true)));
    QVERIFY(!ticket.page.isNull());
    // The loss is reported by name, not passed over in silence as in the rows where the attachment
    // is of another kind.
    QCOMPARE(ticket.omissions, QStringList{QStringLiteral("XML附件")});
    QCOMPARE(ticket.facts.number, QStringLiteral("25119110001000999999")); // from the page's labels

    // Within it, the same data deflated is read.
    const RenderedInvoice small = renderFirstInvoice(write(QStringLiteral("deflated.pdf"), railwayTicketPdf(railwayXbrl(), true)));
    // The counterpart to the case above: deflating alone does not cost the ticket its data, so
    // there it was the size.
    QVERIFY(small.omissions.isEmpty());
    QCOMPARE(small.facts.number, QStringLiteral("25119110001000112233"));
}

void XmlInvoicesTest::readsXmlInvoices_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");

    QTest::newRow("专票 with its supervision data")
            << einvoiceXml("01", true) << "电子发票（增值税专用发票）" << "25442000000123456789" << "2025-11-20";
    // Number and date differ from the rows that have the supervision data, so a mix-up of the two
    // sources shows.
    QTest::newRow("普票 without: the header's number, the request's date")
            << einvoiceXml("02", false) << "电子发票（普通发票）" << "25442000000123450000" << "2025-11-19";
    // The three bytes are UTF-8's byte order mark; they come before the XML declaration and must
    // not make the file count as damaged.
    QTest::newRow("with a byte order mark") << "\xef\xbb\xbf" + einvoiceXml("02", true) << "电子发票（普通发票）"
                                            << "25442000000123456789" << "2025-11-20";
}

void XmlInvoicesTest::readsXmlInvoices()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, type);
    QFETCH(QString, number);
    QFETCH(QString, date);

    const RenderedInvoice invoice = renderFirstInvoice(write(QStringLiteral("invoice.xml"), xml));
    QCOMPARE(int(invoice.failure), int(LoadFailure::None));
    QCOMPARE(int(invoice.format), int(InvoiceFormat::Xml));
    // Drawn as an invoice's page, to print: 240 x 140 mm at the invoices' resolution.
    QCOMPARE(invoice.page.size(), (QSizeF(240, 140) * invoiceDpi / 25.4).toSize());
    const InvoiceFacts &facts = invoice.facts;
    QCOMPARE(facts.type, type);
    QCOMPARE(facts.number, number);
    QCOMPARE(facts.issueDate, date);
    QCOMPARE(facts.seller, QStringLiteral("上海庚辛贸易有限公司"));
    QCOMPARE(facts.buyer, QStringLiteral("北京戊己有限公司"));
    // The same in each row, with the supervision data or without: 100000 + 13000 = 113000.
    QCOMPARE(facts.amount, std::optional<qint64>(100000));
    QCOMPARE(facts.tax, std::optional<qint64>(13000));
    // The invoice's total, not its line's.
    QCOMPARE(facts.total, std::optional<qint64>(113000));
}

void XmlInvoicesTest::refusesXmlThatIsNoInvoice_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("failure");

    // Written out, b is only 5 * 10 = 50 characters: even entities this small are refused,
    // whatever they would grow to.
    QTest::newRow("entities that explode")
            << einvoiceXml("01", true, "<!DOCTYPE EInvoice [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>")
            << int(LoadFailure::UnsafeXml);
    QTest::newRow("an external entity")
            << einvoiceXml("01", true, "<!DOCTYPE EInvoice [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>")
            << int(LoadFailure::UnsafeXml);
    // Well-formed, 200 levels deep, and no invoice either. UnsafeXml is expected rather than
    // NotInvoice, so the depth has to be noticed before the root's name is judged.
    QTest::newRow("nested past any invoice")
            << QByteArray("<?xml version=\"1.0\"?>") + QByteArray("<a>").repeated(200) + QByteArray("</a>").repeated(200)
            << int(LoadFailure::UnsafeXml);
    // The root is an invoice's, but its elements are never closed. The next row is the reverse:
    // sound XML with a foreign root.
    QTest::newRow("not well-formed") << QByteArray("<?xml version=\"1.0\"?><EInvoice><Header>") << int(LoadFailure::Damaged);
    QTest::newRow("another document") << QByteArray("<?xml version=\"1.0\"?><svg><g/></svg>") << int(LoadFailure::NotInvoice);
}

void XmlInvoicesTest::refusesXmlThatIsNoInvoice()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, failure);

    const RenderedInvoice invoice = renderFirstInvoice(write(QStringLiteral("refused.xml"), xml));
    // A refused file leaves no page at all, only the reason.
    QVERIFY(invoice.page.isNull());
    QCOMPARE(int(invoice.failure), failure);
}

void XmlInvoicesTest::joinsAnInvoicesXmlAndItsPage_data()
{
    QTest::addColumn<bool>("xmlFirst");
    // Has no effect on the row with inAnArchive set, where one archive is added instead of two
    // files.
    QTest::addColumn<bool>("inAnArchive");

    QTest::newRow("the XML first") << true << false;
    QTest::newRow("the PDF first") << false << false;
    QTest::newRow("a download's archive") << false << true;
}

// A download's PDF and XML of one invoice make one row: the PDF's page, the XML's facts
// over what the page's text gave.
void XmlInvoicesTest::joinsAnInvoicesXmlAndItsPage()
{
    QFETCH(bool, xmlFirst);
    QFETCH(bool, inAnArchive);

    const QByteArray xmlBytes = einvoiceXml("01", true);
    // The text agrees with the XML on type, number and date but has a shorter seller name, a total
    // of 1,100.00 and no buyer. Keep these differences: the checks below tell the two sources
    // apart by them.
    const QByteArray pdfBytes = Fixtures::pdfWithText({{75, 12, QStringLiteral("电子发票（增值税专用发票）")},
                                                       {170, 10, QStringLiteral("发票号码：25442000000123456789")},
                                                       {170, 15, QStringLiteral("开票日期：2025年11月20日")},
                                                       {125, 35, QStringLiteral("名称：上海庚辛贸易公司")},
                                                       {150, 80, QStringLiteral("（小写）¥1,100.00")}});
    const QString xml = write(QStringLiteral("25442000000123456789.xml"), xmlBytes);
    const QString pdf = write(QStringLiteral("25442000000123456789.pdf"), pdfBytes);
    // Neither name in the archive holds the invoice number, so here the join cannot lean on file
    // names as it could with the two loose files.
    const QString archive = write(QStringLiteral("download.zip"),
                                  zipArchive({{QStringLiteral("dzfp_1.pdf"), pdfBytes}, {QStringLiteral("dzfp_1.xml"), xmlBytes}}));
    MainWindow window;
    window.addFiles(inAnArchive ? QStringList{archive} : xmlFirst ? QStringList{xml, pdf} : QStringList{pdf, xml});

    QCOMPARE(window.invoices().count(), 1);
    const InvoiceEntry &entry = window.invoices().at(0);
    // The row goes by the PDF's path even when the XML came first. Inside an archive the path is
    // the archive's, then " › " and the entry's name.
    QCOMPARE(entry.path, inAnArchive ? archive + QStringLiteral(" › dzfp_1.pdf") : pdf);
    QVERIFY(!entry.drawnFromXml);
    QCOMPARE(entry.facts.seller, QStringLiteral("上海庚辛贸易有限公司"));
    QCOMPARE(entry.facts.total, std::optional<qint64>(113000));
    // The page names no buyer, so this one can only come from the XML.
    QCOMPARE(entry.facts.buyer, QStringLiteral("北京戊己有限公司"));
    // Adding and joining are a single step to undo, not one for each file.
    QCOMPARE(window.undoHistory().count(), 1);

    // An XML alone is an invoice of its own, drawn from its data.
    MainWindow alone;
    // A window of its own, so no row from the join above can take this XML in.
    alone.addFiles({xml});
    QCOMPARE(alone.invoices().count(), 1);
    QVERIFY(alone.invoices().at(0).drawnFromXml);
    // It has a page to put on a sheet, like any invoice that came with one.
    QCOMPARE(alone.sheetOrderImages().size(), 1);
}

// Makes the application object before the tests run; MainWindow, being a widget, cannot be built
// without it.
QTEST_MAIN(XmlInvoicesTest)
#include "tst_xmlinvoices.moc"
