#pragma once

#include "invoicefacts/invoicefacts.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Pictures of invoices as people hand them in, made here the same way every time, with
// what each one prints: what OCR may read, and must never read otherwise.
namespace Fixtures {

struct InvoicePhoto
{
    QString name;         // says what the picture is, and its format
    QByteArray bytes;     // JPEG or PNG
    InvoiceFacts printed; // every fact the invoice prints
};

// Phone photos of paper invoices (black or blue machine print standing off the boxes of a
// brown or red form, a red seal over the figures, tilted, in perspective, lit unevenly),
// a scan of a printed invoice, phone screenshots of e-invoices about 1080 px wide, a
// long narrow roll invoice, and two PDFs whose text layers do not serve as they are (one
// garbled, one spaced out a character at a time); variant gives each a different invoice.
QList<InvoicePhoto> invoicePhotos(int variant = 0);

// The same invoices as photos taken in a hurry, as hard as real ones: steep perspective
// (about 15°), a shadow across a corner and uneven light, motion blur, a crease, JPEG at
// quality 60, dot-matrix print under a seal, a screenshot 1,000 pixels wide, and a phone
// photo downscaled to 800 pixels.
QList<InvoicePhoto> hardInvoicePhotos(int variant = 0);

} // namespace Fixtures
