#include "rendering/invoicepicture.h"

#include "rendering/invoicepdf.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <libexif/exif-data.h>

#include <memory>

namespace {

const QList<QByteArray> &pictureFormats()
{
    static const QList<QByteArray> formats{"jpeg", "png", "bmp", "tiff", "webp"};
    return formats;
}

// The image readers of every other format stay out: each is more code that an untrusted
// file could reach.
QByteArray pictureFormatOf(const QString &path)
{
    const QByteArray format = QImageReader::imageFormat(path);
    return pictureFormats().contains(format) ? format : QByteArray();
}

// The readers of these decode the whole picture and scale it afterwards; the JPEG and
// PNG readers scale while decoding.
bool decodesWhole(const QByteArray &format)
{
    return format == "bmp" || format == "tiff" || format == "webp";
}

// What a picture decoded whole may take: well within a worker's address space, and the
// 256-megapixel pictures the largest formats allow.
constexpr int wholePictureMegabytes = 1024;

// Catches what the image readers say while one picture is read. Decoders fill what a cut
// file lacks with grey and call it a success; only their warning tells.
class DecoderWarnings
{
public:
    DecoderWarnings()
        : previous(qInstallMessageHandler(&DecoderWarnings::handle))
    {
        current = this;
    }
    ~DecoderWarnings()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    Q_DISABLE_COPY_MOVE(DecoderWarnings)

    bool sawMissingData() const { return missingData; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (current && QByteArray(context.category ? context.category : "").startsWith("qt.gui.imageio")
            && message.contains(QLatin1String("premature end"), Qt::CaseInsensitive)) {
            current->missingData = true;
            return;
        }
        if (current && current->previous)
            current->previous(type, context, message);
    }

    static inline DecoderWarnings *current = nullptr;
    const QtMessageHandler previous;
    bool missingData = false;
};

// The BMP reader stops quietly where a file ends, leaving the rest of the picture as
// whatever memory held before. Rows stored plainly must all be in the file; a compressed
// picture must reach its end-of-bitmap code.
bool bmpIsComplete(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(54);
    if (header.size() < 26 || !header.startsWith("BM"))
        return false;
    const qint64 pixelsAt = qFromLittleEndian<quint32>(header.constData() + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(header.constData() + 14);
    qint64 width = 0, height = 0, bitsPerPixel = 0, compression = 0;
    if (infoSize == 12) { // the OS/2 header: plain rows only
        width = qFromLittleEndian<quint16>(header.constData() + 18);
        height = qFromLittleEndian<quint16>(header.constData() + 20);
        bitsPerPixel = qFromLittleEndian<quint16>(header.constData() + 24);
    } else if (header.size() >= 34) {
        width = qFromLittleEndian<qint32>(header.constData() + 18);
        height = qAbs(qint64(qFromLittleEndian<qint32>(header.constData() + 22))); // negative: stored top-down
        bitsPerPixel = qFromLittleEndian<quint16>(header.constData() + 28);
        compression = qFromLittleEndian<quint32>(header.constData() + 30);
    } else {
        return false;
    }
    constexpr qint64 rle8 = 1, rle4 = 2;
    if (compression == rle8 || compression == rle4) {
        file.seek(file.size() - 2);
        return file.read(2) == QByteArray("\x00\x01", 2);
    }
    const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return width > 0 && file.size() >= pixelsAt + rowBytes * height;
}

// The size to decode a picture of size at: itself, or halved as often as it takes to fit
// the pixel budget, which a JPEG decoder does while decoding, at a fraction of the cost.
QSize decodedSize(const QSize &size)
{
    QSize decoded = size;
    for (int divisor = 2; double(decoded.width()) * decoded.height() > maxInvoicePixels; divisor *= 2)
        decoded = QSize((size.width() + divisor - 1) / divisor, (size.height() + divisor - 1) / divisor);
    return decoded;
}

// The chunk of a PNG ("eXIf") or WebP ("EXIF") picture that holds its EXIF data.
QByteArray exifChunk(const QString &path, const QByteArray &format)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const bool png = format == "png";
    file.seek(png ? 8 : 12); // past the signature, or the RIFF header and "WEBP"
    const QByteArray wanted = png ? "eXIf" : "EXIF";
    for (int chunks = 0; chunks < 10'000 && !file.atEnd(); ++chunks) {
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            break;
        const qint64 length = png ? qFromBigEndian<quint32>(head.constData()) : qFromLittleEndian<quint32>(head.constData() + 4);
        const QByteArray type = png ? head.mid(4, 4) : head.left(4);
        if (type == wanted)
            return length <= (1 << 20) ? file.read(length) : QByteArray();
        if ((png && (type == "IDAT" || type == "IEND")) || !file.seek(file.pos() + length + (png ? 4 : length % 2)))
            break;
    }
    return {};
}

// The orientation tag of EXIF data, as a transformation that turns the picture upright.
QImageIOHandler::Transformations exifOrientation(QByteArray exif)
{
    if (exif.startsWith("II") || exif.startsWith("MM"))
        exif.prepend(QByteArray("Exif\0\0", 6)); // the chunks hold the data without its JPEG heading
    const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(
            exif_data_new_from_data(reinterpret_cast<const unsigned char *>(exif.constData()), uint(exif.size())),
            &exif_data_unref);
    ExifEntry *entry = data ? exif_data_get_entry(data.get(), EXIF_TAG_ORIENTATION) : nullptr;
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->size < 2)
        return QImageIOHandler::TransformationNone;
    // Orientations 1 to 8, each as the transformation that undoes it.
    constexpr QImageIOHandler::Transformation undoing[] = {
        QImageIOHandler::TransformationNone,           QImageIOHandler::TransformationNone,
        QImageIOHandler::TransformationMirror,         QImageIOHandler::TransformationRotate180,
        QImageIOHandler::TransformationFlip,           QImageIOHandler::TransformationFlipAndRotate90,
        QImageIOHandler::TransformationRotate90,       QImageIOHandler::TransformationMirrorAndRotate90,
        QImageIOHandler::TransformationRotate270,
    };
    const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return orientation >= 1 && orientation <= 8 ? undoing[orientation] : QImageIOHandler::TransformationNone;
}

