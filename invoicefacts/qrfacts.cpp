#include "invoicefacts/qrfacts.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QDate>
#include <QPolygon>
#include <QRegularExpression>

namespace {

struct InvoiceKind
{
    const char *code;
    const char *type;
    bool amountBeforeTax;
};

// The kinds of invoice that the tax authority's QR codes name.
const InvoiceKind kinds[] = {
    {"01", "增值税专用发票", true},
    {"04", "增值税普通发票", true},
    {"08", "增值税电子专用发票", true},
    {"10", "增值税电子普通发票", true},
    {"31", "电子发票（增值税专用发票）", false},
    {"32", "电子发票（普通发票）", false},
};

const InvoiceKind *kindOf(const QString &code)
{
    for (const InvoiceKind &kind : kinds) {
        if (code == QLatin1String(kind.code))
            return &kind;
    }
    return nullptr;
}

} // namespace

QString readQrCode(const QImage &page, QRect *where, QrSearch search)
{
    if (page.isNull())
        return {};
    const QImage pixels = page.convertToFormat(QImage::Format_RGB32);
    // RGB32 is 0xffRRGGBB in memory order of the machine: B, G, R, X on little-endian ones.
    const ZXing::ImageView view(pixels.constBits(), pixels.width(), pixels.height(),
                                Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ZXing::ImageFormat::BGRX : ZXing::ImageFormat::XRGB,
                                int(pixels.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    // Chinese invoices print their code in the top left corner, on their own page and on
    // an A4 page that carries one in its upper half: a search there costs a sixth of one
    // over the whole page, which is only made when the corner holds none.
    const ZXing::ImageView corner = view.cropped(0, 0, pixels.width() * 2 / 5, pixels.height() * 2 / 5);
    const QList<ZXing::ImageView> areas =
            search == QrSearch::Corner ? QList<ZXing::ImageView>{corner} : QList<ZXing::ImageView>{corner, view};
    for (const ZXing::ImageView &area : areas) {
        const ZXing::Result result = ZXing::ReadBarcode(area, hints);
        if (!result.isValid())
            continue;
        if (where) {
            // Both areas start at the page's corner: their points are the page's.
            QPolygon corners;
            for (const ZXing::PointI &corner : result.position())
                corners.append(QPoint(corner.x, corner.y));
            *where = corners.boundingRect();
        }
        return QString::fromStdString(result.text());
    }
    return {};
}

InvoiceFacts factsFromQrText(const QString &text)
{
    const QStringList fields = text.trimmed().split(QLatin1Char(','));
    InvoiceFacts facts;
    if (fields.size() < 6 || fields.at(0) != QLatin1String("01"))
        return facts;
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    static const QRegularExpression date(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const InvoiceKind *kind = kindOf(fields.at(1));
    if (kind)
        facts.type = QString::fromUtf8(kind->type);
    if (digits.match(fields.at(2)).hasMatch() && fields.at(2).size() <= 12)
        facts.code = fields.at(2);
    if (digits.match(fields.at(3)).hasMatch() && fields.at(3).size() >= 8 && fields.at(3).size() <= 20)
        facts.number = fields.at(3);
    if (kind && kind->amountBeforeTax)
        facts.amount = parseAmount(fields.at(4));
    const QRegularExpressionMatch day = date.match(fields.at(5));
    const QDate issued = day.hasMatch() ? QDate(day.captured(1).toInt(), day.captured(2).toInt(), day.captured(3).toInt())
                                        : QDate();
    if (issued.isValid())
        facts.issueDate = issued.toString(Qt::ISODate);
    return facts;
}
