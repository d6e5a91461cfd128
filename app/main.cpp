#include "app/popplerenvironment.h"
#include "app/processsetup.h"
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
    MainWindow window;
    window.show();
    return application.exec();
}
