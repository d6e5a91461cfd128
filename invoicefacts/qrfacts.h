#pragma once

#include "invoicefacts/invoicefacts.h"

#include <QImage>
#include <QRect>
#include <QString>

// Where a QR code is looked for: where invoices print it, or there first and then over
// the whole page.
enum class QrSearch { Corner, CornerThenPage };

// The text of the first QR code on the page image, decoded by a kept library; empty when
// there is none. where, when given, gets the code's box on the page.
QString readQrCode(const QImage &page, QRect *where = nullptr, QrSearch search = QrSearch::CornerThenPage);

// The facts that the QR code of a Chinese invoice carries: "01,<kind>,<code>,<number>,
// <amount>,<yyyyMMdd>,<check code>,…". The amount is taken only where the kind says what
// it is (the amount before tax, on VAT invoices).
InvoiceFacts factsFromQrText(const QString &text);
