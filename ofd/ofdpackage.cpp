/*
 * Opens a ZIP archive from a path or from memory and serves its entries by cleaned,
 * case-insensitive paths. Opening builds an index from each usable path to the name stored in the
 * archive; lookups pass their argument through the same resolve() and lower-casing, so both sides
 * agree. read() moves the archive's current entry although it is const, so calls on one package
 * must not overlap.
 */
#include "ofd/ofdpackage.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QStringDecoder>
#include <QTextCodec>
#include <QDir>

namespace {

QString entryKey(const QString &cleanPath)
{
    return cleanPath.toLower();
}

// Bit 11 of an entry's flags: its name is UTF-8. Without it, the name is in the code
// page of the tool that wrote it: UTF-8 from most, GBK from Chinese Windows tools.
constexpr quint16 utf8NameFlag = 0x0800;

} // namespace

QString intendedZipEntryName(const QString &storedName, quint16 flags)
{
    if (flags & utf8NameFlag)
        return storedName;
    // Latin-1 maps each byte to one character, so this gives the stored bytes back. UTF-8 is tried
    // first because it rejects most GBK text: 宋 is CB CE in GBK, and CE cannot follow CB in UTF-8.
    const QByteArray bytes = storedName.toLatin1();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString name = utf8.decode(bytes);
    if (!utf8.hasError())
        return name;
    QTextCodec *gbk = QTextCodec::codecForName("GB18030");
    return gbk ? gbk->toUnicode(bytes) : storedName;
}

OfdPackage::OfdPackage() = default;

// Defined here, where QBuffer and QuaZip are complete types. Members are destroyed in reverse
// order of declaration, so the ZIP reader goes before the buffer it reads from.
OfdPackage::~OfdPackage() = default;

std::unique_ptr<OfdPackage> OfdPackage::open(const QString &path)
{
    std::unique_ptr<OfdPackage> package(new OfdPackage);
    package->zip = std::make_unique<QuaZip>(path);
    return package->openZip() ? std::move(package) : nullptr;
}

std::unique_ptr<OfdPackage> OfdPackage::openData(const QByteArray &bytes)
{
    std::unique_ptr<OfdPackage> package(new OfdPackage);
    package->data = std::make_unique<QBuffer>();
    package->data->setData(bytes);
    package->zip = std::make_unique<QuaZip>(package->data.get());
    return package->openZip() ? std::move(package) : nullptr;
}

bool OfdPackage::openZip()
{
    zip->setFileNameCodec("ISO-8859-1");
    if (!zip->open(QuaZip::mdUnzip))
        return false;
    for (const QuaZipFileInfo64 &info : zip->getFileInfoList64()) {
        const QString clean = resolve(QString(), intendedZipEntryName(info.name, info.flags));
        if (!clean.isEmpty())
            entries.insert(entryKey(clean), info.name);
    }
    return true;
}

QStringList OfdPackage::entriesUnder(const QString &folder) const
{
    // The closing slash keeps Doc_1 from matching Doc_10. The paths returned are the index's keys,
    // in lower case.
    const QString prefix = entryKey(resolve(QString(), folder)) + QLatin1Char('/');
    QStringList inside;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        if (entry.key().startsWith(prefix))
            inside.append(entry.key());
    }
    return inside;
}

QString OfdPackage::resolve(const QString &from, const QString &path)
{
    QString relative = path.trimmed();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || relative.contains(QLatin1Char(':')))
        return {};
    // From Doc_0/Document.xml, "Pages/Content.xml" becomes Doc_0/Pages/Content.xml, while
    // "../../x" climbs to /../x and is refused below.
    const QString folder = from.contains(QLatin1Char('/')) ? from.left(from.lastIndexOf(QLatin1Char('/'))) : QString();
    const QString joined = relative.startsWith(QLatin1Char('/')) ? relative : folder + QLatin1Char('/') + relative;
    // cleanPath keeps a leading "/.." of a path that climbs above the root.
    const QString clean = QDir::cleanPath(QLatin1Char('/') + joined);
    if (clean.startsWith(QLatin1String("/..")) || clean == QLatin1String("/"))
        return {};
    return clean.mid(1);
}

std::optional<QByteArray> OfdPackage::read(const QString &entry) const
{
    const QString clean = resolve(QString(), entry);
    const auto name = entries.constFind(entryKey(clean));
    if (clean.isEmpty() || name == entries.cend() || !zip->setCurrentFile(*name))
        return std::nullopt;
    QuaZipFileInfo64 info;
    if (!zip->getCurrentFileInfo(&info) || info.uncompressedSize > quint64(maxEntryBytes))
        return std::nullopt;
    QuaZipFile file(zip.get());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Never more than declared, whatever the compressed stream holds.
    QByteArray bytes = file.read(qint64(info.uncompressedSize) + 1);
    file.close();
    // The read asked for one byte more than declared, so a stream that is too long fails the size
    // test just as a short one does. The error is tested after close(), when the ZIP library
    // reports a CRC mismatch.
    if (bytes.size() != qsizetype(info.uncompressedSize) || file.getZipError() != UNZ_OK)
        return std::nullopt;
    return bytes;
}
