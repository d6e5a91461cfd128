#pragma once

#include "invoicefacts/textfacts.h"
#include "invoices/loadfailure.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

namespace poppler {
class document;
}

// Highest pixel count of a rendered invoice page (about 160 MB of pixels). An A4 page
// at 200 dpi has 3.9 million; larger pages are rendered at a lower resolution to stay
// within it, where the renderer would otherwise fail and hand back a 1 x 1 image.
inline constexpr double maxInvoicePixels = 40'000'000;

// Resolution at which invoices are rendered, in dots per inch.
inline constexpr double invoiceDpi = 200.0;

// One PDF file opened for reading, through the PDF library.
class InvoicePdf
{
public:
    // The opened file, or nullptr when it cannot be read, is not a PDF, is damaged
    // beyond repair or needs a password; failure, when given, gets which.
    static std::unique_ptr<InvoicePdf> open(const QString &path, LoadFailure *failure = nullptr);
    // Sets the library up, as the first open() otherwise does.
    static void prepare();
    ~InvoicePdf();

    // The first page, in page order, that renders: the whole page at 200 dpi (less for
    // pages too large for that), unrotated, in RGB32 pixels that the image owns and
    // nobody changes. A page with a side of one pixel does not count. Null if none renders.
    // pageIndex, when given, gets the page's index.
    QImage renderFirstValidPage(int *pageIndex = nullptr) const;
    // The text of the page at index, with where each run stands (in points).
    QList<PageText> pageText(int index) const;
    // Whether a page failed to render for want of memory.
    bool ranOutOfMemory() const { return memoryRanOut; }

private:
    explicit InvoicePdf(std::unique_ptr<poppler::document> document);

    std::unique_ptr<poppler::document> document;
    mutable bool memoryRanOut = false;
};

// The resolution at which a page of the given size in points is rendered: 200 dpi, or
// less where the rounded pixel size would exceed the pixel budget; 0 if no resolution
// keeps it within.
double renderResolutionFor(double widthPoints, double heightPoints);

// The pixel size of a page of the given size in points rendered at dpi; each side is
// rounded to whole pixels, and is at least one. Empty if it does not fit an int.
QSize renderedPixels(double widthPoints, double heightPoints, double dpi);
