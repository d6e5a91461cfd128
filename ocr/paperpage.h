#pragma once

#include <QImage>
#include <QPolygonF>

#include <optional>

// The sheet of paper in a photo taken of it on a darker table: its four corners in the
// photo's pixels (top left, top right, bottom right, bottom left). Nothing when the
// picture is all paper (a scan, a screenshot) or shows no sheet.
std::optional<QPolygonF> paperCorners(const QImage &photo);

// The sheet within corners, seen from straight above: its perspective undone, its
// size the longer of each pair of opposite sides.
QImage flattenedPaper(const QImage &photo, const QPolygonF &corners);
