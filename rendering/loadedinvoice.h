#pragma once

#include "invoicefacts/invoicefacts.h"
#include "invoicefacts/readingchecks.h"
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
    ReadingChecks checks{}; // how sure each fact read is, and what was read but left out
};

// Why OCR gave a page nothing.
enum class OcrFailure : quint8 {
    None,
    NoReader,    // no OCR can run here
    GaveUp,      // more text than an invoice holds: it stopped within its budget
    TimedOut,    // its worker overran the time limit
    OutOfMemory, // its worker ran out of memory, or was killed as the system does then
    WorkerEnded, // its worker ended midway, on a fresh one too
    NoWorker,    // no worker could be started to read it
};
inline constexpr OcrFailure lastOcrFailure = OcrFailure::NoWorker;

// What became of reading a page by OCR: what was read, or why nothing was, and which
// OCR it was tried with.
struct OcrReading
{
    std::optional<OcrFacts> read;
    OcrFailure failure = OcrFailure::None;
    OcrReader tried = OcrReader::None;
};
