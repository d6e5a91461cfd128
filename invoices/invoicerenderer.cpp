/*
 * Turns one file into a page image and the facts read from it. renderFirstInvoice() chooses the
 * format by content, hands the file to the PDF, OFD or picture branch, and then tries the QR code
 * for what is still unknown. The sources are used in a fixed order, an OFD's tags before its page
 * text and the QR code last, each filling in what the earlier ones left out. A picture has no text
 * to read, so its facts can come only from the QR code.
 */
#include "invoices/invoicerenderer.h"

#include "invoicefacts/qrfacts.h"
#include "invoicefacts/textfacts.h"
#include "invoices/invoicepdf.h"
#include "invoices/invoicepicture.h"
#include "ofd/ofdfonts.h"
#include "ofd/ofdpackage.h"
#include "ofd/ofdpainter.h"
#include "ofd/ofdreader.h"

#include <QFile>
#include <QPainter>

#include <cmath>

namespace {

// Carries the reason alone: the page stays null, which makes completeFromQrCode() leave the result
// as it is.
RenderedInvoice failed(LoadFailure failure)
{
    RenderedInvoice invoice;
    invoice.failure = failure;
    return invoice;
}

RenderedInvoice renderPdf(const QString &path)
{
    LoadFailure failure = LoadFailure::None;
    const std::unique_ptr<InvoicePdf> pdf = InvoicePdf::open(path, &failure);
    if (!pdf)
        return failed(failure);
    int pageIndex = -1;
    RenderedInvoice invoice;
    invoice.page = pdf->renderFirstValidPage(&pageIndex);
    if (invoice.page.isNull())
        return failed(pdf->ranOutOfMemory() ? LoadFailure::OutOfMemory : LoadFailure::NoPage);
    // Pages that do not render are skipped, so the one shown may not be page 0; the text has to
    // come from the same index for the facts to match the image.
    invoice.facts = factsFromPageText(pdf->pageText(pageIndex));
    return invoice;
}

// Each text object of the page where its boundary puts it.
QList<PageText> ofdPageText(const OfdPage &page)
{
    QList<PageText> texts;
    for (const OfdGraphic &graphic : page.graphics) {
        if (graphic.kind != OfdGraphic::Kind::Text)
            continue;
        QString text;
        for (const OfdGlyph &glyph : graphic.glyphs)
            text += glyph.text;
        // A negative width or height is made positive while the corner stays put: a width of -30
        // gives a rectangle 30 wide from the same left edge.
        const QSizeF size(std::abs(graphic.boundary.width()), std::abs(graphic.boundary.height()));
        texts.append({text, QRectF(graphic.boundary.topLeft(), size)});
    }
    return texts;
}

std::optional<OfdPage> readOfd(const QString &path, LoadFailure *failure = nullptr)
{
    const std::unique_ptr<OfdPackage> package = OfdPackage::open(path);
    std::optional<OfdPage> page = package ? readFirstOfdPage(*package) : std::nullopt;
    // A package that opens but yields no OFD.xml is some other kind of archive; one that does not
    // open, or has that entry but no readable page, counts as damaged.
    if (!page && failure)
        *failure = package && !package->read(QStringLiteral("OFD.xml")) ? LoadFailure::NotInvoice : LoadFailure::Damaged;
    return page;
}

QImage paintAtInvoiceResolution(const OfdPage &page)
{
    const double dpi = renderResolutionFor(page.size.width() * ofdPointsPerMillimetre,
                                           page.size.height() * ofdPointsPerMillimetre);
    // A resolution of 0 means that none keeps the page within the pixel budget; renderOfd()
    // reports the null image as NoPage.
    return dpi > 0 ? paintOfdPage(page, dpi) : QImage();
}

// The text of the objects that the document's custom tags point at, tag by tag.
QHash<QString, QString> taggedText(const OfdPage &page)
{
    QHash<QString, QString> textOfObject;
    for (const OfdGraphic &graphic : page.graphics) {
        if (graphic.kind == OfdGraphic::Kind::Text && !graphic.objectId.isEmpty()) {
            for (const OfdGlyph &glyph : graphic.glyphs)
                textOfObject[graphic.objectId] += glyph.text;
        }
    }
    QHash<QString, QString> fields;
    for (auto tag = page.taggedObjects.cbegin(); tag != page.taggedObjects.cend(); ++tag) {
        // Texts are joined in the order of the ids with nothing between them: "2024" and "001"
        // give "2024001". An id without text on this page adds an empty string.
        for (const QString &id : tag.value())
            fields[tag.key()] += textOfObject.value(id);
    }
    return fields;
}

// The tags name the fields; the page's text fills in what they leave out.
RenderedInvoice renderOfd(const QString &path)
{
    LoadFailure failure = LoadFailure::None;
    const std::optional<OfdPage> page = readOfd(path, &failure);
    if (!page)
        return failed(failure);
    RenderedInvoice invoice;
    invoice.page = paintAtInvoiceResolution(*page);
    if (invoice.page.isNull())
        return failed(LoadFailure::NoPage);
    invoice.facts = factsFromTaggedFields(taggedText(*page));
    invoice.facts.fillFrom(factsFromPageText(ofdPageText(*page)));
    invoice.omissions = page->omissions;
    return invoice;
}

// The QR code is read only where the text left the invoice's number or date unknown: it
// costs as much as a tenth of the page's rendering.
void completeFromQrCode(RenderedInvoice &invoice)
{
    // One missing fact is enough for a scan: a known number with an empty date still has the code
    // read.
    if (invoice.page.isNull() || (!invoice.facts.number.isEmpty() && !invoice.facts.issueDate.isEmpty()))
        return;
    invoice.facts.fillFrom(factsFromQrText(readQrCode(invoice.page)));
}

} // namespace

