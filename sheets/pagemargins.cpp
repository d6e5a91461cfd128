/*
 * Sets one margin on all four sides, unless it is the default; printing, export and preview all
 * ask chosen, so they agree on that.
 */
#include "sheets/pagemargins.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace PageMargins {

std::optional<double> chosen(double millimetres)
{
    // The default is 3.53 mm and a box shows 3.5; they differ by 0.03, so nothing is set.
    if (std::abs(millimetres - defaultMillimetres) < 0.05)
        return std::nullopt;
    return std::clamp(millimetres, leastMillimetres, mostMillimetres);
}

void apply(QPageLayout &layout, double millimetres)
{
    if (const std::optional<double> margin = chosen(millimetres)) {
        layout.setUnits(QPageLayout::Millimeter);
        layout.setMargins(QMarginsF(*margin, *margin, *margin, *margin));
    }
}

void apply(QPrinter &printer, double millimetres)
{
    if (const std::optional<double> margin = chosen(millimetres))
        printer.setPageMargins(QMarginsF(*margin, *margin, *margin, *margin), QPageLayout::Millimeter);
}

int previewInset(double millimetres, int sheetWidth)
{
    // For 20 mm on a sheet 420 pixels wide: 16.47 * 420 / 210 = 32.9, so 33 pixels.
    const double further = std::max(0.0, millimetres - defaultMillimetres);
    return chosen(millimetres) ? int(std::lround(further * sheetWidth / a4WidthMillimetres)) : 0;
}

} // namespace PageMargins
