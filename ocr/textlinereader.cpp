#include "ocr/textlinereader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace {

// The detector reads a copy whose longer side is at most this, its sides multiples of
// its stride: an invoice's print is still several pixels high there.
constexpr int detectorLongestSide = 960;
constexpr int detectorStride = 32;
// The detector's normalisation: the mean of its training pictures, and one spread for all
// three channels.
const cv::Scalar detectorMean(123.7, 116.3, 103.5);
constexpr double detectorScale = 1.0 / (255 * 0.226);
// A pixel is text above this probability; a box is kept when its pixels average this much.
constexpr float textProbability = 0.3f;
constexpr double leastBoxScore = 0.6;
// The detector marks a line's core: it is grown by its area times this over its perimeter.
constexpr double growRatio = 1.5;
constexpr float leastBoxSide = 3;
// A line is read at this height; a crop this much taller than wide is a vertical line.
constexpr int lineHeight = 48;
constexpr double verticalLine = 1.5;
// Lines the recogniser is less sure of than this are left out: they are mostly noise.
constexpr double leastLineConfidence = 0.5;
// A detector net keeps the input size of its first pass: one is kept per size, up to this.
constexpr size_t mostDetectorSizes = 4;

cv::Mat bgrOf(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                          size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

cv::dnn::Net netOf(const QByteArray &model)
{
    cv::dnn::Net net = cv::dnn::readNetFromONNX(model.constData(), size_t(model.size()));
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    return net;
}

// The corners of a box in reading order: top left, top right, bottom right, bottom left.
std::array<cv::Point2f, 4> cornersOf(const cv::RotatedRect &box)
{
    std::array<cv::Point2f, 4> points;
    box.points(points.data());
    std::sort(points.begin(), points.end(), [](const cv::Point2f &a, const cv::Point2f &b) { return a.x < b.x; });
    const auto [topLeft, bottomLeft] = points[0].y <= points[1].y ? std::pair(points[0], points[1]) : std::pair(points[1], points[0]);
    const auto [topRight, bottomRight] = points[2].y <= points[3].y ? std::pair(points[2], points[3]) : std::pair(points[3], points[2]);
    return {topLeft, topRight, bottomRight, bottomLeft};
}

// A line's box straightened out of the page, horizontal, at its own resolution.
cv::Mat lineCrop(const cv::Mat &page, const cv::RotatedRect &box)
{
    const std::array<cv::Point2f, 4> corners = cornersOf(box);
    const float width = std::max(cv::norm(corners[0] - corners[1]), cv::norm(corners[3] - corners[2]));
    const float height = std::max(cv::norm(corners[0] - corners[3]), cv::norm(corners[1] - corners[2]));
    const std::array<cv::Point2f, 4> straight{cv::Point2f(0, 0), cv::Point2f(width, 0), cv::Point2f(width, height),
                                              cv::Point2f(0, height)};
    cv::Mat crop;
    cv::warpPerspective(page, crop, cv::getPerspectiveTransform(corners.data(), straight.data()),
                        cv::Size(std::max(1, int(std::lround(width))), std::max(1, int(std::lround(height)))),
                        cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    if (crop.rows >= crop.cols * verticalLine)
        cv::rotate(crop, crop, cv::ROTATE_90_COUNTERCLOCKWISE);
    return crop;
}

// The mean probability of text within a contour.
double scoreOf(const cv::Mat &probability, const std::vector<cv::Point> &contour)
{
    const cv::Rect bounds = cv::boundingRect(contour) & cv::Rect(0, 0, probability.cols, probability.rows);
    if (bounds.empty())
        return 0;
    cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8U);
    std::vector<cv::Point> shifted;
    shifted.reserve(contour.size());
    for (const cv::Point &point : contour)
        shifted.push_back(point - bounds.tl());
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{shifted}, cv::Scalar(1));
    return cv::mean(probability(bounds), mask)[0];
}

// A line as the detector marks it, grown to its whole height, in the page's pixels.
std::optional<cv::RotatedRect> lineBox(const cv::Mat &probability, const std::vector<cv::Point> &contour,
                                       cv::Point2f scale)
{
    const cv::RotatedRect core = cv::minAreaRect(contour);
    if (std::min(core.size.width, core.size.height) < leastBoxSide || scoreOf(probability, contour) < leastBoxScore)
        return std::nullopt;
    const double area = double(core.size.width) * core.size.height;
    const double grow = area * growRatio / (2.0 * (core.size.width + core.size.height));
    const cv::RotatedRect grown(core.center, cv::Size2f(core.size.width + 2 * grow, core.size.height + 2 * grow), core.angle);
    if (std::min(grown.size.width, grown.size.height) < leastBoxSide + 2)
        return std::nullopt;
    std::array<cv::Point2f, 4> corners;
    grown.points(corners.data());
    for (cv::Point2f &corner : corners)
        corner = cv::Point2f(corner.x * scale.x, corner.y * scale.y);
    return cv::minAreaRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
}

