#pragma once

#include <QFont>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>

// The face the printed pages' own text is set in: the first of those found on the home
// platform and on Linux whose text a PDF reader reads back as written.
QString printedTextFamily();

// Millimetres of an A4 portrait page in the painter's coordinates, for pages laid out in
// millimetres (the summary, paste sheets). The painter is not scaled: type is sized in the
// device's own pixels, so that it is drawn as crisply as it can be.
class QPainter;

// Makes the painter's font smaller, in its pixels, until text is no wider than width:
// text that must be printed whole (a figure, a sum in capitals) fits where it stands.
void shrinkFontToFit(QPainter &painter, const QString &text, qreal width);

class PaperScale
{
public:
    explicit PaperScale(const QRectF &paper);

    QRectF rect(double x, double y, double width, double height) const;
    QPointF point(double x, double y) const { return rect(x, y, 0, 0).topLeft(); }
    QLineF line(double x1, double y1, double x2, double y2) const { return {point(x1, y1), point(x2, y2)}; }
    double length(double millimetres) const { return millimetres * perMillimetre; }
    // The printed face at points, in the device's pixels.
    QFont font(double points, bool bold = false) const;

private:
    QPointF origin;
    double perMillimetre;
};
