#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A private temporary folder that archives are unpacked into ("tavrel-unpack-XXXXXX"),
// removed with this object, when the process is ended by SIGINT or SIGTERM, or, should the
// process be killed outright, at the next start of the program (its owner gone).
class UnpackFolder
{
public:
    UnpackFolder();
    ~UnpackFolder();
    Q_DISABLE_COPY_MOVE(UnpackFolder)

    bool isValid() const;
    QString filePath(const QString &name) const { return folder.filePath(name); }

    // Removes the folders whose owners are gone; at the start of the program.
    static void removeAbandoned();

private:
    QTemporaryDir folder;
    QFile owner; // locked while this lives: how a later start tells the folder is in use
};

// On SIGINT and SIGTERM the process ends as it would, once the unpack folders of its own
// are removed. Installed once, at the start of the program.
void removeUnpackFoldersOnTermination();
