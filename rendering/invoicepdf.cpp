#include "rendering/invoicepdf.h"

#include "keptpage/pagememory.h"

#include <poppler-document.h>
#include <poppler-embedded-file.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

// The library's own core, for what its C++ interface cannot bound: how much of an
// attached file is inflated.
#include <Catalog.h>
#include <FileSpec.h>
#include <goo/GooString.h>
#include <PDFDoc.h>
#include <Stream.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>

namespace {

void discardLibraryMessage(const std::string &, void *)
{
}

// The library reports every oddity of a damaged file on standard error; the
// program's failures are told to the user instead.
void prepareLibrary()
{
    static const bool prepared = [] {
        poppler::set_debug_error_function(discardLibraryMessage, nullptr);
#ifdef Q_OS_WIN
        // The library looks for its data beside its own DLL's parent folder by default.
        poppler::set_data_dir((QCoreApplication::applicationDirPath() + QStringLiteral("/poppler-data")).toStdString());
#endif
        return true;
    }();
    Q_UNUSED(prepared);
}

// Through Qt, which reaches every file name: the library opens files by name through the
// ANSI API on Windows, where the Chinese names that invoices usually have fail.
[[maybe_unused]] std::unique_ptr<poppler::document> loadDocumentThroughQt(const QString &path)
{
    QFile file(path);
    // The library takes the length as an int; a file that size is no invoice anyway.
    if (!file.open(QIODevice::ReadOnly) || file.size() > std::numeric_limits<int>::max())
        return nullptr;
    poppler::byte_array bytes;
    try {
        bytes.resize(static_cast<size_t>(file.size()));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    if (file.read(bytes.data(), file.size()) != file.size())
        return nullptr;
    return std::unique_ptr<poppler::document>(
            poppler::document::load_from_data(&bytes, std::string(), std::string()));
}

std::unique_ptr<poppler::document> loadDocument(const QString &path)
{
#ifdef Q_OS_WIN
    return loadDocumentThroughQt(path);
#else
    // Reads only what it needs, however large the file.
    return std::unique_ptr<poppler::document>(
            poppler::document::load_from_file(path.toStdString(), std::string(), std::string()));
#endif
}

// A file that the library cannot open: a damaged PDF when it says it is one.
LoadFailure failureOfUnreadable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadFailure::Damaged;
    return file.read(1024).contains("%PDF-") ? LoadFailure::Damaged : LoadFailure::NotInvoice;
}

void releaseRenderedPage(void *rendered)
{
    delete static_cast<poppler::image *>(rendered);
}

// A side of one pixel is a sliver or a failed render, not an invoice.
bool isDegenerate(const QSize &pixels)
{
    return pixels.width() <= 1 || pixels.height() <= 1;
}

QImage renderPage(const poppler::page &page, bool *outOfMemory)
{
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    const double dpi = renderResolutionFor(box.width(), box.height());
    const QSize size = renderedPixels(box.width(), box.height(), dpi);
    if (dpi <= 0 || isDegenerate(size))
        return {};
    // Three bytes a pixel, as the page is kept: a quarter less to fill and copy than the
    // renderer's default, and nothing to convert before packing.
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_rgb24);
    auto rendered = std::make_unique<poppler::image>(renderer.render_page(&page, dpi, dpi));
    // A render that fails hands back nothing, or one pixel.
    if (!rendered->is_valid() || isDegenerate(QSize(rendered->width(), rendered->height()))) {
        // The renderer does not say why it failed.
        if (!hasRoomToWorkOn(size))
            *outOfMemory = true;
        return {};
    }
    if (!hasRoomToWorkOn(size)) {
        *outOfMemory = true;
        return {};
    }
    // The renderer hands back a copy of its own that nothing else refers to: the image
    // keeps that alive rather than copying several megabytes once more. Its pixels are
    // read-only; nothing changes an invoice image once it is made.
    const uchar *pixels = reinterpret_cast<const uchar *>(rendered->const_data());
    const int width = rendered->width();
    const int height = rendered->height();
    const int bytesPerLine = rendered->bytes_per_row();
    return QImage(pixels, width, height, bytesPerLine, QImage::Format_RGB888, releaseRenderedPage, rendered.release());
}

} // namespace

InvoicePdf::InvoicePdf(std::unique_ptr<poppler::document> document, const QString &path)
    : document(std::move(document))
    , path(path)
{
}

