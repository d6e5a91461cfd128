#pragma once

#include "invoicefacts/textfacts.h"
#include "keptpage/pagesize.h"
#include "rendering/loadfailure.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

namespace poppler {
class document;
}

// One PDF file opened for reading, through the PDF library.
class InvoicePdf
{
public:
    // The opened file, or nullptr when it cannot be read, is not a PDF, is damaged
    // beyond repair or needs a password; failure, when given, gets which.
    static std::unique_ptr<InvoicePdf> open(const QString &path, LoadFailure *failure = nullptr);
    // Sets the library up, as the first open() otherwise does.
    static void prepare();
    ~InvoicePdf();

    // The first page, in page order, that renders: the whole page at 200 dpi (less for
    // pages too large for that), unrotated, in RGB888 pixels that the image owns and
    // nobody changes. A page with a side of one pixel does not count. Null if none renders.
    // pageIndex, when given, gets the page's index.
    QImage renderFirstValidPage(int *pageIndex = nullptr) const;
    // The text of the page at index, with where each run stands (in points).
    QList<PageText> pageText(int index) const;
    // The size of the page at index as it is rendered, in points; empty for no such page.
    QSizeF pageSize(int index) const;
    // The files attached to the document whose names end in .xml, a few at most, each
    // no larger than maxBytes: an e-ticket carries its data so. One that inflates past
    // maxBytes is let go as soon as it does, and letGo, when given, is set.
    QList<QByteArray> xmlAttachments(qsizetype maxBytes, bool *letGo = nullptr) const;
    // Whether a page failed to render for want of memory.
    bool ranOutOfMemory() const { return memoryRanOut; }

private:
    InvoicePdf(std::unique_ptr<poppler::document> document, const QString &path);

    std::unique_ptr<poppler::document> document;
    QString path;
    mutable bool memoryRanOut = false;
};

