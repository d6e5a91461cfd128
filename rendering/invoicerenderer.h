#pragma once

#include "invoicefacts/invoicefacts.h"
#include "rendering/invoiceformat.h"
#include "rendering/loadedinvoice.h"
#include "rendering/loadfailure.h"

#include <QImage>
#include <QString>

#include <optional>

// What the file at path holds, by its first bytes: anything that is neither a ZIP
// package nor a picture is handed to the PDF library, which knows best what it can repair.
InvoiceFormat invoiceFormatOf(const QString &path);

// The first page of an invoice file that renders, and what the invoice says; or why
// there is no page.
struct RenderedInvoice
{
    QImage page;
    InvoiceFacts facts;
    InvoiceFormat format = InvoiceFormat::Pdf;
    LoadFailure failure = LoadFailure::None;
    QStringList omissions; // parts of the page that could not be drawn
    // What its QR code says, apart from what the text says: a witness of the invoice's
    // number, date and amount.
    InvoiceFacts qrFacts{};
    // The page has no text to read and its facts are incomplete: OCR may read them.
    bool needsReading = false;
};

// The first page of the invoice file at path that renders, at 200 dpi (less for a page
// too large for that), in RGB888 pixels (RGB32 for what is painted), and its facts: from
// the page's text where it has one, completed from its QR code. A null page, with the
// failure, when the file cannot be read or renders no page.
RenderedInvoice renderFirstInvoice(const QString &path);

// What OCR reads on page: nothing when it cannot run here or gave up. It takes seconds,
// so it runs after the invoice is in the list, on the pages that need it.
std::optional<OcrFacts> readFactsByOcr(const QImage &page, OcrReader reader = availableOcrReader());
// Fills what OCR reads into the facts of an invoice that needs reading, both stages at once.
void completeByOcr(RenderedInvoice &invoice, OcrReader reader = availableOcrReader());

// A picture at what the sheets can print, as the window keeps it: at most 200 dpi over a
// whole A4 page (a camera's 12 megapixels would cost four times the memory, for nothing
// the sheets can print), its facts' places with it. Other pages stay as rendered.
void keepAtPrintableSize(RenderedInvoice &rendered);
// The page as the window keeps it, its preview copy fitted to previewBox: a picture as
// pictures are kept (InvoiceImage::fromPicture), any other page losslessly.
InvoiceImage keptPageOf(const RenderedInvoice &rendered, const QSize &previewBox);

// Loads what the first invoice would otherwise wait for: the font database, the faces
// that OFD text is drawn with and the PDF library's settings.
void warmUpRendering();

// The page alone.
QImage renderFirstInvoicePage(const QString &path);

// The same for an OFD file: null for anything else.
QImage renderFirstOfdPage(const QString &path);
