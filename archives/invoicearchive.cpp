#include "archives/invoicearchive.h"

#include "ofd/ofdpackage.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

// Bit 0 of an entry's flags: it is encrypted.
constexpr quint16 encryptedFlag = 0x0001;
constexpr qint64 chunkBytes = 64 * 1024;

const QStringList invoiceSuffixes{QStringLiteral("pdf"), QStringLiteral("ofd"),  QStringLiteral("jpg"),
                                  QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("bmp"),
                                  QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("webp")};

QString suffixOf(const QString &name)
{
    return QFileInfo(name).suffix().toLower();
}

bool isUnsafePath(const QString &name)
{
    static const QRegularExpression climbing(QStringLiteral("(^|[/\\\\])\\.\\.([/\\\\]|$)"));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) || drive.match(name).hasMatch()
           || climbing.match(name).hasMatch();
}

// Why a member listed in the archive is not extracted; empty for one to extract.
QString refusalOf(const QuaZipFileInfo64 &info, const QString &name, const ArchiveLimits &limits)
{
    if (isUnsafePath(name))
        return QStringLiteral("路径不安全");
    if (suffixOf(name) == QLatin1String("zip"))
        return QStringLiteral("不打开嵌套的压缩包");
    if (info.flags & encryptedFlag)
        return QStringLiteral("文件有密码保护");
    if (info.uncompressedSize > quint64(limits.maxMemberBytes))
        return QStringLiteral("文件大于 %1 MB").arg(limits.maxMemberBytes >> 20);
    if (info.uncompressedSize > info.compressedSize * quint64(limits.maxExpansion))
        return QStringLiteral("解压后超过压缩时的 %1 倍").arg(limits.maxExpansion);
    return {};
}

// An entry of the archive's directory, by its place there.
struct Entry
{
    int index;
    QString name;
    QuaZipFileInfo64 info;
};

// The directory's entries in their order; nothing when it cannot be read to its end.
std::optional<QList<Entry>> directoryOf(QuaZip &zip)
{
    QList<Entry> entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return std::nullopt;
        entries.append({int(entries.size()), intendedZipEntryName(info.name, info.flags), info});
    }
    if (zip.getZipError() != UNZ_OK)
        return std::nullopt;
    return entries;
}

// How many entries the central directory holds, counted header by header, where its end
// record says where it is; nothing for archives it does not describe plainly (ZIP64).
std::optional<qint64> centralEntriesCounted(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 tail = std::min<qint64>(file.size(), 22 + 0xffff);
    file.seek(file.size() - tail);
    const QByteArray end = file.read(tail);
    const qsizetype record = end.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (record < 0 || record + 22 > end.size())
        return std::nullopt;
    const auto at = [](const QByteArray &bytes, qsizetype offset, int size) {
        quint64 value = 0;
        for (int byte = size - 1; byte >= 0; --byte)
            value = (value << 8) | quint8(bytes.at(offset + byte));
        return value;
    };
    const quint64 size = at(end, record + 12, 4);
    const quint64 offset = at(end, record + 16, 4);
    if (at(end, record + 10, 2) == 0xffff || size == 0xffffffff || offset == 0xffffffff)
        return std::nullopt;
    file.seek(qint64(offset));
    const QByteArray directory = file.read(qint64(std::min<quint64>(size, quint64(file.size()))));
    qint64 count = 0;
    for (qsizetype header = 0; header + 46 <= directory.size() && directory.mid(header, 4) == QByteArray("PK\x01\x02", 4);
         ++count)
        header += 46 + qsizetype(at(directory, header + 28, 2) + at(directory, header + 30, 2) + at(directory, header + 32, 2));
    return count;
}

