#pragma once

#include <optional>

#include <QPageLayout>

// The paper every sheet is printed on: A4, portrait.
inline constexpr double a4WidthMillimetres = 210;
inline constexpr double a4HeightMillimetres = 297;

// The white border around each exported or printed sheet, the same on all four sides.
// By default it is the PDF printer's own, 10 pt (about 3.5 mm); the user may choose from
// 0 to 20 mm, for printers whose unprintable border reaches further in.
namespace PageMargins {

constexpr double defaultMillimetres = 10 / 72.0 * 25.4;
constexpr double leastMillimetres = 0;
constexpr double mostMillimetres = 20;

// The margin to set, or none where millimetres is the default as a box shows it (to a
// tenth of a millimetre): the page keeps its own.
std::optional<double> chosen(double millimetres);

void apply(QPageLayout &layout, double millimetres);
// An A4 portrait page with the margin given: by default 10 pt, as Qt's PDF writer and
// its PDF printer have it.
QPageLayout a4Layout(double millimetres);

// How much further in than the default the sheets' content lies, in pixels of a preview
// sheet sheetWidth wide (an A4 page's width); nothing for a smaller margin.
int previewInset(double millimetres, int sheetWidth);

} // namespace PageMargins