// Where a line stands on the page turned level: about its centre, as long as it reads and
// as high as its letters, so that lines of a photo taken at a slant stay lines.
QRectF levelBox(const cv::RotatedRect &box)
{
    const double length = std::max(box.size.width, box.size.height);
    const double height = std::min(box.size.width, box.size.height);
    return {box.center.x - length / 2, box.center.y - height / 2, length, height};
}

struct ReadLine
{
    QString text;
    double confidence = 0;
};

} // namespace

struct TextLineReader::Models
{
    QByteArray detectorModel;
    std::map<std::pair<int, int>, cv::dnn::Net> detectors;
    std::vector<std::pair<int, cv::dnn::Net>> recognisers; // by input width, narrowest first
    QStringList keys; // class i is keys[i - 1]; class 0 is CTC's blank, the class after the keys a space

    cv::dnn::Net &detectorFor(cv::Size size)
    {
        const std::pair key(size.width, size.height);
        auto found = detectors.find(key);
        if (found == detectors.end()) {
            if (detectors.size() >= mostDetectorSizes)
                detectors.clear();
            found = detectors.emplace(key, netOf(detectorModel)).first;
        }
        return found->second;
    }

    std::vector<cv::RotatedRect> lineBoxes(const cv::Mat &page);
    ReadLine recognise(const cv::Mat &crop);
    ReadLine decoded(const cv::Mat &scores) const;
};

