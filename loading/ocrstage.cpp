/*
 * Keeps the set of pages being read by OCR in step with the list. Each change of the list runs
 * sendWaitingPages, which submits pending pages not yet sent and cancels those no longer pending;
 * answers come back through received, which hands the facts to the list. sent and tokenOfPage are
 * two views of the same submissions and must gain and lose entries together. The pool asks
 * nextToRead which waiting page to take, and waitForAll only watches the pending count fall.
 */
#include "loading/ocrstage.h"

#include "invoicelist/invoicelist.h"
#include "progress/workrun.h"

#include <QSet>

#include <limits>

OcrStage::OcrStage(InvoiceList &invoices, RenderPool &pool, QObject *parent)
    : QObject(parent)
    , invoices(invoices)
    , pool(pool)
{
    connect(&invoices, &InvoiceList::changed, this, &OcrStage::sendWaitingPages);
    connect(&pool, &RenderPool::readingFinished, this, &OcrStage::received);
    pool.setReadingOrder([this](const QList<RenderPool::Reading> &waiting) { return nextToRead(waiting); });
}

void OcrStage::setReading(bool reading)
{
    // Turning it off stops new submissions but cancels nothing: answers for pages already sent are
    // still taken.
    this->reading = reading;
    sendWaitingPages();
}

void OcrStage::sendWaitingPages()
{
    if (!reading)
        return;
    QSet<const void *> waiting;
    for (const InvoiceEntry &entry : invoices.entries()) {
        if (entry.ocrState != OcrState::Pending)
            continue;
        const void *page = entry.image.identity();
        waiting.insert(page);
        if (!tokenOfPage.contains(page)) {
            const quint32 token = pool.submitReading(entry.image);
            tokenOfPage.insert(page, token);
            sent.insert(token, entry.image);
        }
    }
    for (auto page = tokenOfPage.begin(); page != tokenOfPage.end();) {
        if (waiting.contains(page.key())) {
            ++page;
            continue;
        }
        // An answer already under way is let go when it comes.
        pool.cancelReading(page.value());
        sent.remove(page.value());
        page = tokenOfPage.erase(page);
    }
}

void OcrStage::received(quint32 token, const OcrReading &reading)
{
    const auto page = sent.constFind(token);
    // No entry means that sendWaitingPages has cancelled the page, so its answer is dropped.
    if (page == sent.cend())
        return;
    // Copied out first, since the erase invalidates the iterator.
    const void *identity = page->identity();
    sent.erase(page);
    tokenOfPage.remove(identity);
    invoices.takeOcrFacts(identity, reading);
}

qsizetype OcrStage::nextToRead(const QList<RenderPool::Reading> &waiting) const
{
    if (!focusRow || waiting.size() < 2)
        return 0;
    QHash<const void *, qsizetype> rowOfPage;
    const QList<InvoiceEntry> &entries = invoices.entries();
    const qsizetype focus = focusRow();
    for (qsizetype row = 0; row < entries.size(); ++row) {
        const auto known = rowOfPage.find(entries.at(row).image.identity());
        if (known == rowOfPage.end())
            rowOfPage.insert(entries.at(row).image.identity(), row);
        else if (std::abs(row - focus) < std::abs(*known - focus))
            *known = row;
    }
    qsizetype best = 0;
    qsizetype bestDistance = std::numeric_limits<qsizetype>::max();
    for (qsizetype index = 0; index < waiting.size(); ++index) {
        // Doubling leaves room for the tie-break: with the focus on row 5, row 6 scores 2, row 4
        // scores 3 and row 7 scores 4. A page no longer in the list scores the maximum; if all do,
        // the first one waiting is taken.
        const auto row = rowOfPage.constFind(waiting.at(index).page.identity());
        // Rows below the one looked at come before those above at the same distance.
        const qsizetype distance = row == rowOfPage.cend() ? std::numeric_limits<qsizetype>::max()
                                                           : 2 * std::abs(*row - focus) + (*row < focus);
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

// Sends nothing itself, so reading has to be on, or pages not yet sent stay pending.
bool OcrStage::waitForAll(const std::function<void(WorkRun *)> &show)
{
    const qsizetype total = invoices.ocrPendingCount();
    if (total == 0)
        return true;
    WorkRun progress(QStringLiteral("正在识别发票内容 %1/%2"), int(total));
    const auto update = [this, &progress, total] {
        const qsizetype pending = invoices.ocrPendingCount();
        // Invoices added meanwhile can lift pending above total; the cap then gives 0 done instead
        // of a negative number.
        progress.setDone(int(total - std::min(pending, total)));
        if (pending == 0)
            progress.finish();
    };
    const QMetaObject::Connection watching = connect(&invoices, &InvoiceList::changed, &progress, update);
    show(&progress);
    const bool done = progress.wait();
    disconnect(watching);
    return done;
}
