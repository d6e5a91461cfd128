#include "ocr/pageocr.h"

#include "ocr/paperpage.h"
#include "ocr/seals.h"
#include "ocr/textlinereader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTransform>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <mutex>

namespace {

// The widths OCR reads an invoice page at: its text is 25 to 40 pixels high at 200 to
// 300 dpi of a 240 mm invoice, as Tesseract reads best. Pages in between are read as
// they are: scaling costs more than it gives.
constexpr int leastReadingWidth = 1800;
constexpr int mostReadingWidth = 2800;
// Lines longer than this (in the reading copy's pixels) tell how far the page is turned.
constexpr int longLine = 300;

// Where the models are: beside the program where it carries them (Windows), else where
// the system keeps them.
QByteArray modelFolder()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/tessdata");
    return QFile::exists(beside + QStringLiteral("/chi_sim.traineddata")) ? QFile::encodeName(beside) : QByteArray();
}

// One engine per process, its models loaded on first use; null when they cannot be.
tesseract::TessBaseAPI *engine()
{
    static std::unique_ptr<tesseract::TessBaseAPI> api;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        // The image library's complaints about boxes at a page's edge are no errors of ours.
        setMsgSeverity(L_SEVERITY_NONE);
        auto candidate = std::make_unique<tesseract::TessBaseAPI>();
        const QByteArray folder = modelFolder();
        if (candidate->Init(folder.isEmpty() ? nullptr : folder.constData(), "chi_sim+eng", tesseract::OEM_LSTM_ONLY) == 0) {
            api = std::move(candidate);
            // Let go of the models before the library's own cache of them is torn down.
            std::atexit([] { api->End(); });
        }
    });
    return api.get();
}

// The paper evened out: each pixel against the light around it, so that a photo lit more
// at one side reads as a scan does. The light is the picture blurred far beyond its text.
// Its levels are then stretched so that what is nearly as light as the paper is paper:
// the grain and the camera's noise would otherwise be read as a thousand specks, each
// costing OCR its time.
void evenOutLight(QImage &grey)
{
    constexpr int lightWidth = 48;
    constexpr int inkLevel = 30;
    constexpr int paperLevel = 235;
    const QImage light = grey.scaledToWidth(lightWidth, Qt::SmoothTransformation)
                                 .scaled(grey.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < grey.height(); ++y) {
        uchar *line = grey.scanLine(y);
        const uchar *around = light.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
        {
            const int level = line[x] * 255 / (int(around[x]) + 8);
            line[x] = uchar(std::clamp((level - inkLevel) * 255 / (paperLevel - inkLevel), 0, 255));
        }
    }
}

// The text-line models the program carries, loaded once per process; null without them.
TextLineReader *lineReader()
{
    static std::unique_ptr<TextLineReader> reader;
    static std::once_flag loaded;
    std::call_once(loaded, [] { reader = TextLineReader::load(TextLineReader::installedModelFolder()); });
    return reader.get();
}

// The sheet in a photo, flattened, with its seals lifted: what either OCR reads.
QImage sheetOf(const QImage &picture, std::optional<QPolygonF> *corners)
{
    *corners = paperCorners(picture);
    QImage page = *corners ? flattenedPaper(picture, **corners) : picture;
    liftSeals(page);
    return page;
}

// What Tesseract reads of a picture: the sheet in a photo flattened and its light evened
// out, in grey, at a width it reads best; scale is how much larger it is than the picture.
QImage readingCopy(const QImage &picture, double *scale)
{
    std::optional<QPolygonF> corners;
    const QImage page = sheetOf(picture, &corners);
    const int width = std::clamp(page.width(), leastReadingWidth, mostReadingWidth);
    *scale = double(width) / page.width();
    QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    if (width != page.width())
        grey = grey.scaledToWidth(width, Qt::SmoothTransformation);
    if (corners)
        evenOutLight(grey);
    return grey;
}

std::optional<QList<PageText>> readWords(const QImage &page, int lineBudget);

std::optional<QList<PageText>> readLines(const QImage &page, int lineBudget)
{
    static std::mutex readerInUse;
    const std::lock_guard lock(readerInUse);
    TextLineReader *reader = lineReader();
    if (!reader)
        return std::nullopt;
    std::optional<QPolygonF> corners;
    return reader->readLines(sheetOf(page, &corners), lineBudget);
}

} // namespace

