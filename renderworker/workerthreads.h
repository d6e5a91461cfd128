#pragma once

#include <chrono>

// A render worker runs under a memory limit, several of them at once, one per core: its
// libraries must not each start a thread per core of their own. Qt's global pool (image
// conversions and scaling), OpenCV and malloc's arenas are held to the given number of
// threads, which the window chooses (one: the workers are the parallel part).
void capWorkerThreads(int threads);

// Starts each of the global pool's threads and keeps it for the worker's life, so that no
// image conversion later waits for a thread that cannot be created: Qt's pool never tells
// a caller that a thread failed to start, and the caller would wait for ever. False when
// they did not all start within timeout; the worker is then of no use.
bool startPooledThreads(std::chrono::milliseconds timeout);
