#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QBuffer;
class QuaZip;

// The name of a ZIP entry as its writer meant it, from the name as read in Latin-1 (which
// keeps its bytes) and the entry's flags: UTF-8 where flagged or where it decodes as
// such, else GBK, as Chinese Windows tools write names.
QString intendedZipEntryName(const QString &storedName, quint16 flags);

// An OFD file opened for reading: a ZIP package of XML files, fonts and pictures. Every
// path inside it is resolved against the place it was read from, and none leads outside.
class OfdPackage
{
public:
    // Nothing when the file is not a ZIP package.
    static std::unique_ptr<OfdPackage> open(const QString &path);
    static std::unique_ptr<OfdPackage> openData(const QByteArray &bytes);
    ~OfdPackage();

    // The entry at a path inside the package (its leading slash optional), or nothing
    // when it is missing, escapes the package, is larger than any invoice's part, or
    // does not inflate to the size it declares.
    std::optional<QByteArray> read(const QString &entry) const;

    // The paths of the entries inside folder (as read() takes them), in no set order.
    QStringList entriesUnder(const QString &folder) const;

    // path as written in the file, relative to the folder of the entry `from` (or to
    // the package's root when it starts with a slash), as a clean path inside the
    // package; empty when it leads outside.
    static QString resolve(const QString &from, const QString &path);

    // Far above any part of an invoice: a larger declared size is refused unread.
    static constexpr qint64 maxEntryBytes = qint64(32) << 20;

private:
    OfdPackage();
    bool openZip();

    std::unique_ptr<QBuffer> data;
    std::unique_ptr<QuaZip> zip;
    // Entry names, lower-cased clean paths to the names as stored: OFD writers differ
    // in the case and the leading slash of the paths they write.
    QHash<QString, QString> entries;
};
