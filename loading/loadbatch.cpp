#include "loading/loadbatch.h"

#include "renderworker/renderpool.h"

InvoiceEntry entryOf(const QString &path, const LoadedInvoice &invoice)
{
    InvoiceEntry entry{path, invoice.image, invoice.facts, invoice.contentHash, false, 0};
    entry.inkBox = invoice.inkBox;
    entry.ocrState = invoice.needsReading ? OcrState::Pending : OcrState::None;
    entry.drawnFromXml = invoice.format == InvoiceFormat::Xml;
    return entry;
}

bool joinedXmlPair(InvoiceList &invoices, qsizetype row, qsizetype batchStart, const InvoiceEntry &entry)
{
    const InvoiceEntry &added = invoices.at(row);
    const bool samePairOfFiles = row >= batchStart && added.drawnFromXml != entry.drawnFromXml
                                 && !entry.facts.identity().isEmpty() && added.facts.identity() == entry.facts.identity();
    if (samePairOfFiles)
        invoices.joinXmlPair(row, entry);
    return samePairOfFiles;
}

void takeDataOfAnother(InvoiceList &invoices, qsizetype batchStart, const LoadedInvoice &invoice, const QString &path)
{
    if (invoice.isNull() || invoice.format != InvoiceFormat::Xml)
        return;
    const InvoiceEntry entry = entryOf(path, invoice);
    const qsizetype repeated = invoices.indexRepeatedBy(entry.facts, entry.contentHash);
    if (repeated >= 0)
        joinedXmlPair(invoices, repeated, batchStart, entry);
}

LoadBatch::LoadBatch(RenderPool &pool, const QStringList &paths, const QSize &previewBox,
                     const RefusalCheck &refusalOf, Handler handler)
    : paths(paths)
    , handler(std::move(handler))
    , answers(paths.size())
{
    connect(&pool, &RenderPool::finished, this, &LoadBatch::received);
    for (qsizetype index = 0; index < paths.size(); ++index) {
        const LoadFailure refusal = refusalOf(paths.at(index));
        if (refusal == LoadFailure::None)
            indexOfToken.insert(pool.submit(paths.at(index), previewBox), int(index));
        else
            answers[index] = LoadedInvoice::failed(refusal);
    }
    // From the event loop, like every answer: the files refused here may come first.
    QMetaObject::invokeMethod(this, &LoadBatch::handOnReady, Qt::QueuedConnection);
}

void LoadBatch::received(quint32 token, const LoadedInvoice &invoice)
{
    const auto index = indexOfToken.constFind(token);
    if (index == indexOfToken.cend())
        return;
    answers[*index] = invoice;
    handOnReady();
}

void LoadBatch::handOnReady()
{
    // The handler may show a message box, whose event loop brings further answers:
    // they wait here and follow in order once the box is closed.
    if (handingOn)
        return;
    handingOn = true;
    while (!stopped && next < answers.size() && answers.at(next)) {
        const LoadedInvoice invoice = *answers.at(next);
        answers[next].reset();
        ++next;
        handler(paths.at(next - 1), invoice);
    }
    handingOn = false;
    if (!stopped && next == answers.size() && completed)
        completed();
}
