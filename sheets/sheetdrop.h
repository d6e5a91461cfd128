#pragma once

#include "sheets/sheetlayout.h"

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

// Where an invoice dragged over a sheet would go: before or after the invoice of a cell
// (dropped near its edge, between two), or in its place, the two trading places (dropped
// on its middle). Cells are numbered as the sheets show them, from the first sheet's first.
struct SheetDrop
{
    enum Kind { Nowhere, Before, After, Swap };
    Kind kind = Nowhere;
    qsizetype cell = -1;

    bool operator==(const SheetDrop &other) const { return kind == other.kind && cell == other.cell; }
};

// The drop at point (in the coordinates of layout's sheet) on a sheet whose first cell is
// first and which holds count invoices. A point in an empty place, or in the sheet's
// margin beyond its last invoice, goes after that invoice; nowhere on a sheet of none.
SheetDrop dropOnSheet(const SheetLayout &layout, qsizetype first, qsizetype count, const QPoint &point);

// Where the drop is shown on its sheet: the cell for a swap, a bar across its leading or
// trailing edge for an insertion.
QRect dropMark(const SheetLayout &layout, qsizetype first, const SheetDrop &drop);

// Whether point lies in a place of the sheet that holds no invoice.
bool isEmptyPlace(const SheetLayout &layout, qsizetype count, const QPoint &point);

// The list's order once the invoice of cell dragged is dropped: each entry the row that
// stands there (cellRows gives each cell's row, a row of several copies in cells one after
// another). Nothing where the drop changes nothing.
std::optional<QList<qsizetype>> droppedOrder(qsizetype rowCount, const QList<qsizetype> &cellRows, qsizetype dragged,
                                             const SheetDrop &drop);
