#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

class QMimeData;
class ReadableNames;

// The names of the files the program reads, as file-name patterns: PDF, OFD, pictures,
// e-invoices' XML, and ZIP archives of them.
QStringList invoiceNamePatterns();

// The paths in the natural order of their file names, as a file manager lists them:
// it_2 before it_10.
void sortNaturally(QStringList &paths);

// Whether the path names an invoice file by its extension, in any case.
bool hasInvoiceSuffix(const QString &path);

// Whether a drag carries at least one local file or folder.
bool carriesLocalFiles(const QMimeData *data);

// How deep below a dropped folder invoices are looked for: folders by year, month and
// kind, and some more.
inline constexpr int maxDroppedFolderDepth = 8;

struct DroppedFiles
{
    QStringList paths;
    // Those of paths whose names could be neither shown nor linked to: no way to open them.
    QStringList unreachable;
};

// The files that a drop adds, in the order dropped: each local file as it is, and for
// each folder the invoice files of its tree in natural name order (a folder's own files,
// then each sub-folder's), without following links out of the folder. Files whose names
// the system's encoding cannot show are reached through names.
DroppedFiles filesOfDrop(const QList<QUrl> &urls, ReadableNames &names);