std::vector<cv::RotatedRect> TextLineReader::Models::lineBoxes(const cv::Mat &page)
{
    const double fit = std::min(1.0, double(detectorLongestSide) / std::max(page.cols, page.rows));
    const auto strides = [fit](int side) { return std::max(1, int(std::lround(side * fit / detectorStride))) * detectorStride; };
    const cv::Size size(strides(page.cols), strides(page.rows));
    cv::Mat small;
    cv::resize(page, small, size, 0, 0, cv::INTER_AREA);
    cv::dnn::Net &detector = detectorFor(size);
    detector.setInput(cv::dnn::blobFromImage(small, detectorScale, cv::Size(), detectorMean, false, false));
    const cv::Mat output = detector.forward();
    const cv::Mat probability(size.height, size.width, CV_32F, const_cast<float *>(output.ptr<float>()));
    const cv::Mat text = probability > textProbability;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(text, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    const cv::Point2f scale(float(page.cols) / size.width, float(page.rows) / size.height);
    std::vector<cv::RotatedRect> boxes;
    for (const std::vector<cv::Point> &contour : contours) {
        if (const std::optional<cv::RotatedRect> box = lineBox(probability, contour, scale))
            boxes.push_back(*box);
    }
    return boxes;
}

ReadLine TextLineReader::Models::recognise(const cv::Mat &crop)
{
    const int readWidth = std::max(1, int(std::ceil(lineHeight * double(crop.cols) / crop.rows)));
    auto net = std::find_if(recognisers.begin(), recognisers.end(),
                            [readWidth](const auto &recogniser) { return recogniser.first >= readWidth; });
    if (net == recognisers.end())
        net = std::prev(recognisers.end()); // a line longer than the widest is read narrowed
    const int width = std::min(readWidth, net->first);
    cv::Mat resized;
    cv::resize(crop, resized, cv::Size(width, lineHeight), 0, 0, cv::INTER_LINEAR);
    const cv::Mat line = cv::dnn::blobFromImage(resized, 1 / 127.5, cv::Size(), cv::Scalar::all(127.5), false, false);
    // Padded on the right with the middle grey, which the recogniser reads as nothing.
    const std::array<int, 4> shape{1, 3, lineHeight, net->first};
    cv::Mat input(int(shape.size()), shape.data(), CV_32F, cv::Scalar(0));
    for (int channel = 0; channel < 3; ++channel) {
        for (int y = 0; y < lineHeight; ++y)
            std::copy_n(line.ptr<float>(0, channel, y), width, input.ptr<float>(0, channel, y));
    }
    net->second.setInput(input);
    return decoded(net->second.forward());
}

// The most likely class at each step, repeats and blanks dropped (CTC's greedy decoding).
ReadLine TextLineReader::Models::decoded(const cv::Mat &scores) const
{
    const int steps = scores.size[1];
    const int classes = scores.size[2];
    ReadLine line;
    int previous = 0;
    double sum = 0;
    int kept = 0;
    for (int step = 0; step < steps; ++step) {
        const float *probabilities = scores.ptr<float>(0, step);
        const int best = int(std::max_element(probabilities, probabilities + classes) - probabilities);
        if (best != 0 && best != previous) {
            line.text += best <= keys.size() ? keys.at(best - 1) : QStringLiteral(" ");
            sum += probabilities[best];
            ++kept;
        }
        previous = best;
    }
    line.text = line.text.trimmed();
    line.confidence = kept ? sum / kept : 0;
    return line;
}

TextLineReader::TextLineReader(std::unique_ptr<Models> models)
    : models(std::move(models))
{
}

TextLineReader::~TextLineReader() = default;

void setTextLineThreads(int threads)
{
    // Zero runs OpenCV's functions on the calling thread, starting none.
    cv::setNumThreads(threads > 1 ? threads : 0);
}

std::unique_ptr<TextLineReader> TextLineReader::load(const QString &folder)
{
    if (folder.isEmpty())
        return nullptr;
    auto models = std::make_unique<Models>();
    models->detectorModel = fileBytes(folder + QStringLiteral("/detector.onnx"));
    models->keys = QString::fromUtf8(fileBytes(folder + QStringLiteral("/keys.txt")))
                           .split(QRegularExpression(QStringLiteral("\r?\n")));
    if (!models->keys.isEmpty() && models->keys.constLast().isEmpty())
        models->keys.removeLast();
    const QStringList recognisers = QDir(folder).entryList({QStringLiteral("recogniser-*.onnx")}, QDir::Files);
    if (models->detectorModel.isEmpty() || models->keys.isEmpty() || recognisers.isEmpty())
        return nullptr;
    try {
        for (const QString &name : recognisers) {
            const int width = name.section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0).toInt();
            const QByteArray model = fileBytes(folder + QLatin1Char('/') + name);
            if (width <= 0 || model.isEmpty())
                return nullptr;
            models->recognisers.emplace_back(width, netOf(model));
        }
        std::sort(models->recognisers.begin(), models->recognisers.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        // A recogniser of other classes than the keys would read one character for another.
        for (auto &[width, net] : models->recognisers) {
            const std::array<int, 4> shape{1, 3, lineHeight, width};
            net.setInput(cv::Mat(int(shape.size()), shape.data(), CV_32F, cv::Scalar(0)));
            const cv::Mat scores = net.forward();
            if (scores.dims != 3 || scores.size[2] != models->keys.size() + 2)
                return nullptr;
        }
        netOf(models->detectorModel);
    } catch (const cv::Exception &) {
        return nullptr;
    }
    return std::unique_ptr<TextLineReader>(new TextLineReader(std::move(models)));
}

QString TextLineReader::installedModelFolder()
{
    // Set, it names the only folder to look in, as TESSDATA_PREFIX does Tesseract's.
    if (qEnvironmentVariableIsSet("TAVREL_OCR_MODELS"))
        return qEnvironmentVariable("TAVREL_OCR_MODELS");
    const QString program = QCoreApplication::applicationDirPath();
    // Beside the program; from bin/; from libexec/tavrel/, where the render worker is.
    for (const QString &folder : {program + QStringLiteral("/ocrmodels"), program + QStringLiteral("/../share/tavrel/ocrmodels"),
                                  program + QStringLiteral("/../../share/tavrel/ocrmodels")}) {
        if (QFileInfo::exists(folder + QStringLiteral("/detector.onnx")))
            return QDir::cleanPath(folder);
    }
    return {};
}

std::optional<QList<PageText>> TextLineReader::readLines(const QImage &page, int mostLines)
{
    if (page.isNull())
        return QList<PageText>();
    try {
        const cv::Mat bgr = bgrOf(page);
        const std::vector<cv::RotatedRect> boxes = models->lineBoxes(bgr);
        if (boxes.size() > size_t(mostLines))
            return std::nullopt;
        QList<PageText> lines;
        for (const cv::RotatedRect &box : boxes) {
            const ReadLine line = models->recognise(lineCrop(bgr, box));
            if (!line.text.isEmpty() && line.confidence >= leastLineConfidence)
                lines.append({line.text, levelBox(box), line.confidence});
        }
        std::sort(lines.begin(), lines.end(), [](const PageText &a, const PageText &b) {
            return std::pair(a.box.top(), a.box.left()) < std::pair(b.box.top(), b.box.left());
        });
        return lines;
    } catch (const cv::Exception &) {
        return std::nullopt;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

QString TextLineReader::readLine(const QImage &line)
{
    try {
        return models->recognise(bgrOf(line)).text;
    } catch (const cv::Exception &) {
        return {};
    }
}
