#include "helperprograms/helperlifetime.h"

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
void endWithCaller(pid_t caller)
{
#ifdef Q_OS_LINUX
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The caller may have ended before the line above took effect.
    if (getppid() != caller)
        _exit(1);
#else
    (void)caller;
#endif
}
#endif
