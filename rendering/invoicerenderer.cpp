#include "rendering/invoicerenderer.h"

#include "invoicefacts/boundedxml.h"
#include "invoicefacts/factfields.h"
#include "invoicefacts/factplaces.h"
#include "invoicefacts/qrfacts.h"
#include "invoicefacts/textfacts.h"
#include "invoicefacts/xmlfacts.h"
#include "keptpage/invoiceimage.h"
#include "keptpage/pagememory.h"
#include "ocr/pageocr.h"
#include "ofd/ofdfonts.h"
#include "ofd/ofdpackage.h"
#include "ofd/ofdpainter.h"
#include "ofd/ofdreader.h"
#include "rendering/invoicepdf.h"
#include "rendering/invoicepicture.h"
#include "rendering/xmlinvoicepage.h"

#include <QFile>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <functional>

namespace {

RenderedInvoice failed(LoadFailure failure)
{
    RenderedInvoice invoice;
    invoice.failure = failure;
    return invoice;
}

// The QR code is looked for only where a Chinese invoice's can be: on a page without text
// to read (a picture, a scan, a text layer of letters that make no words) or on one whose
// text is Chinese or names an invoice, labels or none. Where the text gave the number and date, only the corner invoices print it in
// is searched, for a witness of them; else the whole page too, for the facts themselves.
// A search of the page costs as much as a third of its rendering, of the corner a sixth
// of that; a European invoice is spared both.
void completeFromQrCode(RenderedInvoice &invoice, const QList<PageText> &texts)
{
    if (invoice.page.isNull())
        return;
    if (hasReadableWords(texts) && !namesAnInvoice(texts) && !hasChineseText(texts))
        return;
    const bool textTells = !invoice.facts.number.isEmpty() && !invoice.facts.issueDate.isEmpty();
    QRect where;
    InvoiceFacts fromCode =
            factsFromQrText(readQrCode(invoice.page, &where, textTells ? QrSearch::Corner : QrSearch::CornerThenPage));
    for (const FactField field : allFactFields()) {
        if (hasFact(fromCode, field))
            fromCode.places.insert(field, where);
    }
    invoice.qrFacts = fromCode;
    invoice.facts.fillFrom(fromCode);
}

// Pixels of a page image for each unit of its page's size (points, millimetres), however
// the page was turned as it was drawn.
qreal pixelsPerUnit(const QSize &image, const QSizeF &page)
{
    const qreal longest = std::max(page.width(), page.height());
    return longest > 0 ? std::max(image.width(), image.height()) / longest : 0;
}

// A page without usable text (a picture, a scan, a text layer that does not decode) is
// left for OCR where the text and the QR code left the invoice unknown: a stage of its
// own that follows once the invoice is in the list (see readFactsByOcr).
void markForReading(RenderedInvoice &invoice, const QList<PageText> &texts)
{
    if (invoice.page.isNull() || hasUsableText(texts))
        return;
    const InvoiceFacts &facts = invoice.facts;
    invoice.needsReading = looksPrinted(invoice.page)
                           && (facts.number.isEmpty() || facts.issueDate.isEmpty() || facts.seller.isEmpty() || !facts.total);
}

// The largest XML an invoice file may bring: far above any ticket's data.
constexpr qsizetype maxXmlBytes = qsizetype(4) << 20;

// A railway e-ticket's facts from its XBRL data, where the file brings that: they stand
// over what its page says. Only a page whose text is Chinese or unreadable (the tickets'
// fonts carry no text) can be a ticket: other files' attachments are not opened.
void takeTicketData(RenderedInvoice &invoice, const QList<PageText> &texts, const std::function<QList<QByteArray>()> &attachments)
{
    if (hasReadableText(texts) && !hasChineseText(texts))
        return;
    for (const QByteArray &xml : attachments()) {
        const std::optional<QList<XmlElement>> elements = readXmlElements(xml, nullptr, XmlLimits{maxXmlBytes});
        if (const std::optional<InvoiceFacts> ticket = elements ? factsFromRailwayXbrl(*elements) : std::nullopt) {
            InvoiceFacts facts = *ticket;
            facts.fillFrom(invoice.facts);
            invoice.facts = facts;
            return;
        }
    }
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
    const QList<PageText> texts = pdf->pageText(pageIndex);
    // Every label that facts are read by is Chinese: a page without Chinese text has none.
    if (hasChineseText(texts) && hasUsableText(texts)) {
        invoice.facts = factsFromPageText(texts);
        const qreal scale = pixelsPerUnit(invoice.page.size(), pdf->pageSize(pageIndex));
        invoice.facts.places = placesOfFacts(invoice.facts, texts, scale, invoice.page.size());
    }
    bool attachmentLetGo = false;
    takeTicketData(invoice, texts, [&pdf, &attachmentLetGo] { return pdf->xmlAttachments(maxXmlBytes, &attachmentLetGo); });
    // Added without it, and said so: its data would stand over the page's.
    if (attachmentLetGo)
        invoice.omissions.append(QStringLiteral("XML附件"));
    completeFromQrCode(invoice, texts);
    markForReading(invoice, texts);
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
        const QSizeF size(std::abs(graphic.boundary.width()), std::abs(graphic.boundary.height()));
        texts.append({text, QRectF(graphic.boundary.topLeft(), size)});
    }
    return texts;
}