// Why the whole archive is refused before anything is written; empty where it may be read.
QString refusalOfWhole(const QList<Entry> &entries, const QList<Entry> &extracted, const QString &path,
                       const ArchiveLimits &limits)
{
    if (entries.size() > limits.maxMembers)
        return QStringLiteral("压缩包内的文件超过 %1 个").arg(limits.maxMembers);
    if (const std::optional<qint64> counted = centralEntriesCounted(path); counted && *counted != entries.size())
        return QStringLiteral("压缩包已损坏：目录所记的文件数与实际不符");
    const qint64 archiveBytes = QFileInfo(path).size();
    // Each member's data is its own: members that point at one another's add up to more
    // than the archive holds.
    quint64 compressed = 0;
    for (const Entry &entry : entries)
        compressed += entry.info.compressedSize;
    if (compressed > quint64(archiveBytes))
        return QStringLiteral("压缩包已损坏：文件之间共用数据");
    quint64 unpacked = 0;
    for (const Entry &entry : extracted)
        unpacked += entry.info.uncompressedSize;
    if (unpacked > quint64(limits.maxTotalBytes))
        return QStringLiteral("解压后超过 %1 MB").arg(limits.maxTotalBytes >> 20);
    if (unpacked > quint64(archiveBytes) * quint64(limits.maxExpansion))
        return QStringLiteral("解压后超过压缩包的 %1 倍").arg(limits.maxExpansion);
    return {};
}

// The entries that are invoices, each invoice once: where one comes as PDF and OFD under
// one name, the PDF; an XML beside a page of its name right after it, in pageOf with that
// page's place; an XML alone, an invoice drawn from its data; nested archives too, to be
// refused with their reason.
QList<Entry> invoiceEntries(const QList<Entry> &entries, QHash<int, int> &pageOf)
{
    QList<Entry> pages;
    QList<Entry> data;
    for (const Entry &entry : entries) {
        const QString suffix = suffixOf(entry.name);
        if (entry.name.endsWith(QLatin1Char('/')))
            continue;
        if (suffix == QLatin1String("xml"))
            data.append(entry);
        else if (invoiceSuffixes.contains(suffix) || suffix == QLatin1String("zip"))
            pages.append(entry);
    }
    const auto baseOf = [](const QString &name) { return name.left(name.size() - suffixOf(name).size() - 1).toLower(); };
    QSet<QString> withPdf;
    for (const Entry &entry : std::as_const(pages)) {
        if (suffixOf(entry.name) == QLatin1String("pdf"))
            withPdf.insert(baseOf(entry.name));
    }
    pages.erase(std::remove_if(pages.begin(), pages.end(), [&](const Entry &entry) {
                    return suffixOf(entry.name) == QLatin1String("ofd") && withPdf.contains(baseOf(entry.name));
                }),
                pages.end());
    QHash<QString, int> pageByBase; // the first page of each name
    for (const Entry &entry : std::as_const(pages))
        pageByBase.insert(baseOf(entry.name), entry.index);
    QCollator natural{QLocale(QLocale::Chinese, QLocale::China)};
    natural.setNumericMode(true);
    const auto byName = [&natural](const Entry &a, const Entry &b) { return natural.compare(a.name, b.name) < 0; };
    QMultiHash<int, Entry> dataOfPage;
    for (const Entry &entry : std::as_const(data)) {
        const auto page = pageByBase.constFind(baseOf(entry.name));
        if (page == pageByBase.cend())
            pages.append(entry);
        else
            dataOfPage.insert(*page, entry);
    }
    std::stable_sort(pages.begin(), pages.end(), byName);
    QList<Entry> invoices;
    for (const Entry &page : std::as_const(pages)) {
        invoices.append(page);
        QList<Entry> itsData = dataOfPage.values(page.index);
        std::stable_sort(itsData.begin(), itsData.end(), byName);
        for (const Entry &entry : std::as_const(itsData)) {
            invoices.append(entry);
            pageOf.insert(entry.index, page.index);
        }
    }
    return invoices;
}

