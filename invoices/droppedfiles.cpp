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
    const QStringList names = dir.entryList({QStringLiteral("*.pdf"), QStringLiteral("*.ofd")},
                                            QDir::Files | QDir::Hidden, QDir::Name);
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths.append(dir.filePath(name));
    return paths;
}

} // namespace

bool hasInvoiceSuffix(const QString &path)
{
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
           || path.endsWith(QLatin1String(".ofd"), Qt::CaseInsensitive);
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
        if (QFileInfo(path).isDir())
            paths.append(invoiceFilesIn(path));
        else
            paths.append(path);
    }
    return paths;
}
