#pragma once

#include <QByteArray>
#include <QString>

// One entry of a ZIP archive held in memory, as an archive tool would unpack it; empty
// when there is no such entry.
QByteArray zipEntry(const QByteArray &archive, const QString &name);
