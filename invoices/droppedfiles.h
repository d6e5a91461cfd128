#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

class QMimeData;

// Whether the path names an invoice file by its extension: .pdf or .ofd, in any case.
bool hasInvoiceSuffix(const QString &path);

// Whether a drag carries at least one local file or folder.
bool carriesLocalFiles(const QMimeData *data);

// The files that a drop adds, in the order dropped: each local file as it is, and for
// each folder its invoice files (not those of its sub-folders) in name order.
QStringList filesOfDrop(const QList<QUrl> &urls);
