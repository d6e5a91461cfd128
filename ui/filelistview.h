#pragma once

#include <QListView>

class InvoiceList;

// The file column's list of invoices: one row each, selected with the mouse and the keys
// as any list is (Ctrl+A, Shift- and Ctrl-click), reordered by dragging rows or with
// Ctrl+↑ and Ctrl+↓, removed with Delete. It asks for changes; the column makes them.
class FileListView : public QListView
{
    Q_OBJECT

public:
    explicit FileListView(InvoiceList &invoices);

    // The selected rows, in ascending order.
    QList<qsizetype> selectedRows() const;
    // Selects exactly rows, the first of them current.
    void selectRows(const QList<qsizetype> &rows);

signals:
    // Move the entries of rows (ascending) to stand before the one at destination.
    void moveRequested(const QList<qsizetype> &rows, qsizetype destination);
    void removeRequested(const QList<qsizetype> &rows);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Takes rows of its own list only, wherever the drag began.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The row a drop at point lands before.
    qsizetype dropDestination(const QPoint &point) const;

    InvoiceList &invoices;
};
