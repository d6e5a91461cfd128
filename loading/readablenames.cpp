/*
 * Finds files whose raw names Qt cannot carry and gives Qt a path that opens them. The folder
 * listing and pathFor share one test, decodes(), so what is listed as undecodable is also what
 * gets a link. Names for display are handled apart from this and open nothing.
 */
#include "loading/readablenames.h"

#include "invoicefacts/invoicefacts.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool decodes(const QByteArray &raw)
{
    // Bytes that do not decode become replacement characters and encode back differently, as the
    // GBK bytes D6 D0 do on a UTF-8 system.
    return QFile::encodeName(QFile::decodeName(raw)) == raw;
}

QByteArray baseNameOf(const QByteArray &rawPath)
{
    return rawPath.mid(rawPath.lastIndexOf('/') + 1);
}

// The name as Chinese Windows wrote it, or as the system shows it where it is no GBK.
QString readableName(const QByteArray &rawName)
{
    // GB18030 includes GBK. The decoder is invalid where Qt has no such codec, and the system's
    // reading is used then.
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    if (gbk.isValid()) {
        const QString name = gbk.decode(rawName);
        if (!gbk.hasError() && !name.contains(QChar::ReplacementCharacter))
            return name;
    }
    return QFile::decodeName(rawName);
}

} // namespace

ReadableNames::ReadableNames() = default;

// Defined here, where QTemporaryDir is a complete type, as unique_ptr needs to delete it.
ReadableNames::~ReadableNames() = default;

QString ReadableNames::pathFor(const QByteArray &rawPath)
{
    if (decodes(rawPath))
        return QFile::decodeName(rawPath);
#ifdef Q_OS_WIN
    return {};
#else
    if (!links)
        links = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("tavrel-names-XXXXXX")));
    // Each link in a folder of its own: two files may read as one name.
    const QString folder = QString::number(++linkCount);
    if (!links->isValid() || !QDir(links->path()).mkdir(folder))
        return {};
    const QString link = QDir(links->filePath(folder)).filePath(readableName(baseNameOf(rawPath)));
    // The target keeps its raw bytes. It must be absolute, since a relative one would be resolved
    // from the link's own folder.
    return ::symlink(rawPath.constData(), QFile::encodeName(link).constData()) == 0 ? link : QString();
#endif
}

QList<ReadableNames::Entry> ReadableNames::undecodableEntries(const QString &folder)
{
    QList<Entry> entries;
#ifndef Q_OS_WIN
    const QByteArray rawFolder = QFile::encodeName(QDir(folder).absolutePath());
    DIR *dir = ::opendir(rawFolder.constData());
    if (!dir)
        return entries;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const QByteArray path = rawFolder + '/' + name;
        struct stat status = {};
        // lstat does not follow links, so a symbolic link is neither file nor folder here. The
        // entries "." and ".." decode and drop out at the first test.
        if (!decodes(name) && ::lstat(path.constData(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)))
            entries.append({path, S_ISDIR(status.st_mode)});
    }
    ::closedir(dir);
#else
    Q_UNUSED(folder);
#endif
    return entries;
}

QString ReadableNames::shownName(const QByteArray &rawPath)
{
    return QFile::decodeName(baseNameOf(rawPath));
}

QString visibleName(const QString &name)
{
    QString pictured = name;
    for (QChar &character : pictured) {
        // A line feed, 0x0A, becomes U+240A. This has to come before plainFactText, which would
        // drop it without a trace.
        if (character.unicode() < 0x20)
            character = QChar(0x2400 + character.unicode()); // the Control Pictures block
    }
    // Other controls and the direction marks go, as they do from what invoices say.
    return plainFactText(pictured);
}
