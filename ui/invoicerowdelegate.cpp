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

QString totalText(const QModelIndex &index)
{
    const QVariant total = index.data(InvoiceList::TotalRole);
    return total.isValid() ? formatAmount(total.toLongLong()) : QString();
}

bool isRepeat(const QModelIndex &index)
{
    return index.data(InvoiceList::RepeatRole).toBool();
}

// "×2" for an invoice printed twice; nothing for one copy.
QString copiesText(const QModelIndex &index)
{
    const int copies = index.data(InvoiceList::CopiesRole).toInt();
    return copies > 1 ? QStringLiteral("×%1").arg(copies) : QString();
}

const QString repeatMark = QStringLiteral("重复");

// The width the mark and the total take at the right of a row, gaps included.
int trailingWidth(const QFont &font, const QModelIndex &index)
{
    int width = 0;
    if (!copiesText(index).isEmpty())
        width += QFontMetrics(withPixelSize(font, 13)).horizontalAdvance(copiesText(index)) + padding;
    if (isRepeat(index))
        width += QFontMetrics(withPixelSize(font, 12)).horizontalAdvance(repeatMark) + padding;
    const QString total = totalText(index);
    if (!total.isEmpty())
        width += QFontMetrics(withPixelSize(font, 13)).horizontalAdvance(total) + padding;
    return width;
}

} // namespace

QString InvoiceRowDelegate::shownName(const QFont &font, const QModelIndex &index, int rowWidth)
{
    const int available = rowWidth - 2 * padding - trailingWidth(font, index);
    return QFontMetrics(withPixelSize(font, 14)).elidedText(index.data().toString(), Qt::ElideRight, qMax(0, available));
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
    const QString total = totalText(index);
    if (!total.isEmpty()) {
        painter->setFont(withPixelSize(option.font, 13));
        painter->setPen(QColor(QStringLiteral("#555")));
        const int width = painter->fontMetrics().horizontalAdvance(total);
        painter->drawText(QRect(content.right() - width + 1, content.top(), width, content.height()),
                          Qt::AlignVCenter | Qt::AlignRight, total);
        content.setRight(content.right() - width - padding);
    }
    const QString copies = copiesText(index);
    if (!copies.isEmpty()) {
        painter->setFont(withPixelSize(option.font, 13));
        painter->setPen(QColor(QStringLiteral("#1976d2")));
        const int width = painter->fontMetrics().horizontalAdvance(copies);
        painter->drawText(QRect(content.right() - width + 1, content.top(), width, content.height()),
                          Qt::AlignVCenter | Qt::AlignRight, copies);
        content.setRight(content.right() - width - padding);
    }
    if (isRepeat(index)) {
        painter->setFont(withPixelSize(option.font, 12));
        painter->setPen(QColor(QStringLiteral("#d32f2f")));
        const int width = painter->fontMetrics().horizontalAdvance(repeatMark);
        painter->drawText(QRect(content.right() - width + 1, content.top(), width, content.height()),
                          Qt::AlignVCenter | Qt::AlignRight, repeatMark);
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
