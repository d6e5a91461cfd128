#pragma once

#include "invoicefacts/invoicefacts.h"
#include "invoices/invoiceimage.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// One invoice in the list: the file it came from, its kept page image and what it says.
struct InvoiceEntry
{
    QString path;
    InvoiceImage image;
    InvoiceFacts facts;
    QByteArray contentHash; // of the file's bytes: identical files have the same
    bool duplicate = false; // added although it repeats another invoice of the list
};

// The invoices the user has added, in sheet order: the one owner of invoice data. The
// file column, the preview and the export observe it; loading feeds it.
class InvoiceList : public QObject
{
    Q_OBJECT

public:
    explicit InvoiceList(QObject *parent = nullptr);

    qsizetype count() const { return list.size(); }
    bool isEmpty() const { return list.isEmpty(); }
    const InvoiceEntry &at(qsizetype index) const { return list.at(index); }
    const QList<InvoiceEntry> &entries() const { return list; }
    // The images in sheet order.
    QList<InvoiceImage> images() const;
    // The image of each path, the one added last where a path was added more than once.
    QMap<QString, InvoiceImage> latestImageByPath() const;

    void append(const InvoiceEntry &entry);
    void append(const QString &path, const InvoiceImage &image) { append(InvoiceEntry{path, image, {}, {}, false}); }

    // The entry that the invoice would repeat: one with the same code and number, or the
    // same file content; -1 when there is none.
    qsizetype indexRepeatedBy(const InvoiceFacts &facts, const QByteArray &contentHash) const;
    // The sum of the known totals, nothing when it is too large to hold; and how many
    // invoices have none.
    std::optional<qint64> knownTotal() const;
    int unknownTotals() const;
    // Removes exactly that entry; the others keep their order.
    void removeAt(qsizetype index);
    // Removes every entry of the path; false when there is none.
    bool removePath(const QString &path);
    void clear();

    // While a batch is open, changed() waits for its end and is then emitted once:
    // observers that redo all their work on a change do it once per batch, not per file.
    class Batch
    {
    public:
        explicit Batch(InvoiceList &list);
        ~Batch();
        Q_DISABLE_COPY_MOVE(Batch)

    private:
        InvoiceList &list;
    };

signals:
    void added(qsizetype index);
    void removed(qsizetype index);
    // Every entry is gone.
    void reset();
    // After any change, or once at the end of a batch.
    void changed();

private:
    enum class Freed { Nothing, Pages };
    void announceChange(Freed freed);

    QList<InvoiceEntry> list;
    int openBatches = 0;
    bool changedInBatch = false;
    bool freedInBatch = false;
};