std::optional<OfdPage> readOfd(const QString &path, LoadFailure *failure = nullptr)
{
    const std::unique_ptr<OfdPackage> package = OfdPackage::open(path);
    std::optional<OfdPage> page = package ? readFirstOfdPage(*package) : std::nullopt;
    if (!page && failure)
        *failure = package && !package->read(QStringLiteral("OFD.xml")) ? LoadFailure::NotInvoice : LoadFailure::Damaged;
    return page;
}

QImage paintAtInvoiceResolution(const OfdPage &page)
{
    const double dpi = renderResolutionFor(page.size.width() * ofdPointsPerMillimetre,
                                           page.size.height() * ofdPointsPerMillimetre);
    return dpi > 0 ? paintOfdPage(page, dpi) : QImage();
}

// The text of the objects that the document's custom tags point at, tag by tag.
QHash<QString, QString> taggedText(const OfdPage &page)
{
    QHash<QString, QString> textOfObject;
    for (const OfdGraphic &graphic : page.graphics) {
        if (graphic.kind != OfdGraphic::Kind::Text || graphic.objectId.isEmpty())
            continue;
        QString &text = textOfObject[graphic.objectId];
        for (qsizetype glyph = 0; glyph < graphic.glyphs.size() && text.size() < maxFactLength; ++glyph)
            text += graphic.glyphs.at(glyph).text;
    }
    // A tag may name one object thousands of times: each field stops at what a fact may hold.
    QHash<QString, QString> fields;
    for (auto tag = page.taggedObjects.cbegin(); tag != page.taggedObjects.cend(); ++tag) {
        QString &field = fields[tag.key()];
        for (const QString &id : tag.value()) {
            field += textOfObject.value(id).left(maxFactLength - field.size());
            if (field.size() >= maxFactLength)
                break;
        }
    }
    return fields;
}

// The XML files an OFD package carries as its attachments.
QList<QByteArray> ofdAttachments(const QString &path)
{
    QList<QByteArray> attachments;
    const std::unique_ptr<OfdPackage> package = OfdPackage::open(path);
    if (!package)
        return attachments;
    for (const QString &entry : package->entriesUnder(QStringLiteral("Doc_0/Attachs"))) {
        if (!entry.endsWith(QLatin1String(".xml")) || entry.endsWith(QLatin1String("attachments.xml")))
            continue;
        if (const std::optional<QByteArray> bytes = package->read(entry); bytes && bytes->size() <= maxXmlBytes)
            attachments.append(*bytes);
        if (attachments.size() >= 4)
            break;
    }
    return attachments;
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
    if (!hasRoomToWorkOn(invoice.page.size()))
        return failed(LoadFailure::OutOfMemory);
    const QList<PageText> texts = ofdPageText(*page);
    invoice.facts = factsFromTaggedFields(taggedText(*page));
    invoice.facts.fillFrom(factsFromPageText(texts));
    const qreal scale = pixelsPerUnit(invoice.page.size(), page->size);
    invoice.facts.places = placesOfFacts(invoice.facts, texts, scale, invoice.page.size());
    takeTicketData(invoice, texts, [&path] { return ofdAttachments(path); });
    completeFromQrCode(invoice, texts);
    invoice.omissions = page->omissions;
    return invoice;
}

} // namespace

InvoiceFormat invoiceFormatOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return InvoiceFormat::Pdf;
    const QByteArray head = file.read(64);
    if (head.startsWith("PK\x03\x04"))
        return InvoiceFormat::Ofd;
    // XML, after a byte order mark and white space: nothing else starts with a tag.
    if (head.mid(head.startsWith("\xef\xbb\xbf") ? 3 : 0).trimmed().startsWith('<'))
        return InvoiceFormat::Xml;
    // A picture is known by its first bytes exactly; a PDF header may stand after some
    // leading bytes, and "%PDF-" may as well be in a picture's comment or tags.
    return isInvoicePicture(path) ? InvoiceFormat::Picture : InvoiceFormat::Pdf;
}

