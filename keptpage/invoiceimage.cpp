#include "keptpage/invoiceimage.h"

#include "keptpage/pagebudget.h"
#include "keptpage/pagesize.h"

#include <QCryptographicHash>
#include <QMutexLocker>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <QtEndian>

#include <cmath>

#include <zstd.h>

namespace {

// Packed pages larger than this share of their raw size are photographs.
constexpr qsizetype photographRatio = 3;

// Zstandard at its level 1: a rendered A4 page of text (11 MB of RGB888) packs in a quarter
// of deflate's time at its level 1, in less than half the bytes; a preview copy in a
// fifth of the time, and unpacks in a third.
constexpr int zstdLevel = 1;

// Rounds each line up to a multiple of four bytes, as QImage does for images it allocates: width 5
// needs 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes. Packing and unpacking both rely on this
// length.
qsizetype rgb888BytesPerLine(int width)
{
    return (qsizetype(width) * 24 + 31) / 32 * 4;
}

// The image's RGB888 scan lines, packed: lines as long as a new image's, however the
// renderer padded them.
QByteArray packRgb888(const QImage &image)
{
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.bytesPerLine() != rgb888BytesPerLine(rgb.width()))
        rgb = rgb.copy();
    // ZSTD_compressBound gives the worst-case size, so the buffer cannot be too small; the unused
    // end is cut off below.
    QByteArray bytes(qsizetype(ZSTD_compressBound(size_t(rgb.sizeInBytes()))), Qt::Uninitialized);
    const size_t written = ZSTD_compress(bytes.data(), size_t(bytes.size()), rgb.constBits(), size_t(rgb.sizeInBytes()), zstdLevel);
    if (ZSTD_isError(written))
        return {};
    bytes.truncate(qsizetype(written));
    return bytes;
}

QByteArray encodePng(const QImage &page)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    return writer.write(page) ? buffer.data() : QByteArray();
}

bool isJpeg(const QByteArray &bytes)
{
    return bytes.startsWith("\xff\xd8\xff");
}

// What a camera's own JPEG keeps: the grain of paper and ink, unseen at 200 dpi.
constexpr int pictureQuality = 90;

QByteArray encodeJpeg(const QImage &page)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(pictureQuality);
    return writer.write(page) ? buffer.data() : QByteArray();
}

QImage decodeZlib(const QByteArray &bytes, const QSize &size)
{
    const qsizetype expected = rgb888BytesPerLine(size.width()) * size.height();
    // qUncompress trusts the length in front; a wrong one is refused before allocating it.
    if (bytes.size() < 4 || qFromBigEndian<quint32>(bytes.constData()) != quint64(expected))
        return {};
    const QByteArray pixels = qUncompress(bytes);
    if (pixels.size() != expected)
        return {};
    // This image only borrows the memory of pixels. The conversion to RGB32 makes a copy of its
    // own, so the result outlives the buffer.
    const QImage rgb(reinterpret_cast<const uchar *>(pixels.constData()), size.width(), size.height(),
                     rgb888BytesPerLine(size.width()), QImage::Format_RGB888);
    return rgb.convertToFormat(QImage::Format_RGB32);
}

bool holdsRgb888Of(const QByteArray &bytes, const QSize &size)
{
    // Zstandard reports an unknown size or a broken header as values near the top of the 64-bit
    // range, which no real page size equals, so such frames are refused too.
    const quint64 expected = quint64(rgb888BytesPerLine(size.width())) * quint64(size.height());
    return ZSTD_getFrameContentSize(bytes.constData(), size_t(bytes.size())) == expected;
}

// Unpacked straight into the image's lines; a frame that says another size is refused
// before anything is unpacked.
QImage decodeZstd(const QByteArray &bytes, const QSize &size)
{
    const qsizetype expected = rgb888BytesPerLine(size.width()) * size.height();
    if (!holdsRgb888Of(bytes, size))
        return {};
    QImage rgb(size, QImage::Format_RGB888);
    // The frame is unpacked over the whole buffer in one go, so the image's line length must match
    // the packed one. A failed allocation shows up as a null image here.
    if (rgb.isNull() || rgb.sizeInBytes() != expected)
        return {};
    const size_t unpacked = ZSTD_decompress(rgb.bits(), size_t(expected), bytes.constData(), size_t(bytes.size()));
    if (ZSTD_isError(unpacked) || unpacked != size_t(expected))
        return {};
    return rgb.convertToFormat(QImage::Format_RGB32);
}

