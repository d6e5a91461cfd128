#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

// One invoice's page image as the window keeps it: the whole 200-dpi page, losslessly
// compressed, and a copy already scaled to its place on a preview sheet. A few hundred
// kilobytes instead of the 8 to 15 MB of raw pixels; the full page is decoded only
// while a sheet that needs it is being exported. Immutable and implicitly shared.
class InvoiceImage
{
public:
    enum class Encoding : quint8 {
        ZlibRgb888 = 1, // the RGB888 scan lines, deflated: text and lines
        Png = 2,        // photographs, which PNG's filters compress better
    };

    InvoiceImage() = default;
    InvoiceImage(const QSize &size, Encoding encoding, const QByteArray &bytes, const QImage &previewCopy,
                 const QString &source);

    // Compresses page (RGB32) and scales its preview copy to fit previewBox, the half of
    // a preview sheet, exactly as the preview would scale the page itself.
    static InvoiceImage fromImage(const QImage &page, const QSize &previewBox, const QString &source = {});

    bool isNull() const { return !d; }
    // The page's size in pixels at full resolution.
    QSize size() const;
    Encoding encoding() const;
    const QByteArray &bytes() const;
    QImage previewCopy() const;
    // The file the page came from.
    QString source() const;
    // What keeping it costs, in bytes.
    qsizetype keptBytes() const;

    // The full page in RGB32 pixels; null if the compressed bytes do not decode to it.
    QImage decoded() const;

    // The same for every copy of one image: one file added twice has one identity.
    const void *identity() const { return d.get(); }

private:
    struct Data;
    std::shared_ptr<const Data> d;
};
