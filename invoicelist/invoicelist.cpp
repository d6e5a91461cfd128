#include "invoicelist/invoicelist.h"

#include "invoices/pagememory.h"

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

void InvoiceList::append(const QString &path, const InvoiceImage &image)
{
    list.append({path, image});
    emit added(list.size() - 1);
    announceChange(Freed::Nothing);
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
