/*
 * Reads and writes ZIP archives wholly in memory with QuaZip. A failure to open gives an empty
 * result, so zipEntry() cannot tell a missing entry from an empty one.
 */
#include "tests/support/zipentries.h"

#include <QBuffer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

QByteArray zipEntry(const QByteArray &archive, const QString &name)
{
    // QBuffer needs an array it may modify, hence the copy.
    QByteArray bytes = archive;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name))
        return {};
    QuaZipFile entry(&zip);
    return entry.open(QIODevice::ReadOnly) ? entry.readAll() : QByteArray();
}

QByteArray zipArchive(const QList<ZipMember> &members)
{
    QBuffer buffer;
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const ZipMember &member : members) {
        QuaZipFile file(&zip);
        const QByteArray password = "secret";
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(member.name), member.encrypted ? password.constData() : nullptr))
            return {};
        file.write(member.bytes);
        file.close();
    }
    // Closing writes the central directory, without which the buffer is no readable archive.
    zip.close();
    return buffer.data();
}
