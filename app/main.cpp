#include "app/popplerenvironment.h"
#include "app/processsetup.h"
#include "app/qttranslations.h"
#include "ui/mainwindow.h"

#include <QApplication>

#include <iostream>

int main(int argc, char **argv)
{
    writeInheritedPopplerDataLine(std::cout);
    prepareProcess();

    // Where the user's settings are kept.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    QApplication application(argc, argv);
    installChineseQtTranslations(application);
    MainWindow window;
    window.show();
    return application.exec();
}
