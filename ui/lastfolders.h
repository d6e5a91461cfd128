#pragma once

#include <QString>

// The folders the file dialogs start in: where files were last opened from, and where
// the last file was saved, remembered across starts.
enum class FolderUse {
    Opening,
    Saving,
};

// The folder last used so, where it still exists; empty for none.
QString lastFolder(FolderUse use);
// Remembers the folder of path (a file chosen or saved).
void rememberFolderOf(FolderUse use, const QString &path);
// name in the folder last used for saving, where there is one; else name alone.
QString inLastSavingFolder(const QString &name);
