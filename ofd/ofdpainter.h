#pragma once

#include "ofd/ofdpage.h"

#include <QImage>

// Paints a page model at dpi on white paper, an RGB32 image that the page fills. Null
// when the size is degenerate.
QImage paintOfdPage(const OfdPage &page, double dpi);
