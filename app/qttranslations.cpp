/*
 * Installs the first Chinese Qt catalogue that loads, trying the folders in order.
 */
#include "app/qttranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

bool installChineseQtTranslations(QCoreApplication &application)
{
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString &folder : folders) {
        auto *translator = new QTranslator(&application);
        if (translator->load(QStringLiteral("qt_zh_CN"), folder) && QCoreApplication::installTranslator(translator))
            return true;
        // A failed translator is deleted at once; the installed one lives on as the application's
        // child.
        delete translator;
    }
    return false;
}
