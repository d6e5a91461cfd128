#pragma once

#include "invoicefacts/invoicefacts.h"
#include "keptpage/invoiceimage.h"
#include "workerpool/renderpool.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

class InvoiceList;
class WorkRun;

// Reads by OCR, in the render workers, the facts of the invoices that wait for it in the
// list (OcrState::Pending), once they are in it: adding never waits for OCR. A file to
// render goes first; of the pages, the one nearest the row the user looks at. A page in
// the list more than once is read once. Pages that leave the list (and the undo history
// gives back) are read when they come back.
class OcrStage : public QObject
{
    Q_OBJECT

public:
    OcrStage(InvoiceList &invoices, RenderPool &pool, QObject *parent = nullptr);

    // The row the user looks at: what is nearest to it is read first.
    void setFocusRow(std::function<qsizetype()> row) { focusRow = std::move(row); }

    // Whether pictures are read as they come: a merge that needs no facts reads none.
    void setReading(bool reading);

    // Waits, with progress and a way to cancel, until every invoice of the list is read;
    // false when the user cancelled. show is given the run to show.
    bool waitForAll(const std::function<void(WorkRun *)> &show);

private:
    // Sends out every page that waits and is not yet sent; forgets what left the list.
    void sendWaitingPages();
    void received(quint32 token, const OcrReading &reading);
    qsizetype nextToRead(const QList<RenderPool::Reading> &waiting) const;

    InvoiceList &invoices;
    RenderPool &pool;
    std::function<qsizetype()> focusRow;
    bool reading = true;
    // The pages sent, by their token; the copy keeps each identity unique while it waits.
    QHash<quint32, InvoiceImage> sent;
    QHash<const void *, quint32> tokenOfPage;
};
