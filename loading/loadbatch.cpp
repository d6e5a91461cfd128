/*
 * Carries files through the render pool, hands the answers on in file order, and decides which XML
 * data shares a row with its page. LoadBatch keeps one slot per file: received() fills the slots
 * as answers arrive, and handOnReady() empties them from the front. ArchivePairs knows its pairs
 * by path, while joinedXmlPair() recognises them by the invoice's identity.
 */
#include "loading/loadbatch.h"

#include "workerpool/renderpool.h"

#include <QFileInfo>

InvoiceEntry entryOf(const QString &path, const LoadedInvoice &invoice)
{
    InvoiceEntry entry{path, invoice.image, invoice.facts, invoice.contentHash, false, 0};
    entry.inkBox = invoice.inkBox;
    entry.ocrState = invoice.needsReading ? OcrState::Pending : OcrState::None;
    entry.drawnFromXml = invoice.format == InvoiceFormat::Xml;
    entry.qrFacts = invoice.qrFacts;
    entry.fromPicture = invoice.format == InvoiceFormat::Picture;
    return entry;
}

bool joinedXmlPair(InvoiceList &invoices, qsizetype row, qsizetype batchStart, const InvoiceEntry &entry)
{
    const InvoiceEntry &added = invoices.at(row);
    // Two PDFs of one invoice are a repeat, not a pair: exactly one side has to be drawn from XML.
    // Empty identities are left out, as two of them would compare equal.
    const bool samePairOfFiles = row >= batchStart && added.drawnFromXml != entry.drawnFromXml
                                 && !entry.facts.identity().isEmpty() && added.facts.identity() == entry.facts.identity();
    if (samePairOfFiles)
        invoices.joinXmlPair(row, entry);
    return samePairOfFiles;
}

ArchivePairs::ArchivePairs(const QList<BatchFile> &files)
{
    for (const BatchFile &file : files) {
        if (!file.pageOf.isEmpty())
            pageOf.insert(file.path, file.pageOf);
    }
}

bool ArchivePairs::joined(InvoiceList &invoices, const QString &renderedPath, const InvoiceEntry &entry,
                          QString *disagreement) const
{
    const auto page = pageOf.constFind(renderedPath);
    if (page == pageOf.cend() || !entry.drawnFromXml)
        return false;
    const auto row = rowOfPage.constFind(*page);
    // The row is a remembered number, so it is checked against the list's length before at().
    if (row == rowOfPage.cend() || *row >= invoices.count())
        return false;
    const InvoiceEntry &pageEntry = invoices.at(*row);
    const QString pageNumber = pageEntry.readFacts.number;
    // A number missing on either side is no disagreement. Differing numbers are only told: the
    // join goes ahead either way.
    if (!pageNumber.isEmpty() && !entry.facts.number.isEmpty() && pageNumber != entry.facts.number)
        *disagreement = QStringLiteral("%1：发票号码 %2 与 %3 上的 %4 不符，已按XML数据")
                                .arg(entry.path, entry.facts.number, QFileInfo(pageEntry.path).fileName(), pageNumber);
    invoices.joinXmlPair(*row, entry);
    return true;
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
    // The pool's signal reaches every batch connected to it; tokens that are not this batch's are
    // passed over.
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
    // Of three files, an answer for the second waits in its slot; once the first arrives, both are
    // handed on and next is 2. stopped is read again each round, as it may be set while the
    // handler runs.
    while (!stopped && next < answers.size() && answers.at(next)) {
        const LoadedInvoice invoice = *answers.at(next);
        // Emptied at once, so that loaded images do not pile up in the slots until the batch ends.
        answers[next].reset();
        ++next;
        handler(paths.at(next - 1), invoice);
    }
    handingOn = false;
    if (!stopped && next == answers.size() && completed)
        completed();
}
