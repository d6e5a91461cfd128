#include "archives/invoicearchive.h"

#include "ofd/ofdpackage.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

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
    return name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
           || name.contains(QLatin1Char(':')) || climbing.match(name).hasMatch();
}

// Why a member listed in the archive is not extracted; empty for one to extract.
QString refusalOf(const QuaZipFileInfo64 &info, const QString &name, const ArchiveLimits &limits)
{
    if (isUnsafePath(name))
        return QStringLiteral("路径不安全");
    if (info.flags & encryptedFlag)
        return QStringLiteral("文件有密码保护");
    if (info.uncompressedSize > quint64(limits.maxMemberBytes))
        return QStringLiteral("文件大于 %1 MB").arg(limits.maxMemberBytes >> 20);
    if (info.uncompressedSize > info.compressedSize * quint64(limits.maxExpansion))
        return QStringLiteral("解压后超过压缩时的 %1 倍").arg(limits.maxExpansion);
    return {};
}

// The members that are invoices, each invoice once: where one comes as PDF and OFD
// under one name, the PDF.
QList<std::pair<QString, QuaZipFileInfo64>> invoiceMembers(const QList<QuaZipFileInfo64> &infos)
{
    QHash<QString, QString> pdfOfName;
    QList<std::pair<QString, QuaZipFileInfo64>> members;
    for (const QuaZipFileInfo64 &info : infos) {
        const QString name = intendedZipEntryName(info.name, info.flags);
        if (name.endsWith(QLatin1Char('/')) || !invoiceSuffixes.contains(suffixOf(name)))
            continue;
        members.append({name, info});
    }
    const auto baseOf = [](const QString &name) { return name.left(name.size() - suffixOf(name).size() - 1).toLower(); };
    QSet<QString> withPdf;
    for (const auto &[name, info] : members) {
        if (suffixOf(name) == QLatin1String("pdf"))
            withPdf.insert(baseOf(name));
    }
    members.erase(std::remove_if(members.begin(), members.end(), [&](const auto &member) {
                      return suffixOf(member.first) == QLatin1String("ofd") && withPdf.contains(baseOf(member.first));
                  }),
                  members.end());
    QCollator natural{QLocale(QLocale::Chinese, QLocale::China)};
    natural.setNumericMode(true);
    std::stable_sort(members.begin(), members.end(),
                     [&natural](const auto &a, const auto &b) { return natural.compare(a.first, b.first) < 0; });
    return members;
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
    const QList<QuaZipFileInfo64> infos = zip.getFileInfoList64();
    for (const QuaZipFileInfo64 &info : infos) {
        if (OfdPackage::resolve(QString(), intendedZipEntryName(info.name, info.flags)).compare(QLatin1String("OFD.xml"), Qt::CaseInsensitive) == 0) {
            contents.isArchive = false;
            return contents;
        }
    }
    if (infos.size() > limits.maxMembers) {
        contents.refusal = QStringLiteral("压缩包内的文件超过 %1 个").arg(limits.maxMembers);
        return contents;
    }
    int extracted = 0;
    for (const auto &[name, info] : invoiceMembers(infos)) {
        ArchiveMember member{name, {}, refusalOf(info, name, limits)};
        if (member.refusal.isEmpty()) {
            const QString target = QStringLiteral("%1/%2.%3").arg(folder).arg(++extracted).arg(suffixOf(name));
            if (zip.setCurrentFile(info.name) && extractCurrent(zip, info, target))
                member.file = target;
            else
                member.refusal = QStringLiteral("文件已损坏");
        }
        contents.members.append(member);
    }
    return contents;
}

QDataStream &operator<<(QDataStream &out, const ArchiveContents &contents)
{
    out << contents.isArchive << contents.refusal << qint32(contents.members.size());
    for (const ArchiveMember &member : contents.members)
        out << member.name << member.file << member.refusal;
    return out;
}

QDataStream &operator>>(QDataStream &in, ArchiveContents &contents)
{
    qint32 count = 0;
    in >> contents.isArchive >> contents.refusal >> count;
    for (qint32 index = 0; index < count && in.status() == QDataStream::Ok; ++index) {
        ArchiveMember member;
        in >> member.name >> member.file >> member.refusal;
        contents.members.append(member);
    }
    return in;
}
