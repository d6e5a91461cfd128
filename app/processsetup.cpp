#include "app/processsetup.h"

#include "keptpage/pagememory.h"
#include "leftovers/unpackfolder.h"
#include "printing/sheetprinting.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

void prepareProcess()
{
    keepFreedPageMemory();
    removeAbandonedPrintSpools();
    UnpackFolder::removeAbandoned();
    removeUnpackFoldersOnTermination();
#ifdef Q_OS_UNIX
    // Past a file-size limit (ulimit -f) the kernel sends SIGXFSZ, which ends a process;
    // ignored, the write fails and the export says so.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
