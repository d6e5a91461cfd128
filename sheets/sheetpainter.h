#pragma once

#include "sheets/sheetlayout.h"

#include <QImage>
#include <QList>

class QPainter;

// How an invoice image reaches the surface.
enum class ImageDrawing {
    // Scaled smoothly to its place first, then drawn pixel for pixel: for the screen.
    PreScaled,
    // Drawn into its place at its own resolution, never enlarged, and marked lossless
    // where that stores smaller: for PDF pages, which then carry the invoice's own
    // pixels instead of many times as many.
    OwnResolution,
};

// Paints one sheet of the layout: images[i] in cell i, each placed (and turned) where
// the layout says, then the grey dashed cut lines. Null images leave their cell as it
// was. The painter must be active, with its origin at the sheet's top-left corner.
void paintSheet(QPainter &painter, const SheetLayout &layout, const QList<QImage> &images,
                ImageDrawing drawing = ImageDrawing::PreScaled);
// The same without the cut lines, as a paste sheet has none.
void paintInvoices(QPainter &painter, const SheetLayout &layout, const QList<QImage> &images,
                   ImageDrawing drawing = ImageDrawing::PreScaled);
