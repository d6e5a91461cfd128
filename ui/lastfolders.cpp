/*
 * Stores one folder for each use in the program's settings and checks on reading that it still
 * exists, so a deleted folder gives an empty string and inLastSavingFolder() the bare name.
 */
#include "ui/lastfolders.h"

#include "settings/programsettings.h"

#include <QDir>
#include <QFileInfo>

namespace {

Setting settingOf(FolderUse use)
{
    return use == FolderUse::Opening ? Setting::OpenedFolder : Setting::SavedFolder;
}

} // namespace

QString lastFolder(FolderUse use)
{
    const QString folder = savedSetting(settingOf(use)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolderOf(FolderUse use, const QString &path)
{
    // absolutePath() drops the file name: /a/b/c.pdf is kept as /a/b.
    saveSetting(settingOf(use), QFileInfo(path).absolutePath());
}

QString inLastSavingFolder(const QString &name)
{
    const QString folder = lastFolder(FolderUse::Saving);
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}