QImage decodeImageFile(const QByteArray &bytes, const QSize &size, const char *format)
{
    // A kept page is as large as a page may be, over Qt's default limit of 128 MB for one
    // image: the limit is raised, once, to the largest page (its 32-bit pixels).
    [[maybe_unused]] static const bool largestPageAllowed = [] {
        const int needed = int(maxInvoicePixels * 4 / (1 << 20)) + 1;
        if (QImageReader::allocationLimit() < needed)
            QImageReader::setAllocationLimit(needed);
        return true;
    }();
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, format);
    if (reader.size() != size)
        return {};
    QImage page = reader.read();
    return page.size() == size ? page.convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace

// The page's bytes may be dropped from memory once the session store holds them (see
// PageBudget), and are read back, checked against their digest, when they are used.
struct InvoiceImage::Data : DroppableBytes, std::enable_shared_from_this<Data>
{
    Data(const QSize &size, Encoding encoding, const QByteArray &bytes, const QSize &previewSize,
         const QByteArray &compressedPreview, const QString &source)
        : size(size)
        , encoding(encoding)
        , byteCount(bytes.size())
        , previewSize(previewSize)
        , compressedPreview(compressedPreview)
        , source(source)
        , bytes(bytes)
    {
        PageBudget::instance().cameIn(byteCount);
        PageBudget::instance().used(*this);
    }
    // A page the store holds, its bytes left there until they are used.
    Data(const QSize &size, Encoding encoding, qsizetype byteCount, const QSize &previewSize,
         const QByteArray &compressedPreview, const QString &source, const QByteArray &digest,
         const std::function<std::optional<QByteArray>()> &readBack)
        : size(size)
        , encoding(encoding)
        , byteCount(byteCount)
        , previewSize(previewSize)
        , compressedPreview(compressedPreview)
        , source(source)
        , readBack(readBack)
        , digest(digest)
        , offeredToBudget(true)
    {
    }
    ~Data() override
    {
        if (!bytes.isNull())
            PageBudget::instance().wentOut(byteCount);
    }

    bool dropBytes() const override
    {
        {
            QMutexLocker locker(&mutex);
            if (bytes.isNull() || !readBack)
                return false;
            bytes = QByteArray();
        }
        PageBudget::instance().wentOut(byteCount);
        return true;
    }

    // The bytes, read back where they were dropped; null where they cannot be read back
    // as they were kept.
    QByteArray currentBytes() const
    {
        PageBudget &budget = PageBudget::instance();
        budget.used(*this);
        {
            QMutexLocker locker(&mutex);
            if (!bytes.isNull() || !readBack)
                return bytes;
            bytes = readBackChecked();
            if (bytes.isNull())
                return {};
        }
        budget.cameIn(byteCount);
        budget.enforce();
        QMutexLocker locker(&mutex);
        // Read once more where the budget let them go at once (a budget smaller than one page).
        return bytes.isNull() ? readBackChecked() : bytes;
    }

    // The stored bytes, where they are those kept; null where not. Under the mutex.
    QByteArray readBackChecked() const
    {
        const std::optional<QByteArray> read = readBack();
        return read && read->size() == byteCount && digestOf(*read) == digest ? *read : QByteArray();
    }

    const QSize size;
    const Encoding encoding;
    const qsizetype byteCount;
    const QSize previewSize;
    const QByteArray compressedPreview;
    const QString source;

    mutable QMutex mutex;
    mutable QByteArray bytes; // null while dropped
    mutable std::function<std::optional<QByteArray>()> readBack; // set while the store holds them
    mutable QByteArray digest;
    mutable bool offeredToBudget = false;
};

InvoiceImage::InvoiceImage(const QSize &size, Encoding encoding, const QByteArray &bytes,
                           const QImage &previewCopy, const QString &source)
    : InvoiceImage(size, encoding, bytes, previewCopy.size(),
                   previewCopy.isNull() ? QByteArray() : packRgb888(previewCopy), source)
{
}

InvoiceImage::InvoiceImage(const QSize &size, Encoding encoding, const QByteArray &bytes, const QSize &previewSize,
                           const QByteArray &compressedPreview, const QString &source)
    : d(std::make_shared<Data>(size, encoding, bytes, previewSize, compressedPreview, source))
{
}

bool InvoiceImage::isKnownEncoding(int encoding)
{
    return encoding == int(Encoding::ZlibRgb888) || encoding == int(Encoding::Png) || encoding == int(Encoding::ZstdRgb888)
           || encoding == int(Encoding::Jpeg);
}

