#pragma once

#include <QMutex>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

// Something kept in memory that can give its bytes up, since a copy is held elsewhere, and
// take them back when it is used: a kept page once the session store holds it.
class DroppableBytes
{
public:
    virtual ~DroppableBytes() = default;
    // Lets the bytes go; false where they are not in memory or cannot be read back.
    virtual bool dropBytes() const = 0;

    // When it was last used, in the budget's count of uses.
    mutable std::atomic<quint64> lastUse{0};
};

// The memory that kept pages may take, held whatever the pages look like: past it, the
// pages least recently used give their bytes up, where they can read them back. Pages that
// cannot (not stored yet) stay, and count. Used from any thread.
class PageBudget
{
public:
    static constexpr qint64 defaultLimit = qint64(256) << 20;

    static PageBudget &instance();

    void setLimit(qint64 bytes);
    qint64 limit() const;
    // The bytes of kept pages in memory now.
    qint64 inMemory() const { return held.load(); }

    void cameIn(qint64 bytes) { held += bytes; }
    void wentOut(qint64 bytes) { held -= bytes; }
    // Marks page as used now: the last to give its bytes up.
    void used(const DroppableBytes &page) const { page.lastUse = ++uses; }
    // page may give its bytes up from now on, for as long as it lives.
    void mayDrop(const std::shared_ptr<const DroppableBytes> &page);
    // Lets the least recently used pages go until what is in memory is within the limit,
    // or none is left that can go.
    void enforce();

private:
    PageBudget() = default;

    mutable QMutex mutex;
    std::atomic<qint64> limitBytes{defaultLimit};
    std::atomic<qint64> held{0};
    mutable std::atomic<quint64> uses{0};
    // Under the mutex.
    void forgetExpired();

    std::vector<std::weak_ptr<const DroppableBytes>> droppable;
    size_t liveAtLastSweep = 0;
};
