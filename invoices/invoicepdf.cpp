#include "invoices/invoicepdf.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QCoreApplication>
#include <QFile>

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

void releaseRenderedPage(void *rendered)
{
    delete static_cast<poppler::image *>(rendered);
}

QImage renderPage(const poppler::page &page)
{
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    const double dpi = renderResolutionFor(box.width(), box.height());
    const poppler::page_renderer renderer;
    auto rendered = std::make_unique<poppler::image>(renderer.render_page(&page, dpi, dpi));
    if (!rendered->is_valid())
        return {};
    // The renderer hands back a copy of its own that nothing else refers to: the image
    // keeps that alive rather than copying several megabytes once more. Its pixels are
    // read-only; nothing changes an invoice image once it is made.
    const uchar *pixels = reinterpret_cast<const uchar *>(rendered->const_data());
    const int width = rendered->width();
    const int height = rendered->height();
    const int bytesPerLine = rendered->bytes_per_row();
    return QImage(pixels, width, height, bytesPerLine, QImage::Format_RGB32, releaseRenderedPage, rendered.release());
}

} // namespace

InvoicePdf::InvoicePdf(std::unique_ptr<poppler::document> document)
    : document(std::move(document))
{
}

InvoicePdf::~InvoicePdf() = default;

std::unique_ptr<InvoicePdf> InvoicePdf::open(const QString &path)
{
    prepareLibrary();
    std::unique_ptr<poppler::document> document = loadDocument(path);
    // A locked document must not be asked for anything else: it has no usable pages.
    if (!document || document->is_locked())
        return nullptr;
    return std::unique_ptr<InvoicePdf>(new InvoicePdf(std::move(document)));
}

int InvoicePdf::pageCount() const
{
    return document->pages();
}

QImage InvoicePdf::renderFirstValidPage() const
{
    for (int index = 0; index < document->pages(); ++index) {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page)
            continue;
        QImage image = renderPage(*page);
        if (!image.isNull())
            return image;
    }
    return {};
}

double renderResolutionFor(double widthPoints, double heightPoints)
{
    const double pixelsPerPoint = invoiceDpi / 72.0;
    const double pixels = std::abs(widthPoints * pixelsPerPoint * heightPoints * pixelsPerPoint);
    if (pixels <= maxInvoicePixels)
        return invoiceDpi;
    return invoiceDpi * std::sqrt(maxInvoicePixels / pixels);
}
