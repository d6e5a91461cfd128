#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One entry of a ZIP archive held in memory, as an archive tool would unpack it; empty
// when there is no such entry.
QByteArray zipEntry(const QByteArray &archive, const QString &name);

// A member of an archive the tests write: its name as stored (paths that climb or start at
// the root included), its bytes, and whether it is encrypted (with a password).
struct ZipMember
{
    QString name;
    QByteArray bytes;
    bool encrypted = false;
};

// A ZIP archive of the members, deflated, in their order.
QByteArray zipArchive(const QList<ZipMember> &members);
