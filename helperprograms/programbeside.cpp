#include "helperprograms/programbeside.h"

#include <QCoreApplication>

QString programBeside(const QString &baseName)
{
#ifdef Q_OS_WIN
    const QString name = baseName + QStringLiteral(".exe");
#else
    const QString &name = baseName;
#endif
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}
