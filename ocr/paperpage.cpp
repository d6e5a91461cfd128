#include "ocr/paperpage.h"

#include <QLineF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// The width the sheet is looked for at: its edges need no more.
constexpr int searchWidth = 400;
// A sheet fills at least this share of a photo of it; less is something else in a picture.
constexpr double leastPaperShare = 0.15;
// Paper that fills more than this is a scan or a screenshot: there is no table to cut off.
constexpr double mostPaperShare = 0.92;

// The grey level that best parts the light pixels from the dark (Otsu's method).
int partingLevel(const QImage &grey)
{
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[line[x]];
    }
    const double pixels = double(grey.width()) * grey.height();
    double sumAll = 0;
    for (int level = 0; level < 256; ++level)
        sumAll += double(level) * histogram[level];
    double darkCount = 0, darkSum = 0, bestSpread = -1;
    int best = 128;
    for (int level = 0; level < 256; ++level) {
        darkCount += histogram[level];
        darkSum += double(level) * histogram[level];
        const double lightCount = pixels - darkCount;
        if (darkCount == 0 || lightCount == 0)
            continue;
        const double darkMean = darkSum / darkCount;
        const double lightMean = (sumAll - darkSum) / lightCount;
        const double spread = darkCount * lightCount * (darkMean - lightMean) * (darkMean - lightMean);
        if (spread > bestSpread) {
            bestSpread = spread;
            best = level;
        }
    }
    return best;
}

// The pixels of the largest light region, as a mask of the picture's size.
std::vector<bool> largestLightRegion(const QImage &grey, int level, qsizetype *size)
{
    const int width = grey.width(), height = grey.height();
    std::vector<int> region(size_t(width) * height, -1);
    std::vector<int> stack;
    int largest = -1;
    qsizetype largestSize = 0;
    for (int start = 0; start < width * height; ++start) {
        if (region[start] >= 0 || grey.constScanLine(start / width)[start % width] <= level)
            continue;
        qsizetype count = 0;
        stack.push_back(start);
        region[start] = start;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            ++count;
            const int x = at % width, y = at / width;
            for (const auto &[dx, dy] : {std::pair(1, 0), std::pair(-1, 0), std::pair(0, 1), std::pair(0, -1)}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    continue;
                const int next = ny * width + nx;
                if (region[next] < 0 && grey.constScanLine(ny)[nx] > level) {
                    region[next] = start;
                    stack.push_back(next);
                }
            }
        }
        if (count > largestSize) {
            largestSize = count;
            largest = start;
        }
    }
    std::vector<bool> mask(region.size());
    for (size_t index = 0; index < region.size(); ++index)
        mask[index] = region[index] == largest && largest >= 0;
    *size = largestSize;
    return mask;
}

double area(const QPolygonF &quad)
{
    double twice = 0;
    for (int index = 0; index < quad.size(); ++index) {
        const QPointF &a = quad.at(index), &b = quad.at((index + 1) % quad.size());
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

} // namespace

std::optional<QPolygonF> paperCorners(const QImage &photo)
{
    if (photo.width() < 2 * searchWidth)
        return std::nullopt;
    const QImage grey = photo.scaledToWidth(searchWidth, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
    qsizetype paperPixels = 0;
    const std::vector<bool> paper = largestLightRegion(grey, partingLevel(grey), &paperPixels);
    const double pixels = double(grey.width()) * grey.height();
    if (paperPixels < leastPaperShare * pixels || paperPixels > mostPaperShare * pixels)
        return std::nullopt;
    // The corners are where the sheet reaches furthest along each diagonal.
    std::array<QPointF, 4> corners;
    std::array<double, 4> reach{1e9, -1e9, -1e9, 1e9}; // x + y least, x - y most, x + y most, x - y least
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            if (!paper[size_t(y) * grey.width() + x])
                continue;
            const double sum = x + y, difference = x - y;
            if (sum < reach[0]) { reach[0] = sum; corners[0] = QPointF(x, y); }
            if (difference > reach[1]) { reach[1] = difference; corners[1] = QPointF(x + 1, y); }
            if (sum > reach[2]) { reach[2] = sum; corners[2] = QPointF(x + 1, y + 1); }
            if (difference < reach[3]) { reach[3] = difference; corners[3] = QPointF(x, y + 1); }
        }
    }
    const double scale = double(photo.width()) / grey.width();
    QPolygonF quad;
    for (const QPointF &corner : corners)
        quad << corner * scale;
    // A sheet fills the shape its corners make; a region that does not is no sheet.
    if (area(quad) < 0.5 * paperPixels * scale * scale || area(quad) > 1.25 * paperPixels * scale * scale)
        return std::nullopt;
    return quad;
}

QImage flattenedPaper(const QImage &photo, const QPolygonF &corners)
{
    const double width = std::max(QLineF(corners[0], corners[1]).length(), QLineF(corners[3], corners[2]).length());
    const double height = std::max(QLineF(corners[0], corners[3]).length(), QLineF(corners[1], corners[2]).length());
    const QRectF flat(0, 0, std::round(width), std::round(height));
    QTransform unwarp;
    if (flat.isEmpty()
        || !QTransform::quadToQuad(corners, QPolygonF({flat.topLeft(), flat.topRight(), flat.bottomRight(), flat.bottomLeft()}),
                                   unwarp))
        return photo;
    QImage paper(flat.size().toSize(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(unwarp);
    painter.drawImage(0, 0, photo);
    return paper;
}
