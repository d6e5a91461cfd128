/*
 * Turns a pointer position on one sheet into a drop, a drop into the mark that shows it, and a
 * drop into a new order of the list. Slots count within a sheet and cells across all sheets:
 * dropOnSheet adds first to a slot, and dropMark takes the same first off again. droppedOrder then
 * goes from cells to rows through cellRows.
 */
#include "sheets/sheetdrop.h"

#include "invoicelist/invoicelist.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// The share of a cell at either edge, along the way the sheet is read, that inserts
// rather than swaps.
constexpr double edgeShare = 0.25;
// The thickness of the bar that shows an insertion.
constexpr int barThickness = 6;

// Whether the layout's cells run across (the grid) rather than down.
bool runsAcross(const SheetLayout &layout)
{
    return layout.cell(1).top() == layout.cell(0).top() && layout.invoicesPerSheet() > 1;
}

QRect sheetRect(const SheetLayout &layout)
{
    // The last slot is the bottom right one, so these two cells span all the others.
    const int last = layout.invoicesPerSheet() - 1;
    return layout.cell(0).united(layout.cell(last));
}

// The slot nearest point: the one it lies in, or the one whose cell is closest.
int nearestSlot(const SheetLayout &layout, const QPoint &point)
{
    int nearest = 0;
    int nearestDistance = std::numeric_limits<int>::max();
    for (int slot = 0; slot < layout.invoicesPerSheet(); ++slot) {
        const QRect cell = layout.cell(slot);
        const int dx = std::max({cell.left() - point.x(), 0, point.x() - cell.right()});
        const int dy = std::max({cell.top() - point.y(), 0, point.y() - cell.bottom()});
        // The distance is 0 inside a cell, and dx plus dy outside it. Of the 4 pixels between two
        // cells, the first two go to the earlier cell and the last two to the later.
        if (dx + dy < nearestDistance) {
            nearestDistance = dx + dy;
            nearest = slot;
        }
    }
    return nearest;
}

} // namespace

SheetDrop dropOnSheet(const SheetLayout &layout, qsizetype first, qsizetype count, const QPoint &point)
{
    if (count <= 0)
        return {};
    const int slot = nearestSlot(layout, point);
    // Invoices fill the slots from 0, so this place is empty: with first 4 and count 3, slot 3
    // gives After cell 6.
    if (slot >= count)
        return {SheetDrop::After, first + count - 1};
    const QRect cell = layout.cell(slot);
    const bool across = runsAcross(layout);
    // Falls below 0 or above 1 for a point outside the cell, which then inserts. In a cell 400
    // high, offsets 100 to 300 swap.
    const double along = across ? double(point.x() - cell.left()) / cell.width()
                                : double(point.y() - cell.top()) / cell.height();
    if (along < edgeShare)
        return {SheetDrop::Before, first + slot};
    if (along > 1 - edgeShare)
        return {SheetDrop::After, first + slot};
    return {SheetDrop::Swap, first + slot};
}

QRect dropMark(const SheetLayout &layout, qsizetype first, const SheetDrop &drop)
{
    if (drop.kind == SheetDrop::Nowhere)
        return {};
    const QRect cell = layout.cell(int(drop.cell - first));
    if (drop.kind == SheetDrop::Swap)
        return cell;
    const bool across = runsAcross(layout);
    const int edge = drop.kind == SheetDrop::Before ? (across ? cell.left() : cell.top())
                                                    : (across ? cell.right() + 1 : cell.bottom() + 1);
    const QRect bar = across ? QRect(edge - barThickness / 2, cell.top(), barThickness, cell.height())
                             : QRect(cell.left(), edge - barThickness / 2, cell.width(), barThickness);
    // Half of a bar on the sheet's outer edge would lie off the sheet: one at left edge 0 starts
    // at -3 and keeps only pixels 0 to 2.
    return bar.intersected(sheetRect(layout).adjusted(0, 0, 1, 1));
}

bool isEmptyPlace(const SheetLayout &layout, qsizetype count, const QPoint &point)
{
    // Unlike dropOnSheet this takes no nearest cell, so a point between cells is in no empty
    // place.
    for (int slot = int(count); slot < layout.invoicesPerSheet(); ++slot) {
        if (layout.cell(slot).contains(point))
            return true;
    }
    return false;
}

std::optional<QList<qsizetype>> droppedOrder(qsizetype rowCount, const QList<qsizetype> &cellRows, qsizetype dragged,
                                             const SheetDrop &drop)
{
    if (drop.kind == SheetDrop::Nowhere || dragged < 0 || dragged >= cellRows.size() || drop.cell < 0
        || drop.cell >= cellRows.size())
        return std::nullopt;
    const qsizetype row = cellRows.at(dragged);
    const qsizetype target = cellRows.at(drop.cell);
    QList<qsizetype> order;
    if (drop.kind == SheetDrop::Swap) {
        // Two copies of one row have nothing to trade.
        if (target == row)
            return std::nullopt;
        order.resize(rowCount);
        std::iota(order.begin(), order.end(), 0);
        // Of four rows, trading 0 and 2 gives 2, 1, 0, 3.
        std::swap(order[row], order[target]);
        return order;
    }
    // A gap between rows, numbered by the row after it. Row 2 already stands between gaps 2 and 3,
    // so either leaves the order as it is.
    const qsizetype destination = drop.kind == SheetDrop::Before ? target : target + 1;
    if (destination == row || destination == row + 1)
        return std::nullopt;
    return movedOrder(rowCount, {row}, destination);
}
