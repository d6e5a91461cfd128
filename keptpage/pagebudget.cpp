#include "keptpage/pagebudget.h"

#include <QMutexLocker>

#include <algorithm>

PageBudget &PageBudget::instance()
{
    static PageBudget budget;
    return budget;
}

void PageBudget::setLimit(qint64 bytes)
{
    limitBytes = std::max<qint64>(bytes, 0);
    enforce();
}

qint64 PageBudget::limit() const
{
    return limitBytes.load();
}

void PageBudget::mayDrop(const std::shared_ptr<const DroppableBytes> &page)
{
    QMutexLocker locker(&mutex);
    // Pages that are gone are let go of now and then, however rarely the budget is passed.
    if (droppable.size() >= 2 * std::max<size_t>(liveAtLastSweep, 512)) {
        forgetExpired();
        liveAtLastSweep = droppable.size();
    }
    droppable.push_back(page);
}

void PageBudget::forgetExpired()
{
    droppable.erase(std::remove_if(droppable.begin(), droppable.end(), [](const auto &page) { return page.expired(); }),
                    droppable.end());
}

void PageBudget::enforce()
{
    if (held.load() <= limitBytes.load())
        return;
    std::vector<std::shared_ptr<const DroppableBytes>> candidates;
    {
        QMutexLocker locker(&mutex);
        forgetExpired();
        liveAtLastSweep = droppable.size();
        for (const std::weak_ptr<const DroppableBytes> &page : droppable) {
            if (auto alive = page.lock())
                candidates.push_back(std::move(alive));
        }
    }
    // Dropped outside the lock: a page takes its own to let its bytes go.
    std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) { return a->lastUse < b->lastUse; });
    for (const auto &page : candidates) {
        if (held.load() <= limitBytes.load())
            break;
        page->dropBytes();
    }
}