// An e-invoice's XML alone: its page drawn from its data, its facts as the data says.
RenderedInvoice renderXml(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(LoadFailure::Damaged);
    if (file.size() > maxXmlBytes)
        return failed(LoadFailure::UnsafeXml);
    XmlProblem problem = XmlProblem::None;
    const std::optional<QList<XmlElement>> elements = readXmlElements(file.readAll(), &problem, XmlLimits{maxXmlBytes});
    if (!elements)
        return failed(problem == XmlProblem::Unsafe ? LoadFailure::UnsafeXml : LoadFailure::Damaged);
    const std::optional<XmlInvoice> xml = xmlInvoiceFrom(*elements);
    if (!xml)
        return failed(LoadFailure::NotInvoice);
    RenderedInvoice invoice;
    invoice.page = paintXmlInvoice(*xml);
    invoice.facts = xml->facts;
    return invoice;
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
        invoice.page = readInvoicePicture(path, &invoice.failure);
        if (!invoice.page.isNull() && !hasRoomToWorkOn(invoice.page.size()))
            return failed(LoadFailure::OutOfMemory);
        completeFromQrCode(invoice, {});
        markForReading(invoice, {});
        break;
    case InvoiceFormat::Pdf:
        invoice = renderPdf(path);
        break;
    case InvoiceFormat::Xml:
        invoice = renderXml(path);
        break;
    }
    invoice.format = format;
    invoice.facts.sanitize();
    return invoice;
}

void warmUpRendering()
{
    InvoicePdf::prepare();
    // A page of an invoice's size with text of its sizes, painted and kept as an
    // invoice is: the fonts, the glyphs of the usual labels and digits, and the page's
    // memory are then ready for the first file.
    OfdPage page;
    page.size = QSizeF(240, 140);
    const QString text = QStringLiteral("电子发票（普通发票）发票号码开票日期：¥0123456789.,%名称金额税率合计");
    for (const char *name : {"宋体", "楷体", "黑体", "Courier New", "Times New Roman"}) {
        for (const double size : {3.0, 3.5, 4.0, 7.0}) {
            OfdGraphic graphic;
            graphic.kind = OfdGraphic::Kind::Text;
            graphic.boundary = QRectF(0, 0, 240, 140);
            graphic.fill = true;
            graphic.fontSize = size;
            graphic.fontFamilies = installedFamiliesFor(QString::fromUtf8(name), QString());
            for (qsizetype index = 0; index < text.size(); ++index)
                graphic.glyphs.append({text.mid(index, 1), QPointF(index * size, 10 + size * 5), std::nullopt});
            page.graphics.append(graphic);
        }
    }
    const QImage painted = paintOfdPage(page, invoiceDpi);
    InvoiceImage::fromImage(painted, QSize(600, 600));
}

std::optional<OcrFacts> readFactsByOcr(const QImage &page, OcrReader reader)
{
    const std::optional<OcrText> text = ocrPageTextBy(reader, page);
    if (!text)
        return std::nullopt;
    OcrTextFacts read = checkedFactsFromOcrText(text->words);
    read.facts.sanitize();
    read.facts.places = placesOfFacts(read.facts, text->words, 1, page.size()); // the words' boxes are the page's pixels
    scoreReadings(read.checks, read.facts.places, text->words);
    return OcrFacts{read.facts, text->reader, read.checks};
}

namespace {

// The most a picture is kept at: 200 dpi over the largest place it can take.
constexpr QSize largestKeptPicture(1654, 2339);

} // namespace

void keepAtPrintableSize(RenderedInvoice &rendered)
{
    const QSize size = rendered.page.size();
    const QSize bound = size.width() > size.height() ? largestKeptPicture.transposed() : largestKeptPicture;
    if (rendered.format != InvoiceFormat::Picture || (size.width() <= bound.width() && size.height() <= bound.height()))
        return;
    // A sliver keeps a pixel of its width.
    const QSize kept = size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    rendered.page = rendered.page.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QTransform scale = QTransform::fromScale(double(kept.width()) / size.width(), double(kept.height()) / size.height());
    for (InvoiceFacts *facts : {&rendered.facts, &rendered.qrFacts}) {
        for (QRect &place : facts->places)
            place = scale.mapRect(place) & QRect(QPoint(), kept);
    }
}

InvoiceImage keptPageOf(const RenderedInvoice &rendered, const QSize &previewBox)
{
    return rendered.format == InvoiceFormat::Picture ? InvoiceImage::fromPicture(rendered.page, previewBox)
                                                     : InvoiceImage::fromImage(rendered.page, previewBox);
}

void completeByOcr(RenderedInvoice &invoice, OcrReader reader)
{
    if (!invoice.needsReading)
        return;
    if (const std::optional<OcrFacts> read = readFactsByOcr(invoice.page, reader))
        invoice.facts.fillFrom(read->facts);
    invoice.needsReading = false;
}

QImage renderFirstInvoicePage(const QString &path)
{
    return renderFirstInvoice(path).page;
}

QImage renderFirstOfdPage(const QString &path)
{
    const std::optional<OfdPage> page = readOfd(path);
    return page ? paintAtInvoiceResolution(*page) : QImage();
}
