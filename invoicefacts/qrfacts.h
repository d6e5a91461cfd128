#pragma once

#include "invoicefacts/invoicefacts.h"

#include <QImage>
#include <QRect>
#include <QString>

// The text of the first QR code on the page image, decoded by a kept library, looked for
// where invoices print it before anywhere else; empty when there is none. where, when
// given, gets the code's box on the page.
QString readQrCode(const QImage &page, QRect *where = nullptr);

// The facts that the QR code of a Chinese invoice carries: "01,<kind>,<code>,<number>,
// <amount>,<yyyyMMdd>,<check code>,…". The amount is taken only where the kind says what
// it is (the amount before tax, on VAT invoices).
InvoiceFacts factsFromQrText(const QString &text);
