#include "ocr/seals.h"

#include <QList>
#include <QRect>

#include <algorithm>
#include <vector>

namespace {

// The width seals are looked for at.
constexpr int searchWidth = 400;
// A seal is 40 mm across or so: on invoices 100 to 300 mm wide, this share of the width.
constexpr double leastSealShare = 0.06;
constexpr double mostSealShare = 0.4;

// The red of a seal's ink: far redder than it is green or blue.
bool isSealRed(QRgb pixel)
{
    return qRed(pixel) >= 130 && qRed(pixel) - qGreen(pixel) >= 70 && qRed(pixel) - qBlue(pixel) >= 70;
}

// Seal-red pixels this close belong to one shape: a thin ring, sampled small or stamped
// unevenly, breaks into arcs that are one seal.
constexpr int reach = 2;

// The bounds of each group of seal-red pixels close together.
QList<QRect> redShapes(const QImage &small)
{
    const int width = small.width(), height = small.height();
    std::vector<bool> red(size_t(width) * height), seen(red.size());
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(small.constScanLine(y));
        for (int x = 0; x < width; ++x)
            red[size_t(y) * width + x] = isSealRed(line[x]);
    }
    QList<QRect> shapes;
    std::vector<int> stack;
    for (int start = 0; start < width * height; ++start) {
        if (!red[start] || seen[start])
            continue;
        QRect bounds(start % width, start / width, 1, 1);
        stack.push_back(start);
        seen[start] = true;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % width, y = at / width;
            bounds |= QRect(x, y, 1, 1);
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const int next = ny * width + nx;
                    if (red[next] && !seen[next]) {
                        seen[next] = true;
                        stack.push_back(next);
                    }
                }
            }
        }
        shapes.append(bounds);
    }
    return shapes;
}

bool isSealShaped(const QRect &shape, int pageWidth)
{
    const double side = std::max(shape.width(), shape.height());
    const double aspect = double(shape.width()) / shape.height();
    return side >= leastSealShare * pageWidth && side <= mostSealShare * pageWidth && aspect >= 0.5 && aspect <= 2.5;
}

bool isReddish(QRgb pixel)
{
    return qRed(pixel) >= 120 && qRed(pixel) - qGreen(pixel) >= 40 && qRed(pixel) - qBlue(pixel) >= 40;
}

// The paper's colour under a seal: the median of what is not red about it. A photo's paper
// is seldom white, and white letters on grey paper are still letters to OCR.
QRgb paperUnder(const QImage &page, const QRect &seal)
{
    std::vector<int> reds, greens, blues;
    for (int y = seal.top(); y <= seal.bottom(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = seal.left(); x <= seal.right(); x += 2) {
            if (isReddish(line[x]))
                continue;
            reds.push_back(qRed(line[x]));
            greens.push_back(qGreen(line[x]));
            blues.push_back(qBlue(line[x]));
        }
    }
    if (reds.empty())
        return qRgb(255, 255, 255);
    const auto median = [](std::vector<int> &levels) {
        std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
        return levels[levels.size() / 2];
    };
    return qRgb(median(reds), median(greens), median(blues));
}

} // namespace

void liftSeals(QImage &page)
{
    if (page.isNull() || page.width() < searchWidth)
        return;
    const QImage small = page.scaledToWidth(searchWidth, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    const double scale = double(page.width()) / small.width();
    page = page.convertToFormat(QImage::Format_RGB32);
    for (const QRect &shape : redShapes(small)) {
        if (!isSealShaped(shape, small.width()))
            continue;
        const QRect seal = QRect(QPoint(int(shape.left() * scale), int(shape.top() * scale)),
                                 QPoint(int((shape.right() + 1) * scale), int((shape.bottom() + 1) * scale)))
                                   .adjusted(-4, -4, 4, 4)
                                   .intersected(page.rect());
        const QRgb paper = paperUnder(page, seal);
        for (int y = seal.top(); y <= seal.bottom(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
            for (int x = seal.left(); x <= seal.right(); ++x) {
                // The seal's edges, blended with the paper, are lighter and less red.
                if (isReddish(line[x]))
                    line[x] = paper;
            }
        }
    }
}
