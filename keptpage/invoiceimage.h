#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One invoice's page image as the window keeps it: the whole 200-dpi page and a copy
// already scaled to the largest place it can have on a preview sheet, both compressed
// losslessly, but a photograph's as JPEG. A few hundred kilobytes instead of the 8 to 15 MB of raw pixels; each is
// decoded only while a sheet that shows it is painted or exported. Immutable and
// implicitly shared.
class InvoiceImage
{
public:
    enum class Encoding : quint8 {
        ZlibRgb888 = 1, // the RGB888 scan lines, deflated
        Png = 2,        // photographs, which PNG's filters compress better
        ZstdRgb888 = 3, // the RGB888 scan lines, with Zstandard: text and lines
        Jpeg = 4,       // a photograph or scan kept at what the sheets print: already lossy
    };
    static bool isKnownEncoding(int encoding);

    InvoiceImage() = default;
    InvoiceImage(const QSize &size, Encoding encoding, const QByteArray &bytes, const QImage &previewCopy,
                 const QString &source);
    // With the preview copy as compressedPreview() gives it.
    InvoiceImage(const QSize &size, Encoding encoding, const QByteArray &bytes, const QSize &previewSize,
                 const QByteArray &compressedPreview, const QString &source);

    // Compresses page (RGB888 or RGB32) and scales its preview copy to fit previewBox, the
    // largest cell of a preview sheet, exactly as the preview would scale the page itself.
    static InvoiceImage fromImage(const QImage &page, const QSize &previewBox, const QString &source = {});
    // The same for a picture (a photo, a scan, a screenshot): one of grain is kept as JPEG
    // at a quality that prints as it came, a tenth of its lossless size.
    static InvoiceImage fromPicture(const QImage &page, const QSize &previewBox, const QString &source = {});

    bool isNull() const { return !d; }
    // The same page drawn turned clockwise by quarterTurns quarters (counted from the
    // page as rendered): its size, preview copy and decoded pixels are those of the
    // turned page; what is kept stays as it was.
    InvoiceImage turned(int quarterTurns) const;
    int quarterTurns() const { return turns; }
    // The same page cut to part (in the page's pixels as rendered, before any turn);
    // the whole page for an empty part. Turns apply to the part.
    InvoiceImage cropped(const QRect &part) const;
    QRect crop() const { return part; }
    // The page's size in pixels at full resolution.
    QSize size() const;
    Encoding encoding() const;
    // The packed page, read back from where it is stored when it is not in memory; empty
    // where it cannot be read back as it was kept (its digest differs): a damaged page.
    QByteArray bytes() const;
    // The preview copy in RGB32 pixels, decoded; null if there is none.
    QImage previewCopy() const;
    QSize previewSize() const;
    // The preview copy's RGB888 scan lines, packed with Zstandard; a photograph's as JPEG.
    const QByteArray &compressedPreview() const;
    // Whether compressedPreview says, before anything is unpacked, that it holds the
    // scan lines of a preview copy of previewSize.
    static bool holdsPreviewOf(const QByteArray &compressedPreview, const QSize &previewSize);
    // Whether bytes may hold a page of size so encoded, told before anything is unpacked:
    // no longer than its pixels could need, and, where the encoding says its size, of size.
    static bool mayHoldPageOf(const QByteArray &bytes, Encoding encoding, const QSize &size);
    // The file the page came from.
    QString source() const;
    // What keeping it costs, in bytes.
    qsizetype keptBytes() const;

    // Where the page is stored besides memory: from now on its bytes may be let go when
    // kept pages take more than their budget (see PageBudget), and readBack gives them back,
    // to be checked against digest (digestOf the bytes as stored).
    void setStored(const std::function<std::optional<QByteArray>()> &readBack, const QByteArray &digest) const;
    bool isInMemory() const;
    // Whether another copy of this image than this one is alive.
    bool isHeldElsewhere() const { return d.use_count() > 1; }
    // A page the store holds, as the store reads it back without its bytes: they stay there
    // until the page is first used.
    static InvoiceImage stored(const QSize &size, Encoding encoding, qsizetype byteCount, const QSize &previewSize,
                               const QByteArray &compressedPreview, const QString &source, const QByteArray &digest,
                               const std::function<std::optional<QByteArray>()> &readBack);
    static QByteArray digestOf(const QByteArray &bytes);

    // The full page in RGB32 pixels; null if the compressed bytes do not decode to it.
    QImage decoded() const;

    // The same for every copy of one image: one file added twice has one identity.
    const void *identity() const { return d.get(); }

private:
    QRect previewPart() const;

    struct Data;
    std::shared_ptr<const Data> d;
    int turns = 0;
    QRect part; // empty: the whole page
};