InvoiceFormat invoiceFormatOf(const QString &path)
{
    QFile file(path);
    // Files that cannot be opened or recognised go the PDF way, where InvoicePdf::open() supplies
    // the reason for the failure.
    if (!file.open(QIODevice::ReadOnly))
        return InvoiceFormat::Pdf;
    const QByteArray head = file.read(1024);
    // Matches any ZIP archive, not just an OFD; readOfd() tells them apart later.
    if (head.startsWith("PK\x03\x04"))
        return InvoiceFormat::Ofd;
    // Searched for rather than expected at byte 0, since some PDF files have stray bytes before
    // their header.
    if (head.contains("%PDF-"))
        return InvoiceFormat::Pdf;
    return isInvoicePicture(path) ? InvoiceFormat::Picture : InvoiceFormat::Pdf;
}

RenderedInvoice renderFirstInvoice(const QString &path)
{
    const InvoiceFormat format = invoiceFormatOf(path);
    RenderedInvoice invoice;
    switch (format) {
    case InvoiceFormat::Ofd:
        invoice = renderOfd(path);
        break;
    case InvoiceFormat::Picture:
        invoice.page = readInvoicePicture(path);
        // The reader returns a null image without a reason, so every failure here is reported as
        // damage.
        if (invoice.page.isNull())
            invoice.failure = LoadFailure::Damaged;
        break;
    case InvoiceFormat::Pdf:
        invoice = renderPdf(path);
        break;
    }
    // Set after the switch, because renderOfd() and renderPdf() replace the whole result.
    invoice.format = format;
    completeFromQrCode(invoice);
    return invoice;
}

void warmUpRendering()
{
    // Does the one-time work ahead of the first file: the PDF library's setup, and loading common
    // invoice fonts by drawing a few characters into an image that is thrown away.
    InvoicePdf::prepare();
    QImage scratch(64, 16, QImage::Format_RGB32);
    QPainter painter(&scratch);
    for (const char *name : {"宋体", "楷体", "黑体", "Courier New", "Times New Roman"}) {
        QFont font;
        font.setFamilies(installedFamiliesFor(QString::fromUtf8(name), QString()));
        font.setPixelSize(12);
        painter.setFont(font);
        painter.drawText(QPointF(0, 12), QStringLiteral("发票¥0"));
    }
}

QImage renderFirstInvoicePage(const QString &path)
{
    // Does the full work, facts and QR code included, and keeps only the page.
    return renderFirstInvoice(path).page;
}

QImage renderFirstOfdPage(const QString &path)
{
    // No failure is asked for, so the caller gets a null image whatever went wrong.
    const std::optional<OfdPage> page = readOfd(path);
    return page ? paintAtInvoiceResolution(*page) : QImage();
}
