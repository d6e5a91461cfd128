// A stand-in for the window in the tests of how render workers end: it hands the files
// given to a render pool and waits, busy, until it is killed.

#include "workerpool/renderpool.h"

#include <QGuiApplication>
#include <QStringList>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    RenderPool pool;
    for (const QString &path : application.arguments().mid(1))
        pool.submit(path, QSize(100, 100));
    return application.exec();
}
