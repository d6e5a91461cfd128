#include "ofd/jbig2image.h"

#include <cstdint>
#include <cstdio>

extern "C" {
#include <jbig2.h>
}

#include <memory>

namespace {

const QByteArray fileHeader("\x97JB2\r\n\x1a\n", 8);

// The decoder reports every problem through this; a damaged picture shows as a null image.
void ignoreMessage(void *, const char *, Jbig2Severity, uint32_t)
{
}

struct ContextDeleter
{
    void operator()(Jbig2Ctx *context) const { jbig2_ctx_free(context); }
};

QImage toImage(const Jbig2Image &page)
{
    // One bit per pixel, set for black, rows padded to whole bytes: Qt's Mono format
    // with a palette of white for 0 and black for 1.
    QImage image(int(page.width), int(page.height), QImage::Format_Mono);
    if (image.isNull())
        return {};
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const int rowBytes = int((page.width + 7) / 8);
    for (uint32_t y = 0; y < page.height; ++y)
        std::copy_n(page.data + y * page.stride, rowBytes, image.scanLine(int(y)));
    return image;
}

} // namespace

bool isJbig2File(const QByteArray &bytes)
{
    return bytes.startsWith(fileHeader);
}

QImage decodeJbig2(const QByteArray &bytes, qint64 maxPixels)
{
    const Jbig2Options options = isJbig2File(bytes) ? Jbig2Options(0) : JBIG2_OPTIONS_EMBEDDED;
    const std::unique_ptr<Jbig2Ctx, ContextDeleter> context(
            jbig2_ctx_new(nullptr, options, nullptr, ignoreMessage, nullptr));
    if (!context)
        return {};
    if (jbig2_data_in(context.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size())) < 0)
        return {};
    // A stream without its end-of-page segment still holds a page.
    jbig2_complete_page(context.get());
    Jbig2Image *page = jbig2_page_out(context.get());
    if (!page)
        return {};
    QImage image;
    if (page->width > 0 && page->height > 0 && qint64(page->width) * page->height <= maxPixels)
        image = toImage(*page);
    jbig2_release_page(context.get(), page);
    return image;
}
