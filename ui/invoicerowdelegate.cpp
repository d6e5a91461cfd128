#include "ui/invoicerowdelegate.h"

#include "invoicefacts/invoicefacts.h"
#include "invoicelist/invoicelist.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padding = 8; // inside the band, and between its parts

QFont withPixelSize(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    return font;
}

// What stands at the right of a row, rightmost first: its total, its copies ("×2"), the
// "重复" mark of a repeat added anyway, the "已交" mark of one the ledger has, the "码不符"
// mark of one whose QR code says otherwise than its facts, "抬头不符" on one made out to
// another buyer than the user's, "可能模糊" on a picture printed too coarse.
struct TrailingPart
{
    QString text;
    int pixelSize;
    const char *colour;
};

QList<TrailingPart> trailingParts(const QModelIndex &index)
{
    QList<TrailingPart> parts;
    const QVariant total = index.data(InvoiceList::TotalRole);
    const auto ocr = OcrState(index.data(InvoiceList::OcrStateRole).toInt());
    if (ocr == OcrState::Pending)
        parts.append({QStringLiteral("识别中"), 12, "#999"});
    else if (total.isValid())
        parts.append({formatAmount(total.toLongLong()), 13, "#555"});
    else if (ocr == OcrState::Failed)
        parts.append({QStringLiteral("识别失败"), 12, "#e65100"});
    const int copies = index.data(InvoiceList::CopiesRole).toInt();
    if (copies > 1)
        parts.append({QStringLiteral("×%1").arg(copies), 13, "#1976d2"});
    if (index.data(InvoiceList::RepeatRole).toBool())
        parts.append({QStringLiteral("重复"), 12, "#d32f2f"});
    if (!index.data(InvoiceList::HandedInRole).toString().isEmpty())
        parts.append({QStringLiteral("已交"), 12, "#d32f2f"});
    if (index.data(InvoiceList::QrDisagreesRole).toBool())
        parts.append({QStringLiteral("码不符"), 12, "#e65100"});
    if (!index.data(InvoiceList::BuyerMismatchRole).toString().isEmpty())
        parts.append({QStringLiteral("抬头不符"), 12, "#d32f2f"});
    if (index.data(InvoiceList::BlurryRole).toBool())
        parts.append({QStringLiteral("可能模糊"), 12, "#e65100"});
    return parts;
}

// The width the trailing parts take at the right of a row, gaps included.
int trailingWidth(const QFont &font, const QModelIndex &index)
{
    int width = 0;
    for (const TrailingPart &part : trailingParts(index))
        width += QFontMetrics(withPixelSize(font, part.pixelSize)).horizontalAdvance(part.text) + padding;
    return width;
}

} // namespace

QString InvoiceRowDelegate::shownName(const QFont &font, const QModelIndex &index, int rowWidth)
{
    const int available = rowWidth - 2 * padding - trailingWidth(font, index);
    return QFontMetrics(withPixelSize(font, 14)).elidedText(index.data().toString(), Qt::ElideMiddle, qMax(0, available));
}

void InvoiceRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect band(option.rect.left(), option.rect.top(), option.rect.width(), rowHeight);
    const bool selected = option.state & QStyle::State_Selected;
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(band), 4, 4);
    painter->fillPath(rounded, QColor(selected ? QStringLiteral("#e3f2fd") : QStringLiteral("#f8f9fa")));
    if (selected) {
        painter->setPen(QPen(QColor(QStringLiteral("#1976d2")), 1));
        painter->drawRoundedRect(QRectF(band).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }

    QRect content = band.adjusted(padding, 0, -padding, 0);
    for (const TrailingPart &part : trailingParts(index)) {
        painter->setFont(withPixelSize(option.font, part.pixelSize));
        painter->setPen(QColor(QLatin1String(part.colour)));
        const int width = painter->fontMetrics().horizontalAdvance(part.text);
        painter->drawText(QRect(content.right() - width + 1, content.top(), width, content.height()),
                          Qt::AlignVCenter | Qt::AlignRight, part.text);
        content.setRight(content.right() - width - padding);
    }
    painter->setFont(withPixelSize(option.font, 14));
    painter->setPen(QColor(QStringLiteral("#333")));
    painter->drawText(band.adjusted(padding, 0, -padding, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      shownName(option.font, index, band.width()));
    painter->restore();
}

QSize InvoiceRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    return {0, rowHeight + rowGap};
}
