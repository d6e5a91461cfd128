#pragma once

#include <QImage>
#include <QRect>

// The part of a rendered page (RGB32 or RGB888) that carries ink: everything darker than
// near-white, specks smaller than about a millimetre left out, with a margin of two
// millimetres; a seal or a border line at the edge is ink like any other. An empty
// rectangle for a page without ink. dotsPerMillimetre is the page's resolution.
QRect inkBounds(const QImage &page, double dotsPerMillimetre);
