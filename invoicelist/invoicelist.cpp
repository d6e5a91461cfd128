#include "invoicelist/invoicelist.h"

#include "invoices/pagememory.h"

#include <algorithm>

InvoiceList::InvoiceList(QObject *parent)
    : QObject(parent)
{
}

QList<InvoiceImage> InvoiceList::images() const
{
    QList<InvoiceImage> images;
    images.reserve(list.size());
    for (const InvoiceEntry &entry : list)
        images.append(entry.image);
    return images;
}

QMap<QString, InvoiceImage> InvoiceList::latestImageByPath() const
{
    QMap<QString, InvoiceImage> byPath;
    for (const InvoiceEntry &entry : list)
        byPath.insert(entry.path, entry.image);
    return byPath;
}

void InvoiceList::append(const InvoiceEntry &entry)
{
    list.append(entry);
    emit added(list.size() - 1);
    announceChange(Freed::Nothing);
}

qsizetype InvoiceList::indexRepeatedBy(const InvoiceFacts &facts, const QByteArray &contentHash) const
{
    for (qsizetype index = 0; index < list.size(); ++index) {
        const InvoiceEntry &entry = list.at(index);
        const bool sameNumber = !facts.identity().isEmpty() && entry.facts.identity() == facts.identity();
        const bool sameContent = !contentHash.isEmpty() && entry.contentHash == contentHash;
        if (sameNumber || sameContent)
            return index;
    }
    return -1;
}

std::optional<qint64> InvoiceList::knownTotal() const
{
    std::optional<qint64> sum = 0;
    for (const InvoiceEntry &entry : list)
        sum = addedAmount(sum, entry.facts.total.value_or(0));
    return sum;
}

int InvoiceList::unknownTotals() const
{
    return int(std::count_if(list.cbegin(), list.cend(), [](const InvoiceEntry &entry) { return !entry.facts.total; }));
}

void InvoiceList::removeAt(qsizetype index)
{
    if (index < 0 || index >= list.size())
        return;
    list.removeAt(index);
    emit removed(index);
    announceChange(Freed::Pages);
}

bool InvoiceList::removePath(const QString &path)
{
    const Batch batch(*this);
    bool found = false;
    for (qsizetype index = list.size() - 1; index >= 0; --index) {
        if (list.at(index).path == path) {
            removeAt(index);
            found = true;
        }
    }
    return found;
}

void InvoiceList::clear()
{
    list.clear();
    emit reset();
    announceChange(Freed::Pages);
}

void InvoiceList::announceChange(Freed freed)
{
    if (openBatches > 0) {
        changedInBatch = true;
        freedInBatch = freedInBatch || freed == Freed::Pages;
        return;
    }
    emit changed();
    // After the observers have let go of the pages too.
    if (freed == Freed::Pages)
        returnFreedPageMemory();
}

InvoiceList::Batch::Batch(InvoiceList &list)
    : list(list)
{
    ++list.openBatches;
}

InvoiceList::Batch::~Batch()
{
    if (--list.openBatches > 0 || !list.changedInBatch)
        return;
    const Freed freed = list.freedInBatch ? Freed::Pages : Freed::Nothing;
    list.changedInBatch = false;
    list.freedInBatch = false;
    list.announceChange(freed);
}
