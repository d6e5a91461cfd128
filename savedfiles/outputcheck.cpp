#include "savedfiles/outputcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

bool isReadOnlyFile(const QString &path)
{
    const QFileInfo target(path);
    // The mode's bit, not access(): the administrator may write anything.
    return target.isFile() && !target.permissions().testFlag(QFileDevice::WriteOwner);
}

QString outputProblem(const QString &path)
{
    const QFileInfo target(path);
    if (target.isDir())
        return QStringLiteral("目标是文件夹");
    if (target.exists() && !target.isFile())
        return QStringLiteral("目标不是普通文件");
    if (isReadOnlyFile(path))
        return QStringLiteral("目标文件为只读");
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("文件夹不存在");
    // Where the folder takes no new file, the target is written in place if it can be.
    if (!folder.isWritable() && !(target.isFile() && target.isWritable()))
        return QStringLiteral("没有写入该文件夹的权限");
    return {};
}

bool isSameFile(const QString &first, const QString &second)
{
    const QFileInfo one(first);
    const QFileInfo other(second);
    if (!one.exists() || !other.exists())
        return QDir::cleanPath(one.absoluteFilePath()) == QDir::cleanPath(other.absoluteFilePath());
#ifdef Q_OS_UNIX
    // Hard links too: one file under two names.
    struct stat oneStatus = {};
    struct stat otherStatus = {};
    if (::stat(QFile::encodeName(first).constData(), &oneStatus) == 0
        && ::stat(QFile::encodeName(second).constData(), &otherStatus) == 0)
        return oneStatus.st_dev == otherStatus.st_dev && oneStatus.st_ino == otherStatus.st_ino;
#endif
    return one.canonicalFilePath().compare(other.canonicalFilePath(),
#ifdef Q_OS_WIN
                                           Qt::CaseInsensitive
#else
                                           Qt::CaseSensitive
#endif
                                           )
           == 0;
}
