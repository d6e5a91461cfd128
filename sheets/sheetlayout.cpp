#include "sheets/sheetlayout.h"

namespace {

// Turning must gain at least this much in each direction to be worth a turned invoice.
constexpr double clearlyLarger = 1.25;

} // namespace

QList<int> SheetLayout::choices()
{
    return {2, 3, 4};
}

bool SheetLayout::isChoice(int invoicesPerSheet)
{
    return choices().contains(invoicesPerSheet);
}

SheetLayout::SheetLayout(int invoicesPerSheet, const QSizeF &sheetSize)
    : columns(invoicesPerSheet == 4 || invoicesPerSheet == 6 ? 2 : 1)
    , rows(qMax(1, invoicesPerSheet / columns))
    , wholeWidth(int(sheetSize.width()))
    , wholeHeight(int(sheetSize.height()))
    // In real numbers, truncated toward zero: a printer page has fractional pixels.
    , cellWidth(int((sheetSize.width() - band * (columns - 1)) / columns))
    , cellHeight(int((sheetSize.height() - band * (rows - 1)) / rows))
{
}

qsizetype SheetLayout::sheetCount(qsizetype invoiceCount) const
{
    const int perSheet = invoicesPerSheet();
    return (invoiceCount + perSheet - 1) / perSheet;
}

QRect SheetLayout::cell(int slot) const
{
    const int column = slot % columns;
    const int row = slot / columns;
    return {column * (cellWidth + band), row * (cellHeight + band), cellWidth, cellHeight};
}

QList<QLine> SheetLayout::cutLines() const
{
    QList<QLine> lines;
    for (int row = 1; row < rows; ++row) {
        const int y = row * (cellHeight + band) - band / 2;
        lines.append(QLine(0, y, wholeWidth, y));
    }
    for (int column = 1; column < columns; ++column) {
        const int x = column * (cellWidth + band) - band / 2;
        lines.append(QLine(x, 0, x, wholeHeight));
    }
    return lines;
}

// Only the grid turns invoices: its quarters are portrait while most invoices are
// landscape, so a turned invoice there is up to 1.41 times as large. An invoice is
// turned when that lets it be drawn at least a quarter larger: on an A4 sheet, a page at
// least 1.25 times as wide as it is high. Squarer and portrait pages stay upright, and
// rows keep every invoice upright, as it reads when the sheet is cut.
bool SheetLayout::turns(const QSize &imageSize) const
{
    if (!turnsInvoices())
        return false;
    const QSize upright = fittedSize(imageSize, cellSize());
    const QSize turned = fittedSize(imageSize, cellSize().transposed());
    return turned.width() >= clearlyLarger * upright.width() && !upright.isEmpty();
}

QSize SheetLayout::uprightSize(const QSize &imageSize) const
{
    return fittedSize(imageSize, turns(imageSize) ? cellSize().transposed() : cellSize());
}

QRect SheetLayout::placement(const QSize &imageSize, int slot) const
{
    const QSize upright = uprightSize(imageSize);
    if (upright.isEmpty())
        return {};
    const QSize size = turns(imageSize) ? upright.transposed() : upright;
    const QRect box = cell(slot);
    return {box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
            size.width(), size.height()};
}

