#include "keptpage/pagesize.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Pixels of one side of a page rendered at dpi, rounded as the renderer does, at least one.
double renderedSide(double points, double dpi)
{
    return std::max(1.0, std::round(std::abs(points) * dpi / 72.0));
}

} // namespace

QSize renderedPixels(double widthPoints, double heightPoints, double dpi)
{
    const double width = renderedSide(widthPoints, dpi);
    const double height = renderedSide(heightPoints, dpi);
    if (!std::isfinite(width) || !std::isfinite(height) || width > INT_MAX || height > INT_MAX)
        return {};
    return QSize(int(width), int(height));
}

double renderResolutionFor(double widthPoints, double heightPoints)
{
    if (!std::isfinite(widthPoints) || !std::isfinite(heightPoints))
        return 0;
    const auto pixelCount = [&](double dpi) {
        return renderedSide(widthPoints, dpi) * renderedSide(heightPoints, dpi);
    };
    double dpi = invoiceDpi;
    const double pixels = pixelCount(dpi);
    if (pixels <= maxInvoicePixels)
        return dpi;
    dpi *= std::sqrt(maxInvoicePixels / pixels);
    // Rounding each side up can still overshoot the budget by a little.
    for (int step = 0; step < 1000 && pixelCount(dpi) > maxInvoicePixels; ++step)
        dpi *= 0.999;
    return pixelCount(dpi) <= maxInvoicePixels ? dpi : 0;
}

QSize fittedSize(const QSize &imageSize, const QSize &box)
{
    if (box.isEmpty() || imageSize.isEmpty())
        return {0, 0};
    const QSize fitted = imageSize.scaled(box, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}