// Copies the current member to target, never more than it declared, nor more than the
// limits allow, whatever its compressed stream holds; false when it does not inflate to
// the size it declared.
bool extractCurrent(QuaZip &zip, const QuaZipFileInfo64 &info, const QString &target)
{
    QuaZipFile member(&zip);
    QFile out(target);
    if (!member.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    qint64 left = qint64(info.uncompressedSize) + 1;
    while (left > 0) {
        const QByteArray chunk = member.read(std::min(chunkBytes, left));
        if (chunk.isEmpty())
            break;
        if (out.write(chunk) != chunk.size())
            return false;
        left -= chunk.size();
    }
    member.close();
    return left == 1 && member.getZipError() == UNZ_OK && out.flush();
}

// Extracts the entries, walking the directory in its order: by their places, so that two
// members of one name are each themselves. The file of each, by its place.
QHash<int, QString> extractByPlace(QuaZip &zip, const QList<Entry> &entries, const QString &folder)
{
    QHash<int, const Entry *> wanted;
    for (const Entry &entry : entries)
        wanted.insert(entry.index, &entry);
    QHash<int, QString> files;
    int index = 0;
    for (bool more = zip.goToFirstFile(); more && !wanted.isEmpty(); more = zip.goToNextFile(), ++index) {
        const Entry *entry = wanted.take(index);
        if (!entry)
            continue;
        const QString target = QStringLiteral("%1/%2.%3").arg(folder).arg(index + 1).arg(suffixOf(entry->name));
        if (extractCurrent(zip, entry->info, target))
            files.insert(index, target);
        else
            QFile::remove(target);
    }
    return files;
}

} // namespace

ArchiveContents unpackInvoiceArchive(const QString &path, const QString &folder, const ArchiveLimits &limits)
{
    ArchiveContents contents;
    QuaZip zip(path);
    zip.setFileNameCodec("ISO-8859-1");
    if (!zip.open(QuaZip::mdUnzip)) {
        contents.refusal = QStringLiteral("文件已损坏");
        return contents;
    }
    const std::optional<QList<Entry>> entries = directoryOf(zip);
    if (!entries) {
        contents.refusal = QStringLiteral("压缩包已损坏：目录无法读取");
        return contents;
    }
    for (const Entry &entry : *entries) {
        if (OfdPackage::resolve(QString(), entry.name).compare(QLatin1String("OFD.xml"), Qt::CaseInsensitive) == 0) {
            contents.isArchive = false;
            return contents;
        }
    }
    QHash<int, int> pageOf;
    const QList<Entry> invoices = invoiceEntries(*entries, pageOf);
    QList<Entry> accepted;
    for (const Entry &entry : invoices) {
        const auto page = pageOf.constFind(entry.index);
        const QString pageName = page == pageOf.cend() ? QString() : entries->at(*page).name;
        contents.members.append({entry.name, {}, refusalOf(entry.info, entry.name, limits), pageName});
        if (contents.members.last().refusal.isEmpty())
            accepted.append(entry);
    }
    contents.refusal = refusalOfWhole(*entries, accepted, path, limits);
    if (contents.refusal.isEmpty() && invoices.isEmpty())
        contents.refusal = QStringLiteral("压缩包中没有发票文件");
    if (!contents.refusal.isEmpty()) {
        contents.members.clear();
        return contents;
    }
    const QHash<int, QString> files = extractByPlace(zip, accepted, folder);
    for (qsizetype member = 0; member < invoices.size(); ++member) {
        ArchiveMember &taken = contents.members[member];
        if (!taken.refusal.isEmpty())
            continue;
        taken.file = files.value(invoices.at(member).index);
        if (taken.file.isEmpty())
            taken.refusal = QStringLiteral("文件已损坏");
    }
    return contents;
}

QDataStream &operator<<(QDataStream &out, const ArchiveContents &contents)
{
    out << contents.isArchive << contents.refusal << qint32(contents.members.size());
    for (const ArchiveMember &member : contents.members)
        out << member.name << member.file << member.refusal << member.pageName;
    out << contents.origin << contents.notes;
    return out;
}

QDataStream &operator>>(QDataStream &in, ArchiveContents &contents)
{
    qint32 count = 0;
    in >> contents.isArchive >> contents.refusal >> count;
    for (qint32 index = 0; index < count && in.status() == QDataStream::Ok; ++index) {
        ArchiveMember member;
        in >> member.name >> member.file >> member.refusal >> member.pageName;
        contents.members.append(member);
    }
    in >> contents.origin >> contents.notes;
    return in;
}
