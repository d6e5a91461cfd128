/*
 * Sets modes explicitly on Unix, so that the umask does not decide them; elsewhere only existence
 * is seen to.
 */
#include "savedfiles/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
#ifdef Q_OS_UNIX
    ::chmod(QFile::encodeName(path).constData(), 0700);
#endif
    return true;
}

bool makePrivateFile(const QString &path)
{
#ifdef Q_OS_UNIX
    // Created 0600 from the start: no moment in which another account could open it.
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // O_CREAT gives its mode only to a file it creates: one already there at 0644 keeps it until
    // the fchmod below, and keeps its content too.
    if (file < 0)
        return false;
    ::fchmod(file, 0600);
    ::close(file);
    return true;
#else
    QFile file(path);
    return file.exists() || file.open(QIODevice::WriteOnly);
#endif
}

void keepPrivate(const QString &path)
{
#ifdef Q_OS_UNIX
    if (QFileInfo::exists(path))
        ::chmod(QFile::encodeName(path).constData(), 0600);
#else
    Q_UNUSED(path)
#endif
}
