#pragma once

#include "invoicefacts/invoicefacts.h"
#include "keptpage/invoiceimage.h"
#include "ocr/pageocr.h"
#include "rendering/invoiceformat.h"
#include "rendering/loadfailure.h"

#include <QByteArray>
#include <QRect>

// What a render worker hands back for one file: its page image, what the invoice says
// about itself, and a fingerprint of the file's bytes that tells identical files apart;
// or, without an image, why there is none.
struct LoadedInvoice
{
    InvoiceImage image;
    InvoiceFacts facts;
    QByteArray contentHash; // SHA-256 of the file
    LoadFailure failure = LoadFailure::None;
    InvoiceFormat format = InvoiceFormat::Pdf; // what the file is, whatever its name
    QStringList omissions{}; // parts of the page that could not be drawn ("印章", "图片")
    QRect inkBox{};         // the part of the page with ink (see inkBounds); empty for none
    bool needsReading = false; // its facts are left for OCR to read from the page
    InvoiceFacts qrFacts{};    // what its QR code says, apart from the text
    QString failureDetail{};   // why no worker could open it, with NoWorker; the window's own

    bool isNull() const { return image.isNull(); }

    static LoadedInvoice failed(LoadFailure why, const QString &detail = QString())
    {
        LoadedInvoice invoice;
        invoice.failure = why;
        invoice.failureDetail = detail;
        return invoice;
    }
};

// What OCR read on a rendered page, and which OCR read it.
struct OcrFacts
{
    InvoiceFacts facts;
    OcrReader reader = OcrReader::None;
};
