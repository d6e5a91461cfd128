#pragma once

#include "ofd/ofdpage.h"

#include <QImage>
#include <QString>

// Paints a page model at dpi on an image that the page fills: white paper in RGB32 by
// default, or clear paper in premultiplied ARGB32. Null when the size is degenerate.
QImage paintOfdPage(const OfdPage &page, double dpi, const QColor &paper = Qt::white);

// The first page of an OFD file at 200 dpi (less for a page too large for that), as a
// PDF invoice's is rendered. Null when the file is no OFD document or its page is
// degenerate.
QImage renderFirstOfdPage(const QString &path);
