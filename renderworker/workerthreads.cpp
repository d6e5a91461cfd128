#include "renderworker/workerthreads.h"

#include "ocr/textlinereader.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib> // defines __GLIBC__ where glibc is the C library
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void capWorkerThreads(int threads)
{
    threads = std::max(1, threads);
#ifdef __GLIBC__
    // glibc gives each new thread an arena of its own, up to eight per core, each keeping
    // freed memory apart: two serve a worker's main thread and its few helpers.
    mallopt(M_ARENA_MAX, 2);
#endif
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(threads);
    pool->setExpiryTimeout(-1); // started once, kept: see startPooledThreads
    setTextLineThreads(threads);
}

bool startPooledThreads(std::chrono::milliseconds timeout)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // Shared with the tasks: one that never ran must not outlive what it waits on.
    const auto started = std::make_shared<QSemaphore>();
    const auto release = std::make_shared<QSemaphore>();
    // Each task holds its thread until all have started, so that each needs a thread of its own.
    for (int thread = 0; thread < threads; ++thread) {
        pool->start([started, release] {
            started->release();
            release->acquire();
        });
    }
    const bool allStarted = started->tryAcquire(threads, int(timeout.count()));
    release->release(threads);
    return allStarted;
}
