#pragma once

#include <QDataStream>
#include <QList>
#include <QString>
#include <QStringList>

// One member of an archive of invoices: extracted to file, or refused with a reason.
struct ArchiveMember
{
    QString name;    // its path inside the archive
    QString file;    // where it was extracted; empty when refused
    QString refusal; // why it was refused, in the user's words
    QString pageName{}; // of an invoice's XML data: the member whose row it joins (its PDF or OFD)
};

// What an archive of invoices holds, as the e-tax platform's bulk download gives them.
struct ArchiveContents
{
    bool isArchive = true; // false for a ZIP that is an OFD package (OFD.xml at its root)
    QString refusal;       // why the whole archive was refused; empty when it was read
    QList<ArchiveMember> members; // in name order
    QString origin{};     // where its invoices came from, to show on their rows: a mail's subject, sender and date
    QStringList notes{};  // what to tell beside its invoices: a mail's links, not followed
};

QDataStream &operator<<(QDataStream &out, const ArchiveContents &contents);
QDataStream &operator>>(QDataStream &in, ArchiveContents &contents);

// The limits an archive is read within: it is untrusted input.
struct ArchiveLimits
{
    qint64 maxMemberBytes = qint64(256) << 20;
    int maxExpansion = 100; // a member's size over its compressed size, and the whole's over the archive's
    int maxMembers = 2000;
    qint64 maxTotalBytes = qint64(2) << 30; // all the invoices unpacked
};

// Extracts the invoices of the ZIP archive at path into folder, under names of its own
// (never a member's path), each by its place in the archive: every PDF, OFD, picture and
// XML, in folders too, in natural name order; one invoice that comes as PDF and OFD once,
// as the PDF; an XML beside a page of its name right after that page, which it joins.
// Other members are left out without a word; a nested archive is
// refused, as it is not opened. Refused with a reason: a member too large or expanding
// too far, encrypted, or with an absolute or climbing path; the whole archive, before
// anything is written, when it has too many members, would unpack to more than the limits
// allow, has members that share their data, or whose directory cannot be read or does
// not hold what it says; and an archive without invoices.
ArchiveContents unpackInvoiceArchive(const QString &path, const QString &folder, const ArchiveLimits &limits = {});
