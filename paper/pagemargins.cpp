/*
 * Turns a margin in millimetres into a page layout's margins and a preview's inset, both decided
 * by chosen(), so a value that counts as the default changes neither.
 */
#include "paper/pagemargins.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

#include <algorithm>
#include <cmath>

namespace PageMargins {

std::optional<double> chosen(double millimetres)
{
    // The default is about 3.528 mm: 3.5 is 0.028 away and gives none, 3.6 is 0.072 away and is
    // set.
    if (std::abs(millimetres - defaultMillimetres) < 0.05)
        return std::nullopt;
    return std::clamp(millimetres, leastMillimetres, mostMillimetres);
}

void apply(QPageLayout &layout, double millimetres)
{
    if (const std::optional<double> margin = chosen(millimetres)) {
        // setMargins takes its numbers in the layout's current units, which are points when called
        // from a4Layout, so the units change first.
        layout.setUnits(QPageLayout::Millimeter);
        layout.setMargins(QMarginsF(*margin, *margin, *margin, *margin));
    }
}

QPageLayout a4Layout(double millimetres)
{
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Point);
    apply(layout, millimetres);
    return layout;
}

int previewInset(double millimetres, int sheetWidth)
{
    // For 20 mm on a sheet 420 pixels wide, 16.47 * 420 / 210 rounds to 33.
    const double further = std::max(0.0, millimetres - defaultMillimetres);
    return chosen(millimetres) ? int(std::lround(further * sheetWidth / a4WidthMillimetres)) : 0;
}

} // namespace PageMargins
