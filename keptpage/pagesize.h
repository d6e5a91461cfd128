#pragma once

#include <QSize>

// Highest pixel count of a rendered invoice page (about 160 MB of pixels). An A4 page
// at 200 dpi has 3.9 million; larger pages are rendered at a lower resolution to stay
// within it, where the renderer would otherwise fail and hand back a 1 x 1 image.
inline constexpr double maxInvoicePixels = 40'000'000;

// Resolution at which invoices are rendered, in dots per inch.
inline constexpr double invoiceDpi = 200.0;

// The resolution at which a page of the given size in points is rendered: 200 dpi, or
// less where the rounded pixel size would exceed the pixel budget; 0 if no resolution
// keeps it within.
double renderResolutionFor(double widthPoints, double heightPoints);

// The pixel size of a page of the given size in points rendered at dpi; each side is
// rounded to whole pixels, and is at least one. Empty if it does not fit an int.
QSize renderedPixels(double widthPoints, double heightPoints, double dpi);

// The size that QImage::scaled gives an image of imageSize fitted into box keeping its
// aspect ratio; empty if the box is empty.
QSize fittedSize(const QSize &imageSize, const QSize &box);
