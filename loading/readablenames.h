#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QTemporaryDir;

// Files whose names the system's encoding cannot show: GBK names on a UTF-8 system, as
// unzip leaves those of an archive made on Chinese Windows. Qt skips them when it lists
// a folder and cannot open them by name; they are reached instead through a link in a
// private folder, named as the GBK name reads, which lives as long as this object.
class ReadableNames
{
public:
    ReadableNames();
    ~ReadableNames();
    Q_DISABLE_COPY_MOVE(ReadableNames)

    // A path that opens the file or folder at rawPath (absolute, in the bytes the system
    // gives): the path itself where its name decodes, else a link's; empty where there
    // is no way to it.
    QString pathFor(const QByteArray &rawPath);

    // The files and folders in folder whose names do not decode, as whole raw paths; none
    // on systems whose names are always text. Links are left out.
    struct Entry
    {
        QByteArray rawPath;
        bool isFolder;
    };
    static QList<Entry> undecodableEntries(const QString &folder);
    // The name as the system shows it, undecodable bytes replaced.
    static QString shownName(const QByteArray &rawPath);

private:
    std::unique_ptr<QTemporaryDir> links;
    int linkCount = 0;
};

// A name as it is safe to show: control characters (a line break in an archive member's
// name) as their visible symbols ("␊"), and the characters that change the direction of
// text dropped, so that no name can rearrange or hide what is shown beside it.
QString visibleName(const QString &name);
