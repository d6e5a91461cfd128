/*
 * Opens a PDF with poppler and turns what it finds into Qt values the tests can compare. Each
 * function loads the file again from its path and keeps nothing between calls. A file or page that
 * cannot be had gives an empty result, or -1 as the page count, instead of an error.
 */
#include "tests/support/pdfpages.h"

#include <poppler-document.h>
#include <poppler-font.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <memory>

namespace {

std::unique_ptr<poppler::document> load(const QString &path)
{
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.toStdString()));
    // Poppler hands back a document object even when a password is still needed, so a locked file
    // is made to look like one that did not open.
    if (document && document->is_locked())
        return nullptr;
    return document;
}

} // namespace

int PdfPages::count(const QString &path)
{
    const auto document = load(path);
    return document ? document->pages() : -1;
}

QSizeF PdfPages::pageSize(const QString &path, int index)
{
    const auto document = load(path);
    // create_page gives up ownership of the page, and gives null for an index the document does
    // not have.
    const std::unique_ptr<poppler::page> page(document ? document->create_page(index) : nullptr);
    if (!page)
        return {};
    const poppler::rectf box = page->page_rect(poppler::media_box);
    return {box.width(), box.height()};
}

QImage PdfPages::render(const QString &path, int index, double dpi)
{
    const auto document = load(path);
    const std::unique_ptr<poppler::page> page(document ? document->create_page(index) : nullptr);
    if (!page)
        return {};
    const poppler::image image = poppler::page_renderer().render_page(page.get(), dpi, dpi);
    if (!image.is_valid())
        return {};
    // This QImage only borrows the pixels of the poppler image, which is destroyed on return;
    // copy() gives the result its own.
    return QImage(reinterpret_cast<const uchar *>(image.const_data()), image.width(), image.height(),
                  image.bytes_per_row(), QImage::Format_RGB32)
            .copy();
}

QString PdfPages::text(const QString &path, int index)
{
    const auto document = load(path);
    const std::unique_ptr<poppler::page> page(document ? document->create_page(index) : nullptr);
    if (!page)
        return {};
    const poppler::byte_array utf8 = page->text().to_utf8();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QList<PdfPages::Word> PdfPages::words(const QString &path, int index)
{
    const auto document = load(path);
    const std::unique_ptr<poppler::page> page(document ? document->create_page(index) : nullptr);
    QList<Word> words;
    if (!page)
        return words;
    for (const poppler::text_box &box : page->text_list()) {
        const poppler::byte_array utf8 = box.text().to_utf8();
        const auto rect = [](const poppler::rectf &where) {
            return QRectF(where.x(), where.y(), where.width(), where.height());
        };
        Word word{QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), rect(box.bbox()), {}};
        // One box for each QChar, so characters and text share their index.
        for (qsizetype character = 0; character < word.text.size(); ++character)
            word.characters.append(rect(box.char_bbox(size_t(character))));
        words.append(word);
    }
    return words;
}

QStringList PdfPages::substituteFontFiles(const QString &path)
{
    QStringList files;
    const auto document = load(path);
    if (!document)
        return files;
    for (const poppler::font_info &font : document->fonts()) {
        // Embedded fonts need no installed face. The list is therefore empty both when every font
        // is embedded and when the file does not open.
        if (!font.is_embedded())
            files.append(QString::fromStdString(font.file()));
    }
    return files;
}
