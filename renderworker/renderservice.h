#pragma once

#include <cstdio>

// The render worker's one job: read render requests from in, answer each with its
// result on out, one at a time, until in ends. Opening and rendering untrusted files
// happens only here, in a process of its own that the window can kill.
class RenderService
{
public:
    // cpuSecondsPerFile, when above 0, is the processor time each file may take before
    // the system ends the worker: a backstop for the window's own deadline.
    RenderService(std::FILE *in, std::FILE *out, int cpuSecondsPerFile = 0);

    // The exit code: 0 when the input ended cleanly, 1 on a broken stream.
    int run();

private:
    bool readExactly(char *bytes, size_t size);
    bool writeAll(const char *bytes, size_t size);

    std::FILE *in;
    std::FILE *out;
    const int cpuSecondsPerFile;
};
