#include "rendering/inkbounds.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Darker than this in any channel is ink: a red seal is dark in green and blue.
constexpr int whiteFloor = 230;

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

// Whether a run's bytes are all white: pages are mostly white, and whole runs are passed
// over while they are.
template<int size>
bool allWhite(const uchar *bytes)
{
    quint64 words[size / 8];
    std::memcpy(words, bytes, size);
    quint64 all = ~quint64(0);
    for (const quint64 word : words)
        all &= word;
    return all == ~quint64(0);
}

// Marks the cells of the pixels from first to end that hold ink, looking at no more pixels
// of a cell once it is marked. inkAt(x) says whether pixel x is ink.
template<typename InkAt>
void markPixels(int first, int end, int cellSide, bool *cellRow, InkAt inkAt)
{
    for (int x = first; x < end;) {
        const int cell = x / cellSide;
        const int cellEnd = std::min(end, (cell + 1) * cellSide);
        for (; x < cellEnd && !cellRow[cell]; ++x)
            cellRow[cell] = inkAt(x);
        x = cellEnd;
    }
}

// Marks the cells of one line of pixels that hold ink, a run of pixels at a time.
template<int run, int bytesPerPixel, typename InkAt>
void markLine(const uchar *line, int width, int cellSide, bool *cellRow, InkAt inkAt)
{
    const int runs = width / run;
    for (int index = 0; index < runs; ++index) {
        if (!allWhite<run * bytesPerPixel>(line + bytesPerPixel * run * index))
            markPixels(run * index, run * (index + 1), cellSide, cellRow, inkAt);
    }
    markPixels(runs * run, width, cellSide, cellRow, inkAt);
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
        const uchar *line = page.constScanLine(y);
        bool *cellRow = grid.cells.data() + qsizetype(y / cellSide) * grid.columns;
        if (rgb888) {
            markLine<8, 3>(line, page.width(), cellSide, cellRow, [line](int x) { return isInk(line + 3 * x); });
        } else {
            const auto *pixels = reinterpret_cast<const QRgb *>(line);
            markLine<4, 4>(line, page.width(), cellSide, cellRow, [pixels](int x) { return isInk(pixels[x]); });
        }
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
        QPoint topLeft(start % grid.columns, start / grid.columns);
        QPoint bottomRight = topLeft;
        stack = {start};
        seen[start] = true;
        while (!stack.isEmpty()) {
            const int cell = stack.takeLast();
            const int column = cell % grid.columns, row = cell / grid.columns;
            topLeft = QPoint(std::min(topLeft.x(), column), std::min(topLeft.y(), row));
            bottomRight = QPoint(std::max(bottomRight.x(), column), std::max(bottomRight.y(), row));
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
        const QRect group(topLeft, bottomRight);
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
