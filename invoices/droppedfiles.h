#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

class QMimeData;

// The names of the files the program reads, as file-name patterns: PDF, OFD, pictures.
QStringList invoiceNamePatterns();

// Whether the path names an invoice file by its extension, in any case.
bool hasInvoiceSuffix(const QString &path);

// Whether a drag carries at least one local file or folder.
bool carriesLocalFiles(const QMimeData *data);

// The files that a drop adds, in the order dropped: each local file as it is, and for
// each folder its invoice files (not those of its sub-folders) in name order.
QStringList filesOfDrop(const QList<QUrl> &urls);
