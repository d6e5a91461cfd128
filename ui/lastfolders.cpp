/*
 * Keeps one folder per FolderUse in QSettings and checks at each read that it still exists, so a
 * deleted folder reads as none.
 */
#include "ui/lastfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString keyOf(FolderUse use)
{
    return use == FolderUse::Opening ? QStringLiteral("folders/opened") : QStringLiteral("folders/saved");
}

} // namespace

QString lastFolder(FolderUse use)
{
    const QString folder = QSettings().value(keyOf(use)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolderOf(FolderUse use, const QString &path)
{
    // For /a/b.pdf this stores /a; a relative path is resolved against the current directory.
    QSettings().setValue(keyOf(use), QFileInfo(path).absolutePath());
}

QString inLastSavingFolder(const QString &name)
{
    const QString folder = lastFolder(FolderUse::Saving);
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}
