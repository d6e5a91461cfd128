#pragma once

#include <QStyledItemDelegate>

// Paints a row of the file list as the column has always shown it: the file's name,
// elided, then the "重复" mark of a repeat added anyway, its copies ("×2") where more
// than one, then its total at the right, on a rounded light grey band; a selected row on
// light blue.
class InvoiceRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The height of a row's band, and the gap below it.
    static constexpr int rowHeight = 32;
    static constexpr int rowGap = 8;

    // The file's name as the row shows it: cut in the middle to what the mark and total leave.
    static QString shownName(const QFont &font, const QModelIndex &index, int rowWidth);
};
