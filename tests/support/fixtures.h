#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;

// Small PDF files for the tests and the benchmark, made here: drawn with Qt's own PDF
// writer where a realistic page is needed, hand-written where the structure matters.
namespace Fixtures {

// A one-page PDF of the page size given, at 300 dots per inch, drawn by draw into the
// page's rectangle in those dots.
QByteArray drawPdf(const QPageSize &pageSize, QPageLayout::Orientation orientation,
                   const std::function<void(QPainter &, const QRectF &)> &draw);

// The five lines of text in the table of invoice(number).
QStringList invoiceLines(int number);
// A one-page electronic invoice as they usually come: 240 x 140 mm, Chinese text,
// ruled table, red seal; the number makes each one different.
QByteArray invoice(int number = 1);
// An A4 landscape invoice.
QByteArray landscapeInvoice();
// The same invoice drawn over a portrait A4 page, as some issuers lay theirs out.
QByteArray a4Invoice(int number = 1);
// An A4 invoice as European sellers write them: English text, a table of items, no
// Chinese label and no QR code.
QByteArray a4ForeignInvoice(int number = 1);
// A4 as a business's invoicing software writes it: a logo, dense text in four embedded
// faces, a table of thirty items with a shaded heading, small print, and its XML data
// attached (as e-invoicing standards carry it); no Chinese.
QByteArray denseA4Invoice(int number = 1);
// The same as real ones come: a photograph as letterhead, shaded table rows and a scanned
// signature over it; files of about 100 KB to 2 MB as number goes.
QByteArray realLikeA4Invoice(int number = 1);
// The PDF with a file attached under name, added as an incremental update.
QByteArray withAttachment(const QByteArray &pdf, const QByteArray &name, const QByteArray &data);
// A page that is a photograph rather than text and lines.
QByteArray photographicPage();
// A JPEG of an invoice page as a phone photographs it: turned by degrees, on a grey
// table, softened (1 for sharp), compressed.
QByteArray photographed(const QImage &page, double degrees, double softness);
// One page of the given size in points, filled with one colour: tells images apart.
QByteArray colourPage(const QSizeF &points, const QColor &colour);
// Two page entries: the first is broken, the second a 200 x 100 point page.
QByteArray brokenFirstPage();
QByteArray noPages();
// Encrypted with a user password that is not empty.
QByteArray passwordProtected();
// The first bytes of an invoice only.
QByteArray truncated();
QByteArray textFile();
// A 200 x 200 inch page: too large to render whole at 200 dpi.
QByteArray hugePage();
// Pages whose image would be one pixel wide: slivers, not invoices. The page count lies.
QByteArray slivers();
// A sliver first, then a 200 x 100 point page.
QByteArray sliverThenPage();
// A page filled with a tiling pattern of a minute step: rendering it runs for hours.
QByteArray endlessPattern();
// Chinese text in STSong-Light with UniGB-UCS2-H, not embedded, as many invoices use.
QByteArray nonEmbeddedChineseText();

// An invoice image of one colour, as the store holds them (RGB32).
QImage solidImage(const QSize &size, const QColor &colour);

// Forgets every invoice handed in: the suite's data folder, where the ledger is, is
// emptied, so that a test that adds what an earlier one exported is not asked about it.
void forgetHandedInInvoices();

// Writes bytes to dir/name and returns the path.
QString write(const QString &dir, const QString &name, const QByteArray &bytes);

} // namespace Fixtures
