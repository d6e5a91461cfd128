#pragma once

#include "invoicelist/invoicelist.h"
#include "loading/archiveexpansion.h"
#include "rendering/loadedinvoice.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class RenderPool;

// The list's entry for an invoice loaded from the file shown as path: its facts wait for
// OCR where the worker left them to it.
InvoiceEntry entryOf(const QString &path, const LoadedInvoice &invoice);

// Where entry and the one at row (of the same invoice, added in this batch from batchStart)
// are the XML data and the PDF or OFD of one invoice, joins them into that row; false
// when they are not such a pair, and entry repeats the row.
bool joinedXmlPair(InvoiceList &invoices, qsizetype row, qsizetype batchStart, const InvoiceEntry &entry);

// An archive's XML data beside its page (BatchFile::pageOf) joins the row that page added,
// its facts over the page's; where the page added none (it was refused, or held back as a
// repeat), the XML is an invoice of its own, drawn from its data.
class ArchivePairs
{
public:
    explicit ArchivePairs(const QList<BatchFile> &files);

    // Whether the file at renderedPath is XML beside a page of its name: where it is no
    // invoice's data, it is let go without a word, as it says nothing of an invoice.
    bool isBesideItsPage(const QString &renderedPath) const { return pageOf.contains(renderedPath); }
    // The file at renderedPath added the row.
    void pageAdded(const QString &renderedPath, qsizetype row) { rowOfPage.insert(renderedPath, row); }
    // Joins entry, loaded from renderedPath, to its page's row where it is XML data whose
    // page added one; false where it is not, and entry is an invoice of its own. Where the
    // XML's number is not the page's, disagreement gets what to tell.
    bool joined(InvoiceList &invoices, const QString &renderedPath, const InvoiceEntry &entry, QString *disagreement) const;

private:
    QHash<QString, QString> pageOf;
    QHash<QString, qsizetype> rowOfPage;
};

// The files of one upload on their way through the render pool. Answers arrive in any
// order; they are handed on strictly in the order of the files, each as soon as it and
// every file before it are answered.
class LoadBatch : public QObject
{
public:
    // Gets each file in order with what was loaded, null when the file could not be loaded.
    using Handler = std::function<void(const QString &path, const LoadedInvoice &invoice)>;

    // Why a file is refused without being opened; LoadFailure::None for one to open.
    using RefusalCheck = std::function<LoadFailure(const QString &path)>;

    LoadBatch(RenderPool &pool, const QStringList &paths, const QSize &previewBox, const RefusalCheck &refusalOf,
              Handler handler);

    // Called once every file has been handed on.
    void onComplete(std::function<void()> complete) { completed = std::move(complete); }
    // Hands on nothing more; files already handed on stay.
    void stop() { stopped = true; }

private:
    void received(quint32 token, const LoadedInvoice &invoice);
    void handOnReady();

    const QStringList paths;
    const Handler handler;
    std::function<void()> completed;
    QHash<quint32, int> indexOfToken;
    QList<std::optional<LoadedInvoice>> answers;
    int next = 0;
    bool handingOn = false;
    bool stopped = false;
};
