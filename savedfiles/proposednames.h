#pragma once

#include <QDateTime>
#include <QString>

// The name proposed for a file the program saves at the given local time, with its
// suffix ("pdf", "csv"): "20261214_101500_new_file.pdf".
QString proposedFileName(const QDateTime &time, const QString &suffix);

inline QString proposedPdfFileName(const QDateTime &time)
{
    return proposedFileName(time, QStringLiteral("pdf"));
}
