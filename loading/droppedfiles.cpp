/*
 * Turns what was dropped into a flat list of paths, and tells which file names count as invoices.
 * filesOfDrop takes the URLs in order and hands folders to one FolderWalk, which adds to the same
 * result. Names that do not decode are kept as raw bytes until ReadableNames gives a path for
 * them; where it gives none, the file is listed as unreachable.
 */
#include "loading/droppedfiles.h"

#include "loading/readablenames.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>

namespace {

// Walks a dropped folder's tree, gathering its invoice files.
class FolderWalk
{
public:
    FolderWalk(ReadableNames &names, DroppedFiles &found)
        : names(names)
        , found(found)
    {
        // 发票2 before 发票10, Chinese names by their pinyin.
        collator.setNumericMode(true);
    }

    // Adds this folder's files, then goes into its sub-folders one by one. With a limit of 8,
    // files in a folder at depth 8 are still found, but its sub-folders are not entered.
    void walk(const QString &folder, int depth)
    {
        // Set anew for each dropped folder and kept through its recursion. The closing slash keeps
        // /a/inv from matching /a/inv2.
        if (depth == 0)
            root = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
        const QDir dir(folder);
        QStringList files, folders;
        for (const QFileInfo &file : dir.entryInfoList(invoiceNamePatterns(), QDir::Files | QDir::Hidden)) {
            // A linked file counts only if its target lies within the dropped folder; a broken
            // link has an empty canonical path and is left out.
            if (!file.isSymLink() || file.canonicalFilePath().startsWith(root))
                files.append(file.filePath());
        }
        for (const QFileInfo &sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            // Linked folders are not entered, even within the tree, so a link to a parent cannot
            // make the walk go round.
            if (!sub.isSymLink())
                folders.append(sub.filePath());
        }
        // Entries whose names do not decode are gathered separately, so the suffix filter is
        // applied again here, to files only.
        for (const ReadableNames::Entry &entry : ReadableNames::undecodableEntries(folder)) {
            if (!entry.isFolder && !hasInvoiceSuffix(ReadableNames::shownName(entry.rawPath)))
                continue;
            const QString path = names.pathFor(entry.rawPath);
            // Without a usable path a file is still told as unreachable, while a folder is passed
            // over.
            if (!path.isEmpty())
                (entry.isFolder ? folders : files).append(path);
            else if (!entry.isFolder)
                unreachable(entry.rawPath);
        }
        found.paths.append(sortedByName(files));
        if (depth < maxDroppedFolderDepth) {
            for (const QString &sub : sortedByName(folders))
                walk(sub, depth + 1);
        }
    }

    // Goes into both lists, so the file keeps its place in the order of the drop.
    void unreachable(const QByteArray &rawPath)
    {
        const QString shown = QFile::decodeName(rawPath);
        found.paths.append(shown);
        found.unreachable.append(shown);
    }

private:
    QStringList sortedByName(QStringList paths) const
    {
        std::stable_sort(paths.begin(), paths.end(), [this](const QString &a, const QString &b) {
            return collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
        });
        return paths;
    }

    ReadableNames &names;
    DroppedFiles &found;
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    QString root;
};

// The path of a local file's URL in the bytes the system names it with: a file manager
// gives a name that does not decode percent-encoded.
QByteArray rawPathOf(const QUrl &url)
{
    // Works on bytes throughout: %B7%A2 becomes the bytes B7 A2, which decoding to a QString as
    // UTF-8 would lose.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

} // namespace

QStringList invoiceNamePatterns()
{
    // hasInvoiceSuffix cuts off the first character, so each pattern has to be one star followed
    // by the plain ending.
    return {QStringLiteral("*.pdf"), QStringLiteral("*.ofd"),  QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
            QStringLiteral("*.png"), QStringLiteral("*.bmp"),  QStringLiteral("*.tif"), QStringLiteral("*.tiff"),
            QStringLiteral("*.webp"), QStringLiteral("*.xml"), QStringLiteral("*.zip")};
}

void sortNaturally(QStringList &paths)
{
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setNumericMode(true);
    // Only the file names are compared, so a/it_2.pdf and b/it_2.pdf keep the order they came in.
    std::stable_sort(paths.begin(), paths.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });
}

bool hasInvoiceSuffix(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    for (const QString &pattern : invoiceNamePatterns()) {
        // "*.pdf" is compared as ".pdf", which also matches A.PDF.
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

// A file dropped by itself is taken whatever its ending; only the contents of folders are
// filtered. URLs that are not local are passed over.
DroppedFiles filesOfDrop(const QList<QUrl> &urls, ReadableNames &names)
{
    DroppedFiles found;
    FolderWalk folders(names, found);
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
#ifdef Q_OS_WIN
        const QString path = url.toLocalFile();
#else
        const QString path = names.pathFor(rawPathOf(url));
#endif
        if (path.isEmpty())
            folders.unreachable(rawPathOf(url));
        else if (QFileInfo(path).isDir())
            folders.walk(path, 0);
        else
            found.paths.append(path);
    }
    return found;
}
