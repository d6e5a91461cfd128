// The render worker: opens invoice files and renders their first valid page for the
// window, which starts it, feeds it one file at a time and kills it when it overruns.

#include "invoices/pagememory.h"
#include "renderworker/renderservice.h"

#include <QCoreApplication>

#include <cstdio>
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // Packets are binary: no translation of line ends.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    keepFreedPageMemory();
    // For applicationDirPath, where the PDF library's data lies on Windows.
    QCoreApplication application(argc, argv);
    return RenderService(stdin, stdout).run();
}
