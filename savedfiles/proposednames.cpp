/*
 * Puts the year first, so that names sort by time.
 */
#include "savedfiles/proposednames.h"

QString proposedFileName(const QDateTime &time, const QString &suffix)
{
    return time.toString(QStringLiteral("yyyyMMdd_hhmmss")) + QStringLiteral("_new_file.") + suffix;
}
