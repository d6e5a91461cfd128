#pragma once

#include <QStyledItemDelegate>

// Edits the fact cells of the invoice table in a line edit that takes only what the
// fact can hold: a refused entry stays in the editor, which says what is expected. 票种
// is chosen from its two kinds.
class FactCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    // An entry taken with Enter: a spreadsheet then goes to the cell below.
    void takenWithEnter();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
};