QImage transformed(const QImage &picture, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone)
        return picture;
    if (transformation == QImageIOHandler::TransformationRotate270)
        return picture.transformed(QTransform().rotate(270));
    QImage turned = picture.mirrored(transformation & QImageIOHandler::TransformationMirror,
                                     transformation & QImageIOHandler::TransformationFlip);
    return transformation & QImageIOHandler::TransformationRotate90 ? turned.transformed(QTransform().rotate(90)) : turned;
}

// The readers of JPEG and TIFF turn a picture by its orientation tag; those of PNG and
// WebP leave it as stored.
QImage upright(const QImage &picture, const QString &path, const QByteArray &format)
{
    if (format != "png" && format != "webp")
        return picture;
    const QByteArray exif = exifChunk(path, format);
    return exif.isEmpty() ? picture : transformed(picture, exifOrientation(exif));
}

QImage onWhite(const QImage &picture)
{
    if (!picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_RGB32);
    QImage page(picture.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, picture);
    return page;
}

} // namespace

bool isInvoicePicture(const QString &path)
{
    return !pictureFormatOf(path).isEmpty();
}

QImage readInvoicePicture(const QString &path, LoadFailure *failure)
{
    const auto fail = [failure](LoadFailure why) {
        if (failure)
            *failure = why;
        return QImage();
    };
    const QByteArray format = pictureFormatOf(path);
    if (format.isEmpty() || (format == "bmp" && !bmpIsComplete(path)))
        return fail(LoadFailure::Damaged);
    // Decoders refuse images over this limit before allocating them: the pixel budget's
    // 32-bit pixels fit where the decoder scales while decoding; where it cannot, the
    // whole picture is decoded and then scaled, within a larger share of the worker.
    const int allocationMegabytes =
            decodesWhole(format) ? wholePictureMegabytes : int(maxInvoicePixels * 4 / (1 << 20)) + 1;
    QImageReader::setAllocationLimit(allocationMegabytes);
    QImageReader reader(path, format);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    size.setHeight(qAbs(size.height())); // a BMP stored top-down declares a negative height
    if (!size.isValid() || size.isEmpty())
        return fail(LoadFailure::Damaged);
    const QSize decoded = decodedSize(size);
    if (decoded != size) {
        reader.setScaledSize(decoded);
        // Below this quality the JPEG decoder scales as it decodes instead of after.
        reader.setQuality(49);
    }
    const DecoderWarnings warnings;
    const QImage picture = reader.read();
    if (picture.isNull() && double(size.width()) * size.height() * 4 > double(allocationMegabytes) * (1 << 20)
        && decodesWhole(format))
        return fail(LoadFailure::OutOfMemory);
    if (picture.isNull() || warnings.sawMissingData())
        return fail(LoadFailure::Damaged);
    return onWhite(upright(picture, path, format));
}
