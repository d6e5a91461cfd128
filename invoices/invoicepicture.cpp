#include "invoices/invoicepicture.h"

#include "invoices/invoicepdf.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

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

// A JPEG ends with its end-of-image marker; the decoder fills what is missing after a cut
// with grey and calls it a success.
bool jpegIsComplete(const QString &path)
{
    constexpr qint64 tailSize = 4096; // a little padding after the marker is common
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    file.seek(qMax<qint64>(0, file.size() - tailSize));
    return file.read(tailSize).contains("\xff\xd9");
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

QImage readInvoicePicture(const QString &path)
{
    const QByteArray format = pictureFormatOf(path);
    if (format.isEmpty())
        return {};
    // Decoders refuse images over this limit before allocating them: the pixel budget's
    // 32-bit pixels fit, a picture whose decoder cannot scale while decoding does not.
    QImageReader::setAllocationLimit(int(maxInvoicePixels * 4 / (1 << 20)) + 1);
    QImageReader reader(path, format);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    const QSize decoded = decodedSize(size);
    if (decoded != size) {
        reader.setScaledSize(decoded);
        // Below this quality the JPEG decoder scales as it decodes instead of after.
        reader.setQuality(49);
    }
    const QImage picture = reader.read();
    if (picture.isNull() || (format == "jpeg" && !jpegIsComplete(path)))
        return {};
    return onWhite(picture);
}
