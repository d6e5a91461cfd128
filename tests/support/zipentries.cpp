#include "tests/support/zipentries.h"

#include <QBuffer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

QByteArray zipEntry(const QByteArray &archive, const QString &name)
{
    QByteArray bytes = archive;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name))
        return {};
    QuaZipFile entry(&zip);
    return entry.open(QIODevice::ReadOnly) ? entry.readAll() : QByteArray();
}