bool looksPrinted(const QImage &page)
{
    if (page.isNull())
        return false;
    // The sheet in a photo, not the table it lies on, wide enough that thin print of a
    // small photo keeps some of its pixels dark.
    constexpr int smallWidth = 512;
    QImage small = page.scaledToWidth(smallWidth, Qt::FastTransformation);
    if (const std::optional<QPolygonF> corners = paperCorners(page))
        small = flattenedPaper(small, QTransform::fromScale(double(smallWidth) / page.width(), double(smallWidth) / page.width()).map(*corners));
    small = small.convertToFormat(QImage::Format_RGB32);
    // Light and dark as against the paper's own brightness nearby, the brighter tenth of a
    // tile's grey pixels: a photo taken in a dim room, under a shadow or lit unevenly is
    // paper all the same; a tile with too little paper bright and grey enough (the table, a
    // dark room, a coloured picture) counts as neither.
    constexpr int tile = 16;
    constexpr int darkestPaper = 128;
    constexpr int mostPaperChroma = 80;
    const auto isGrey = [](QRgb pixel) {
        return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) - std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)})
               < mostPaperChroma;
    };
    qint64 light = 0, dark = 0;
    for (int top = 0; top < small.height(); top += tile) {
        for (int left = 0; left < small.width(); left += tile) {
            std::array<int, 256> greyPaper{}, all{};
            int count = 0, grey = 0;
            for (int y = top; y < std::min(top + tile, small.height()); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(small.constScanLine(y));
                for (int x = left; x < std::min(left + tile, small.width()); ++x, ++count) {
                    ++all[qGray(line[x])];
                    if (isGrey(line[x]))
                        ++greyPaper[qGray(line[x])], ++grey;
                }
            }
            if (grey < count / 3)
                continue;
            int paper = 255;
            for (int brighter = 0; paper > 0 && brighter + greyPaper[paper] < grey / 10; --paper)
                brighter += greyPaper[paper];
            if (paper < darkestPaper)
                continue;
            for (int level = 0; level < 256; ++level) {
                light += level >= 0.7 * paper ? greyPaper[level] : 0;
                dark += level < 0.6 * paper ? all[level] : 0;
            }
        }
    }
    const double pixels = double(small.width()) * small.height();
    return light >= 0.4 * pixels && dark >= 0.002 * pixels && dark <= 0.3 * pixels;
}

namespace {

// How far the page is turned: the median slope of the baselines of its longer lines.
double slantOf(tesseract::TessBaseAPI &api)
{
    QList<double> slopes;
    const std::unique_ptr<tesseract::ResultIterator> lines(api.GetIterator());
    if (!lines)
        return 0;
    do {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (lines->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2) && x2 - x1 > longLine)
            slopes.append(double(y2 - y1) / (x2 - x1));
    } while (lines->Next(tesseract::RIL_TEXTLINE));
    if (slopes.isEmpty())
        return 0;
    std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
    return std::atan(slopes.at(slopes.size() / 2));
}

// A word's box where it would be on the page turned level, in the page's pixels: the
// words of a line of a photo taken at a slant then share a line, told by their heights.
QRectF levelled(const QRectF &box, const QTransform &level, double scale)
{
    const QPointF middle = level.map(box.center()) / scale;
    const QSizeF size = box.size() / scale;
    return {middle - QPointF(size.width(), size.height()) / 2, size};
}

} // namespace

OcrReader availableOcrReader()
{
    if (lineReader())
        return OcrReader::TextLineModels;
    return engine() ? OcrReader::Tesseract : OcrReader::None;
}

OcrReader installedOcrReader()
{
    return TextLineReader::installedModelFolder().isEmpty() ? OcrReader::Tesseract : OcrReader::TextLineModels;
}

std::optional<OcrText> ocrPageText(const QImage &page, int lineBudget)
{
    return ocrPageTextBy(availableOcrReader(), page, lineBudget);
}

std::optional<OcrText> ocrPageTextBy(OcrReader reader, const QImage &page, int lineBudget)
{
    // Memory runs out inside the engines as an exception: the page is then left unread,
    // and its file is added without what OCR would have read.
    try {
        const std::optional<QList<PageText>> words = reader == OcrReader::TextLineModels ? readLines(page, lineBudget)
                                                     : reader == OcrReader::Tesseract  ? readWords(page, lineBudget)
                                                                                       : std::nullopt;
        return words ? std::optional<OcrText>({*words, reader}) : std::nullopt;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

namespace {

// The engine asks whether to stop before each piece of text it recognises: the count of
// those questions is the work it has done.
struct WorkBudget
{
    int piecesLeft;

    static bool spent(void *budget, int /*pieces on the page*/)
    {
        return --static_cast<WorkBudget *>(budget)->piecesLeft < 0;
    }
};

std::optional<QList<PageText>> readWords(const QImage &page, int lineBudget)
{
    static std::mutex engineInUse;
    const std::lock_guard lock(engineInUse);
    tesseract::TessBaseAPI *api = engine();
    if (!api || page.isNull())
        return std::nullopt;
    double scale = 1;
    const QImage grey = readingCopy(page, &scale);
    api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api->SetSourceResolution(300);
    WorkBudget budget{lineBudget};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &WorkBudget::spent;
    monitor.cancel_this = &budget;
    const bool finished = api->Recognize(&monitor) == 0 && budget.piecesLeft >= 0;
    QList<PageText> words;
    const std::unique_ptr<tesseract::ResultIterator> word(finished ? api->GetIterator() : nullptr);
    if (word) {
        const QPointF centre = grey.rect().center();
        QTransform level;
        level.translate(centre.x(), centre.y());
        level.rotateRadians(-slantOf(*api));
        level.translate(-centre.x(), -centre.y());
        do {
            const std::unique_ptr<const char[]> text(word->GetUTF8Text(tesseract::RIL_WORD));
            int left = 0, top = 0, right = 0, bottom = 0;
            if (text && word->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                words.append({QString::fromUtf8(text.get()),
                              levelled(QRectF(left, top, right - left, bottom - top), level, scale)});
        } while (word->Next(tesseract::RIL_WORD));
    }
    api->Clear();
    if (!finished)
        return std::nullopt;
    return words;
}

} // namespace
