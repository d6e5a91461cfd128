/*
 * Builds a helper's path from the running program's folder, and outside Windows turns to the
 * libexec folder only when nothing lies beside the program.
 */
#include "helperprograms/programbeside.h"

#include <QCoreApplication>
#include <QFileInfo>

QString programBeside(const QString &baseName)
{
#ifdef Q_OS_WIN
    const QString name = baseName + QStringLiteral(".exe");
#else
    const QString &name = baseName;
#endif
    const QString folder = QCoreApplication::applicationDirPath();
    const QString beside = folder + QLatin1Char('/') + name;
#ifndef Q_OS_WIN
    const QString installed = folder + QStringLiteral("/../libexec/tavrel/") + name;
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed))
        return QFileInfo(installed).canonicalFilePath();
#endif
    // Also reached when neither place holds the file, so the path returned may not exist.
    return beside;
}
