/*
 * Lays a second table view over the left edge of this one, showing the first columns while the
 * rest scroll sideways under it. Both views share one model and one selection model, so a cell
 * selected in either is selected in both. Column widths and vertical scrolling are passed both
 * ways through signals, row heights from the outer table to the overlay. The overlay is placed
 * again whenever the table's size, geometries or frozen widths change. Scrolling to a cell and
 * moving the cursor are corrected for the strip that the overlay covers.
 */
#include "ui/frozencolumnsview.h"

#include <QHeaderView>
#include <QScrollBar>

FrozenColumnsView::FrozenColumnsView(int frozenColumns)
    : frozen(new QTableView(this))
    , frozenColumns(frozenColumns)
{
    frozen->setObjectName(QStringLiteral("frozenColumns"));
    // Keyboard focus stays with the outer table, whose moveCursor knows about the covered strip.
    frozen->setFocusPolicy(Qt::NoFocus);
    frozen->verticalHeader()->hide();
    // The frozen header lies over the table's own: the frozen columns are resized on it.
    frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen->setVerticalScrollMode(ScrollPerPixel);
    frozen->setFrameShape(QFrame::NoFrame);
    frozen->setWordWrap(false);
    // A line where the scrolled columns go under the frozen ones.
    frozen->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid #9e9e9e; }"));
    // Per-pixel scrolling makes the bar's value a pixel count, which the corrections in moveCursor
    // and scrollTo rely on.
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    viewport()->stackUnder(frozen);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &FrozenColumnsView::followColumnWidth);
    connect(frozen->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int newWidth) {
        // The width comparison ends the echo between the two headers: a width that came from the
        // outer table is already equal here.
        if (column < this->frozenColumns && columnWidth(column) != newWidth)
            setColumnWidth(column, newWidth);
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this, &FrozenColumnsView::followRow);
    // The two bars drive each other without looping, since valueChanged is emitted only when the
    // value really changes.
    connect(frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen->verticalScrollBar(), &QAbstractSlider::setValue);
}

void FrozenColumnsView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    frozen->setModel(model);
    // Must follow both setModel calls, because each gives its view a fresh selection model.
    frozen->setSelectionModel(selectionModel());
    frozen->setSelectionBehavior(selectionBehavior());
    const auto hideUnfrozen = [this] {
        for (int column = 0; column < this->model()->columnCount(); ++column)
            frozen->setColumnHidden(column, column >= frozenColumns);
    };
    hideUnfrozen();
    connect(model, &QAbstractItemModel::columnsInserted, this, hideUnfrozen);
    connect(model, &QAbstractItemModel::modelReset, this, hideUnfrozen);
    // The signals report only later changes, so the present widths are copied once.
    for (int column = 0; column < frozenColumns; ++column)
        frozen->setColumnWidth(column, columnWidth(column));
    placeFrozen();
}

int FrozenColumnsView::frozenWidth() const
{
    int width = 0;
    for (int column = 0; column < frozenColumns; ++column)
        width += columnWidth(column);
    return width;
}

void FrozenColumnsView::placeFrozen()
{
    frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), frozenWidth(),
                        viewport()->height() + horizontalHeader()->height());
}

void FrozenColumnsView::followColumnWidth(int column, int, int newWidth)
{
    if (column >= frozenColumns)
        return;
    frozen->setColumnWidth(column, newWidth);
    placeFrozen();
}

// Row heights, and rows hidden (a hidden row is one sized to nothing).
void FrozenColumnsView::followRow(int row, int, int newHeight)
{
    frozen->setRowHidden(row, isRowHidden(row));
    if (!isRowHidden(row))
        frozen->setRowHeight(row, newHeight);
}

void FrozenColumnsView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeFrozen();
}

void FrozenColumnsView::updateGeometries()
{
    QTableView::updateGeometries();
    placeFrozen();
}

// Moving left onto a column that lies under the frozen ones scrolls it out from under them.
QModelIndex FrozenColumnsView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // With 200 pixels frozen and the cell's left edge at 150, hiddenBy is 50: a scroll value of
    // 300 becomes 250 and the cell starts at 200, just clear of the overlay.
    const int hiddenBy = frozenWidth() - visualRect(current).left();
    if (current.column() >= frozenColumns && hiddenBy > 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hiddenBy);
    return current;
}

void FrozenColumnsView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.column() >= frozenColumns) {
        QTableView::scrollTo(index, hint);
        // The base class counts a cell beneath the overlay as visible, so the covered part is
        // scrolled out afterwards.
        if (index.isValid() && visualRect(index).left() < frozenWidth())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (frozenWidth() - visualRect(index).left()));
        return;
    }
    // A frozen cell is always in view across; only its row needs showing.
    const int scrolled = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(scrolled);
}
