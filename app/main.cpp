#include "app/popplerenvironment.h"
#include "invoices/pagememory.h"
#include "ui/mainwindow.h"

#include <QApplication>

#include <iostream>

int main(int argc, char **argv)
{
    writeInheritedPopplerDataLine(std::cout);
    keepFreedPageMemory();

    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    return application.exec();
}
