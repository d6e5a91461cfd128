/*
 * Works out which files a drag or drop brings in, from their URLs and names, without reading their
 * contents. One list of patterns serves both to filter a dropped folder and to test a single path,
 * so the two agree on what an invoice file is called.
 */
#include "invoices/droppedfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>

namespace {

QStringList invoiceFilesIn(const QString &folder)
{
    const QDir dir(folder);
    // Name filters match in any letter case.
    const QStringList names = dir.entryList(invoiceNamePatterns(), QDir::Files | QDir::Hidden, QDir::Name);
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths.append(dir.filePath(name));
    return paths;
}

} // namespace

QStringList invoiceNamePatterns()
{
    // Each pattern must be an asterisk followed by the suffix: hasInvoiceSuffix() cuts off exactly
    // one character.
    return {QStringLiteral("*.pdf"), QStringLiteral("*.ofd"),  QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
            QStringLiteral("*.png"), QStringLiteral("*.bmp"),  QStringLiteral("*.tif"), QStringLiteral("*.tiff"),
            QStringLiteral("*.webp")};
}

bool hasInvoiceSuffix(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    for (const QString &pattern : invoiceNamePatterns()) {
        // "*.pdf" becomes ".pdf", so "A.PDF" matches and a file called just "pdf" does not.
        if (name.endsWith(pattern.mid(1), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool carriesLocalFiles(const QMimeData *data)
{
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

QStringList filesOfDrop(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Only a folder's files are filtered by name; a file dropped itself is passed on whatever
        // its suffix.
        if (QFileInfo(path).isDir())
            paths.append(invoiceFilesIn(path));
        else
            paths.append(path);
    }
    return paths;
}