InvoicePdf::~InvoicePdf() = default;

void InvoicePdf::prepare()
{
    prepareLibrary();
}

std::unique_ptr<InvoicePdf> InvoicePdf::open(const QString &path, LoadFailure *failure)
{
    prepareLibrary();
    std::unique_ptr<poppler::document> document = loadDocument(path);
    // A locked document must not be asked for anything else: it has no usable pages.
    if (!document || document->is_locked()) {
        if (failure)
            *failure = !document ? failureOfUnreadable(path) : LoadFailure::Locked;
        return nullptr;
    }
    return std::unique_ptr<InvoicePdf>(new InvoicePdf(std::move(document), path));
}

QImage InvoicePdf::renderFirstValidPage(int *pageIndex) const
{
    for (int index = 0; index < document->pages(); ++index) {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page)
            continue;
        QImage image = renderPage(*page, &memoryRanOut);
        if (!image.isNull()) {
            if (pageIndex)
                *pageIndex = index;
            return image;
        }
    }
    return {};
}

namespace {

std::unique_ptr<PDFDoc> coreDocument(const QString &path)
{
#ifdef Q_OS_WIN
    std::wstring name = path.toStdWString();
    auto document = std::make_unique<PDFDoc>(name.data(), int(name.size()));
#else
    auto document = std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(path).toStdString()));
#endif
    return document->isOk() ? std::move(document) : nullptr;
}

// The attached file's data inflated up to one byte past maxBytes, however much its
// stream would give: whatever its dictionary says, it is measured as it is read.
QByteArray inflatedUpTo(Stream &stream, qsizetype maxBytes)
{
    constexpr int chunkBytes = 64 * 1024;
    QByteArray data;
    stream.reset();
    while (data.size() <= maxBytes) {
        const qsizetype before = data.size();
        data.resize(before + chunkBytes);
        const int read = stream.doGetChars(chunkBytes, reinterpret_cast<unsigned char *>(data.data() + before));
        data.resize(before + std::max(read, 0));
        if (read < chunkBytes)
            break;
    }
    stream.close();
    return data;
}

} // namespace

QList<QByteArray> InvoicePdf::xmlAttachments(qsizetype maxBytes, bool *letGo) const
{
    constexpr int mostAttachments = 4;
    QList<QByteArray> attachments;
    if (!document->has_embedded_files())
        return attachments;
    // The interface's list and the core's are the same list, in the same order.
    const std::vector<poppler::embedded_file *> files = document->embedded_files();
    std::unique_ptr<PDFDoc> core;
    for (size_t index = 0; index < files.size() && attachments.size() < mostAttachments; ++index) {
        const QString name = QString::fromStdString(files.at(index)->name());
        if (!files.at(index)->is_valid() || !name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            continue;
        if (!core && !(core = coreDocument(path)))
            return attachments;
        Catalog *catalog = core->getCatalog();
        if (!catalog || int(index) >= catalog->numEmbeddedFiles())
            return attachments;
        const std::unique_ptr<FileSpec> spec = catalog->embeddedFile(int(index));
        EmbFile *embedded = spec && spec->isOk() ? spec->getEmbeddedFile() : nullptr;
        Stream *stream = embedded ? embedded->stream() : nullptr;
        if (!stream)
            continue;
        const QByteArray data = inflatedUpTo(*stream, maxBytes);
        if (data.size() <= maxBytes)
            attachments.append(data);
        else if (letGo)
            *letGo = true;
    }
    return attachments;
}

QSizeF InvoicePdf::pageSize(int index) const
{
    const std::unique_ptr<poppler::page> page(index >= 0 && index < document->pages() ? document->create_page(index)
                                                                                      : nullptr);
    if (!page)
        return {};
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    return {box.width(), box.height()};
}

QList<PageText> InvoicePdf::pageText(int index) const
{
    const std::unique_ptr<poppler::page> page(index >= 0 && index < document->pages() ? document->create_page(index)
                                                                                      : nullptr);
    QList<PageText> texts;
    if (!page)
        return texts;
    for (const poppler::text_box &box : page->text_list()) {
        const poppler::ustring text = box.text();
        const poppler::rectf bounds = box.bbox();
        texts.append({QString::fromUtf16(reinterpret_cast<const char16_t *>(text.data()), qsizetype(text.size())),
                      QRectF(bounds.x(), bounds.y(), bounds.width(), bounds.height())});
    }
    return texts;
}

