#pragma once

#include <QTableView>

// A table whose first columns stay in place while the others scroll sideways beneath
// them: a second view over the same model and selection, drawn over the left edge.
class FrozenColumnsView : public QTableView
{
    Q_OBJECT

public:
    explicit FrozenColumnsView(int frozenColumns);

    void setModel(QAbstractItemModel *model) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // The view that shows the frozen columns.
    QTableView *frozenView() const { return frozen; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    int frozenWidth() const;
    void placeFrozen();
    void followColumnWidth(int column, int oldWidth, int newWidth);
    void followRow(int row, int oldHeight, int newHeight);

    QTableView *frozen;
    const int frozenColumns;
};
