/*
 * Turns keys and drops on the invoice list into requests. The handlers here work out which rows
 * are meant and where they should go, then emit a signal, leaving the order of the model to
 * whoever listens. A destination counts rows as they stand before the move, so count() means after
 * the last one. Rows are sent in ascending order, which the key handling needs for its first and
 * last row.
 */
#include "ui/filelistview.h"

#include "invoicelist/invoicelist.h"
#include "ui/invoicerowdelegate.h"

#include <QDropEvent>
#include <QKeyEvent>

#include <algorithm>

FileListView::FileListView(InvoiceList &invoices)
    : invoices(invoices)
{
    setObjectName(QStringLiteral("fileList"));
    setModel(&invoices);
    setItemDelegate(new InvoiceRowDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    // The view then measures one row for them all, which holds only while the delegate gives each
    // row the same size.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Two rows at the least: the column gives the list what the window's height leaves.
    setMinimumHeight(80);
    // The tool tip, where the facts are shown, takes the list's sheet: it gets colours of
    // its own, or it would draw dark text on the platform's tip colour.
    setStyleSheet(QStringLiteral("QListView { border: none; background: transparent; } "
                                 "QToolTip { font-size: 13px; color: #212121; background: #fffde7; "
                                 "border: 1px solid #bdbdbd; padding: 4px; }"));
}

QList<qsizetype> FileListView::selectedRows() const
{
    QList<qsizetype> rows;
    // The selection model gives rows by selection range and not by position, hence the sort below.
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FileListView::selectRows(const QList<qsizetype> &rows)
{
    QItemSelection selection;
    for (const qsizetype row : rows)
        selection.select(invoices.index(int(row)), invoices.index(int(row)));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row without touching the selection just made. For no rows the
    // selection is cleared and the current row stays.
    if (!rows.isEmpty())
        selectionModel()->setCurrentIndex(invoices.index(int(rows.first())), QItemSelectionModel::NoUpdate);
}

void FileListView::keyPressEvent(QKeyEvent *event)
{
    const QList<qsizetype> rows = selectedRows();
    const bool moving = event->modifiers() == Qt::ControlModifier
                        && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down);
    if (event->matches(QKeySequence::Delete) && !rows.isEmpty()) {
        emit removeRequested(rows);
    } else if (moving && !rows.isEmpty()) {
        // Moving rows 2 and 3 up asks for destination 1; moving them down asks for 5, before row 5
        // and so past row 4. At either end nothing is emitted, but the key is still accepted, so
        // the base class does not move the current row instead.
        if (event->key() == Qt::Key_Up && rows.first() > 0)
            emit moveRequested(rows, rows.first() - 1);
        else if (event->key() == Qt::Key_Down && rows.last() + 1 < invoices.count())
            emit moveRequested(rows, rows.last() + 2);
    } else {
        QListView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void FileListView::dragEnterEvent(QDragEnterEvent *event)
{
    // The base class runs first for its own drag handling. With InternalMove it turns down drags
    // begun in another widget, so rows that the model recognises are accepted after it.
    QListView::dragEnterEvent(event);
    if (invoices.rowsOf(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void FileListView::dragMoveEvent(QDragMoveEvent *event)
{
    QListView::dragMoveEvent(event);
    if (invoices.rowsOf(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void FileListView::dropEvent(QDropEvent *event)
{
    const std::optional<QList<qsizetype>> rows = invoices.rowsOf(event->mimeData());
    if (!rows) {
        event->ignore();
        return;
    }
    emit moveRequested(*rows, dropDestination(event->position().toPoint()));
    // Moved here: where the drag ends, the list takes no rows out (it removes none on request).
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The base drop handler is not called, so the drag state, the auto-scroll and the drop
    // indicator it would clear are cleared here.
    setState(NoState);
    stopAutoScroll();
    viewport()->update();
}

qsizetype FileListView::dropDestination(const QPoint &point) const
{
    // The point is in viewport coordinates. The upper half of row 2 gives 2, its lower half 3, and
    // the empty space below the rows gives the end of the list.
    const QModelIndex target = indexAt(point);
    if (!target.isValid())
        return invoices.count();
    const QRect band = visualRect(target);
    return target.row() + (point.y() > band.top() + InvoiceRowDelegate::rowHeight / 2 ? 1 : 0);
}