namespace {

// The page packed as text and lines are, losslessly; a photograph as photographs are, as
// PNG. A picture that may lose its grain is kept as JPEG wherever that takes less than half
// the lossless bytes: a screenshot's flat colours pack smaller losslessly, and stay sharp.
std::pair<QByteArray, InvoiceImage::Encoding> packed(const QImage &page, bool mayLoseGrain)
{
    QByteArray bytes = packRgb888(page);
    const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
    if (mayLoseGrain) {
        const QByteArray jpeg = encodeJpeg(rgb);
        if (!jpeg.isEmpty() && jpeg.size() < bytes.size() / 2)
            return {jpeg, InvoiceImage::Encoding::Jpeg};
        return {bytes, InvoiceImage::Encoding::ZstdRgb888};
    }
    if (bytes.size() <= rgb888BytesPerLine(page.width()) * page.height() / photographRatio)
        return {bytes, InvoiceImage::Encoding::ZstdRgb888};
    const QByteArray png = encodePng(rgb);
    if (!png.isEmpty() && png.size() < bytes.size())
        return {png, InvoiceImage::Encoding::Png};
    return {bytes, InvoiceImage::Encoding::ZstdRgb888};
}

InvoiceImage keptImage(const QImage &page, const QSize &previewBox, const QString &source, bool mayLoseGrain)
{
    if (page.isNull())
        return {};
    const auto [bytes, encoding] = packed(page, mayLoseGrain);
    const QSize previewSize = fittedSize(page.size(), previewBox);
    const QImage previewCopy = previewSize.isEmpty()
            ? QImage()
            // From RGB32, as a decoded page is: Qt scales other formats another way.
            : page.convertToFormat(QImage::Format_RGB32)
                      .scaled(previewSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray preview = previewCopy.isNull() ? QByteArray() : packRgb888(previewCopy);
    // A photograph's copy is a photograph too: its grain packs no better than the page's.
    if (encoding == InvoiceImage::Encoding::Jpeg && !previewCopy.isNull()) {
        const QByteArray jpeg = encodeJpeg(previewCopy.convertToFormat(QImage::Format_RGB888));
        if (!jpeg.isEmpty() && jpeg.size() < preview.size() / 2)
            preview = jpeg;
    }
    return InvoiceImage(page.size(), encoding, bytes, previewCopy.size(), preview, source);
}

} // namespace

InvoiceImage InvoiceImage::fromImage(const QImage &page, const QSize &previewBox, const QString &source)
{
    return keptImage(page, previewBox, source, false);
}

InvoiceImage InvoiceImage::fromPicture(const QImage &page, const QSize &previewBox, const QString &source)
{
    return keptImage(page, previewBox, source, true);
}

namespace {

QSize turnedSize(const QSize &size, int quarterTurns)
{
    return quarterTurns % 2 ? size.transposed() : size;
}

QImage turnedImage(const QImage &image, int quarterTurns)
{
    return quarterTurns == 0 || image.isNull() ? image : image.transformed(QTransform().rotate(90 * quarterTurns));
}

} // namespace

// Replaces an earlier crop instead of cutting further into it, since cut counts in the whole
// page's pixels. It is clipped to the page; a cut lying wholly outside becomes empty and so means
// the whole page.
InvoiceImage InvoiceImage::cropped(const QRect &cut) const
{
    InvoiceImage croppedPage = *this;
    croppedPage.part = d ? cut & QRect(QPoint(), d->size) : QRect();
    return croppedPage;
}

InvoiceImage InvoiceImage::turned(int quarterTurns) const
{
    InvoiceImage turnedPage = *this;
    // Brings any count into 0 to 3, negative ones included: -1 gives 3, and 5 gives 1. The value
    // is set, not added to earlier turns.
    turnedPage.turns = ((quarterTurns % 4) + 4) % 4;
    return turnedPage;
}

QSize InvoiceImage::size() const
{
    return d ? turnedSize(part.isEmpty() ? d->size : part.size(), turns) : QSize();
}

// The part of the preview copy that shows the cropped part of the page.
QRect InvoiceImage::previewPart() const
{
    // Reads d unchecked, so callers must have ruled out a null image.
    if (part.isEmpty() || d->size.isEmpty())
        return QRect(QPoint(), d->previewSize);
    const double xScale = double(d->previewSize.width()) / d->size.width();
    const double yScale = double(d->previewSize.height()) / d->size.height();
    // Rounds outwards so that pixels partly covered are kept. QRect's right and bottom are
    // inclusive, hence the + 1 and - 1: at scale 0.25, columns 10 to 110 become int(2.5) = 2 to
    // ceil(27.75) - 1 = 27.
    const QRect scaled(QPoint(int(part.left() * xScale), int(part.top() * yScale)),
                       QPoint(int(std::ceil((part.right() + 1) * xScale)) - 1, int(std::ceil((part.bottom() + 1) * yScale)) - 1));
    return scaled & QRect(QPoint(), d->previewSize);
}

InvoiceImage::Encoding InvoiceImage::encoding() const
{
    return d ? d->encoding : Encoding::ZlibRgb888;
}

QByteArray InvoiceImage::bytes() const
{
    return d ? d->currentBytes() : QByteArray();
}

QByteArray InvoiceImage::digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

void InvoiceImage::setStored(const std::function<std::optional<QByteArray>()> &readBack, const QByteArray &digest) const
{
    if (!d)
        return;
    {
        QMutexLocker locker(&d->mutex);
        d->readBack = readBack;
        d->digest = digest;
        if (d->offeredToBudget)
            return;
        d->offeredToBudget = true;
    }
    PageBudget::instance().mayDrop(d);
    PageBudget::instance().enforce();
}

bool InvoiceImage::isInMemory() const
{
    if (!d)
        return false;
    QMutexLocker locker(&d->mutex);
    return !d->bytes.isNull();
}

InvoiceImage InvoiceImage::stored(const QSize &size, Encoding encoding, qsizetype byteCount, const QSize &previewSize,
                                  const QByteArray &compressedPreview, const QString &source, const QByteArray &digest,
                                  const std::function<std::optional<QByteArray>()> &readBack)
{
    InvoiceImage page;
    auto data = std::make_shared<Data>(size, encoding, byteCount, previewSize, compressedPreview, source, digest, readBack);
    PageBudget::instance().mayDrop(data);
    page.d = std::move(data);
    return page;
}

QImage InvoiceImage::previewCopy() const
{
    if (!d || d->previewSize.isEmpty())
        return {};
    const QImage copy = isJpeg(d->compressedPreview) ? decodeImageFile(d->compressedPreview, d->previewSize, "jpeg")
                                                     : decodeZstd(d->compressedPreview, d->previewSize);
    return turnedImage(part.isEmpty() ? copy : copy.copy(previewPart()), turns);
}

QSize InvoiceImage::previewSize() const
{
    return d ? turnedSize(previewPart().size(), turns) : QSize();
}

bool InvoiceImage::holdsPreviewOf(const QByteArray &compressedPreview, const QSize &previewSize)
{
    if (isJpeg(compressedPreview)) {
        QBuffer buffer;
        buffer.setData(compressedPreview);
        return QImageReader(&buffer, "jpeg").size() == previewSize;
    }
    return holdsRgb888Of(compressedPreview, previewSize);
}

bool InvoiceImage::mayHoldPageOf(const QByteArray &bytes, Encoding encoding, const QSize &size)
{
    if (size.isEmpty())
        return false;
    const quint64 raw = quint64(rgb888BytesPerLine(size.width())) * quint64(size.height());
    const quint64 length = quint64(bytes.size());
    switch (encoding) {
    case Encoding::ZstdRgb888:
        return length <= ZSTD_compressBound(size_t(raw)) && holdsRgb888Of(bytes, size);
    case Encoding::ZlibRgb888:
        // Deflate's stored blocks are its worst: five bytes a block of 64 KB, and the header.
        return length >= 4 && length <= raw + raw / 1000 + 64 && qFromBigEndian<quint32>(bytes.constData()) == raw;
    case Encoding::Png: {
        // Each line's filter byte, deflate's worst, and the chunks around: the header says
        // its size in its first chunk.
        if (length < 24 || length > raw + size.height() + raw / 1000 + 4096 || bytes.mid(12, 4) != "IHDR")
            return false;
        return qFromBigEndian<quint32>(bytes.constData() + 16) == quint32(size.width())
               && qFromBigEndian<quint32>(bytes.constData() + 20) == quint32(size.height());
    }
    case Encoding::Jpeg: {
        // Never larger than its pixels and the tables; its header says its size.
        if (length < 4 || length > raw + 65536 || !isJpeg(bytes))
            return false;
        QBuffer buffer;
        buffer.setData(bytes);
        return QImageReader(&buffer, "jpeg").size() == size;
    }
    }
    return false;
}

const QByteArray &InvoiceImage::compressedPreview() const
{
    static const QByteArray none;
    return d ? d->compressedPreview : none;
}

QString InvoiceImage::source() const
{
    return d ? d->source : QString();
}

qsizetype InvoiceImage::keptBytes() const
{
    return d ? d->byteCount + d->compressedPreview.size() : 0;
}

QImage InvoiceImage::decoded() const
{
    if (!d || d->size.isEmpty())
        return {};
    const QByteArray bytes = d->currentBytes();
    if (bytes.isEmpty())
        return {};
    QImage page;
    switch (d->encoding) {
    case Encoding::ZlibRgb888:
        page = decodeZlib(bytes, d->size);
        break;
    case Encoding::ZstdRgb888:
        page = decodeZstd(bytes, d->size);
        break;
    case Encoding::Png:
        page = decodeImageFile(bytes, d->size, "png");
        break;
    case Encoding::Jpeg:
        page = decodeImageFile(bytes, d->size, "jpeg");
        break;
    }
    return turnedImage(part.isEmpty() || page.isNull() ? page : page.copy(part), turns);
}
