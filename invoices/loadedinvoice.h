#pragma once

#include "invoicefacts/invoicefacts.h"
#include "invoices/invoiceimage.h"

#include <QByteArray>

// What a render worker hands back for one file: its page image, what the invoice says
// about itself, and a fingerprint of the file's bytes that tells identical files apart.
struct LoadedInvoice
{
    InvoiceImage image;
    InvoiceFacts facts;
    QByteArray contentHash; // SHA-256 of the file

    bool isNull() const { return image.isNull(); }
};
