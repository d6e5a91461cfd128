#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/types.h>

// For a helper's child process modifier, between fork and exec (async-signal-safe): the
// helper is killed when caller, the process that started it, ends, however it ends; a
// helper whose caller is gone already ends at once. Elsewhere than on Linux, nothing.
void endWithCaller(pid_t caller);
#endif
