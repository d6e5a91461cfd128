#pragma once

#include "invoicelist/invoicelist.h"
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

// An archive's XML data of an invoice whose page is in the batch: joined to that row where
// it is an e-invoice's of the same invoice, else let go, told nowhere: it is no invoice
// of its own.
void takeDataOfAnother(InvoiceList &invoices, qsizetype batchStart, const LoadedInvoice &invoice, const QString &path);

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
