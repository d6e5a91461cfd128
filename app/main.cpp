#include "app/popplerenvironment.h"
#include "ui/mainwindow.h"

#include <QApplication>

#include <iostream>

int main(int argc, char **argv)
{
    writeInheritedPopplerDataLine(std::cout);

    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    return application.exec();
}
