#pragma once

#include "keptpage/pagesize.h"

#include <QLine>
#include <QList>
#include <QRect>
#include <QSizeF>

// Where the invoices of one sheet go: the sheet is cut into cells of equal size, in
// rows one above the other or, for four invoices, in a 2 x 2 grid (six, as a paste sheet
// holds tickets: 2 x 3), with a 4-pixel band
// between neighbouring cells that holds a dashed cut line. A value: every surface (the
// preview, a PDF page, a printer page) asks it where each cell and cut line lies.
class SheetLayout
{
public:
    // The numbers of invoices per sheet that the window offers, and the first of them.
    static QList<int> choices();
    static bool isChoice(int invoicesPerSheet);

    SheetLayout(int invoicesPerSheet, const QSizeF &sheetSize);

    int invoicesPerSheet() const { return columns * rows; }
    qsizetype sheetCount(qsizetype invoiceCount) const;

    // The cell of the invoice at slot (0 is the top left one, then across, then down).
    QRect cell(int slot) const;
    QSize cellSize() const { return {cellWidth, cellHeight}; }
    // The cut lines, each from one edge of the sheet to the other, on the middle row or
    // column of its band.
    QList<QLine> cutLines() const;

    // Where an image of imageSize goes in its cell: as large as the cell allows keeping
    // its aspect ratio, centred. Turned images (see turns()) cover the returned rectangle
    // turned. Empty when nothing can be drawn.
    QRect placement(const QSize &imageSize, int slot) const;
    // Whether images may be turned at all: only in the grid.
    bool turnsInvoices() const { return columns > 1; }
    // Whether the image is drawn a quarter turn anticlockwise, its top at the cell's
    // left edge, as a landscape page is printed on portrait paper.
    bool turns(const QSize &imageSize) const;

    // The size an image of imageSize is scaled to before it is turned into place.
    QSize uprightSize(const QSize &imageSize) const;

private:
    static constexpr int band = 4;

    int columns;
    int rows;
    int wholeWidth;
    int wholeHeight;
    int cellWidth;
    int cellHeight;
};

// The images of sheet number sheet, of a layout of perSheet invoices.
template<typename Image>
QList<Image> sheetImages(const QList<Image> &images, qsizetype sheet, int perSheet)
{
    return images.mid(sheet * perSheet, perSheet);
}
