#include "savedfiles/replacingfile.h"

#include "savedfiles/outputcheck.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cstdio>
#include <sys/file.h>
#include <sys/stat.h>
#endif

namespace {

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

void removeLeftoversBeside(const QString &path)
{
    ReplacingFile::removeAbandoned(folderOf(path), ReplacingFile::temporaryPattern(QStringLiteral("*")));
}

bool renameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

#ifndef Q_OS_WIN
// The process's umask, read where the system tells it without changing it: setting it
// to read it back would, for that moment, give files other threads create another mode.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
#endif

// A temporary file is made for its writer alone; the file it becomes is given the mode
// that any new file of the user's gets.
void giveNewFileMode(QFileDevice &file)
{
#ifdef Q_OS_WIN
    Q_UNUSED(file); // a new file takes the folder's access rules
#else
    ::fchmod(file.handle(), 0666 & ~currentUmask());
#endif
}

} // namespace

ReplacingFile::ReplacingFile(const QString &path)
    // A link is followed: the file it points to is the one replaced, as editors do.
    : path(QFileInfo(path).isSymLink() ? QFileInfo(path).canonicalFilePath() : path)
{
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

// While a temporary is written, its writer holds a lock on it (on Windows, the open file
// itself cannot be removed): a temporary that can be locked has lost its writer.
bool ReplacingFile::holdWriterLock(QFileDevice &file)
{
#ifdef Q_OS_WIN
    Q_UNUSED(file);
    return true;
#else
    return ::flock(file.handle(), LOCK_EX | LOCK_NB) == 0;
#endif
}

void ReplacingFile::removeAbandoned(const QString &folder, const QString &pattern)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({pattern}, QDir::Files | QDir::Hidden)) {
        const QString path = dir.filePath(name);
#ifdef Q_OS_WIN
        QFile::remove(path); // fails while its writer still has it open
#else
        QFile leftover(path);
        if (leftover.open(QIODevice::ReadOnly) && holdWriterLock(leftover))
            QFile::remove(path);
#endif
    }
}

QString ReplacingFile::temporaryPattern(const QString &name)
{
    return QStringLiteral(".%1.tavrel-").arg(name) + (name == QLatin1String("*") ? QStringLiteral("*")
                                                                                  : QStringLiteral("XXXXXX"));
}

bool ReplacingFile::open()
{
    // Renaming over it would take no notice of the mark.
    if (isReadOnlyFile(path))
        return false;
    removeLeftoversBeside(path);
    const QFileInfo target(path);
    temporary = std::make_unique<QTemporaryFile>(QDir(folderOf(path)).filePath(temporaryPattern(target.fileName())));
    if (temporary->open()) {
        holdWriterLock(*temporary);
        return true;
    }
    if (!target.isFile() || !target.isWritable())
        return false;
    inPlace = true;
    temporary = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("tavrel-export-XXXXXX")));
    return temporary->open();
}

bool ReplacingFile::commit()
{
    const bool committed = temporary && temporary->flush() && (inPlace ? writeInPlace() : replaceBeside());
    discard();
    return committed;
}

void ReplacingFile::discard()
{
    // A committed temporary has taken the target's name: nothing of it is left to remove.
    if (temporary && temporary->autoRemove() && !temporary->fileName().isEmpty())
        temporary->remove();
    temporary.reset();
}

bool ReplacingFile::replaceBeside()
{
    // A file that was there keeps who may read and write it.
    const QFileInfo target(path);
    if (target.exists())
        temporary->setPermissions(target.permissions());
    else
        giveNewFileMode(*temporary);
    temporary->close();
    if (!renameOver(temporary->fileName(), path))
        return false;
    temporary->setAutoRemove(false);
    return true;
}

// What is given up in place: the new content replaces the old one byte by byte, so a
// program killed or a machine that fails meanwhile leaves a damaged file, and readers of
// the file meanwhile see it half written. A write that fails is undone from the old
// content kept in memory.
bool ReplacingFile::writeInPlace()
{
    if (!temporary->seek(0))
        return false;
    const QByteArray content = temporary->readAll();
    if (content.size() != temporary->size())
        return false;
    QFile target(path);
    if (!target.open(QIODevice::ReadWrite))
        return false;
    const QByteArray old = target.readAll();
    const auto writeAll = [&target](const QByteArray &bytes) {
        return target.seek(0) && target.write(bytes) == bytes.size() && target.resize(bytes.size()) && target.flush();
    };
    if (writeAll(content))
        return true;
    writeAll(old);
    return false;
}
