#include "rendering/inkbounds.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {

// Darker than this in any channel is ink: a red seal is dark in green and blue.
constexpr uchar whiteFloor = 230;

bool isInk(QRgb pixel)
{
    return qRed(pixel) < whiteFloor || qGreen(pixel) < whiteFloor || qBlue(pixel) < whiteFloor;
}

bool isInk(const uchar *rgb)
{
    return rgb[0] < whiteFloor || rgb[1] < whiteFloor || rgb[2] < whiteFloor;
}

// Which cells of a grid over the page hold any ink.
struct InkGrid
{
    int columns = 0;
    int rows = 0;
    int cellSide = 1;
    QList<bool> cells;

    bool at(int column, int row) const { return cells.at(row * columns + column); }
};

// The least of a run's bytes: none of its pixels is ink where that is white's floor or
// above. Pages are mostly white or lightly shaded, and whole runs are passed over so.
template<int size>
uchar leastByte(const uchar *bytes)
{
    uchar least = 255;
    for (int index = 0; index < size; ++index)
        least = std::min(least, bytes[index]);
    return least;
}

// Marks the cells of one line of RGB32 pixels that hold ink; a cell marked already is
// not looked at again.
void markLine(const QRgb *line, int width, int cellSide, bool *cellRow)
{
    constexpr int run = 4;
    const int runs = width / run;
    for (int index = 0; index < runs; ++index) {
        if (leastByte<run * 4>(reinterpret_cast<const uchar *>(line + run * index)) >= whiteFloor)
            continue;
        for (int x = run * index; x < run * (index + 1); ++x) {
            if (!cellRow[x / cellSide] && isInk(line[x]))
                cellRow[x / cellSide] = true;
        }
    }
    for (int x = runs * run; x < width; ++x) {
        if (isInk(line[x]))
            cellRow[x / cellSide] = true;
    }
}

// The same for RGB888 pixels, eight at a time.
void markLine(const uchar *line, int width, int cellSide, bool *cellRow)
{
    constexpr int run = 8;
    const int runs = width / run;
    for (int index = 0; index < runs; ++index) {
        if (leastByte<run * 3>(line + 3 * run * index) >= whiteFloor)
            continue;
        for (int x = run * index; x < run * (index + 1); ++x) {
            if (!cellRow[x / cellSide] && isInk(line + 3 * x))
                cellRow[x / cellSide] = true;
        }
    }
    for (int x = runs * run; x < width; ++x) {
        if (isInk(line + 3 * x))
            cellRow[x / cellSide] = true;
    }
}

InkGrid gridOf(const QImage &page, int cellSide)
{
    InkGrid grid;
    grid.cellSide = cellSide;
    grid.columns = (page.width() + cellSide - 1) / cellSide;
    grid.rows = (page.height() + cellSide - 1) / cellSide;
    grid.cells.fill(false, qsizetype(grid.columns) * grid.rows);
    const bool rgb888 = page.format() == QImage::Format_RGB888;
    for (int y = 0; y < page.height(); ++y) {
        bool *cellRow = grid.cells.data() + qsizetype(y / cellSide) * grid.columns;
        if (rgb888)
            markLine(page.constScanLine(y), page.width(), cellSide, cellRow);
        else
            markLine(reinterpret_cast<const QRgb *>(page.constScanLine(y)), page.width(), cellSide, cellRow);
    }
    return grid;
}

// The cells of ink that belong to something larger than a speck: a group of touching
// cells that spans more than three cells (a millimetre and a half) either way.
QRect boundsOfMarks(const InkGrid &grid)
{
    QList<bool> seen(grid.cells.size(), false);
    QRect bounds;
    QList<int> stack;
    for (int start = 0; start < grid.cells.size(); ++start) {
        if (!grid.cells.at(start) || seen.at(start))
            continue;
        QRect group(start % grid.columns, start / grid.columns, 1, 1);
        stack = {start};
        seen[start] = true;
        while (!stack.isEmpty()) {
            const int cell = stack.takeLast();
            const int column = cell % grid.columns, row = cell / grid.columns;
            group |= QRect(column, row, 1, 1);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int c = column + dx, r = row + dy;
                    if (c < 0 || r < 0 || c >= grid.columns || r >= grid.rows)
                        continue;
                    const int next = r * grid.columns + c;
                    if (grid.cells.at(next) && !seen.at(next)) {
                        seen[next] = true;
                        stack.append(next);
                    }
                }
            }
        }
        if (group.width() > 3 || group.height() > 3)
            bounds |= group;
    }
    return bounds;
}

} // namespace

QRect inkBounds(const QImage &page, double dotsPerMillimetre)
{
    if (page.isNull() || (page.format() != QImage::Format_RGB32 && page.format() != QImage::Format_RGB888))
        return {};
    // Cells of half a millimetre: a speck under a millimetre spans three at the most.
    const int cellSide = std::max(1, int(std::lround(dotsPerMillimetre / 2)));
    const InkGrid grid = gridOf(page, cellSide);
    const QRect cells = boundsOfMarks(grid);
    if (cells.isEmpty())
        return {};
    const int margin = int(std::lround(2 * dotsPerMillimetre));
    const QRect ink(cells.left() * cellSide, cells.top() * cellSide, cells.width() * cellSide, cells.height() * cellSide);
    return ink.adjusted(-margin, -margin, margin, margin) & page.rect();
}
