#pragma once

#include <cstdio>

// The render worker's one job: read render requests from in, answer each with its
// result on out, one at a time, until in ends. Opening and rendering untrusted files
// happens only here, in a process of its own that the window can kill.
class RenderService
{
public:
    RenderService(std::FILE *in, std::FILE *out);

    // The exit code: 0 when the input ended cleanly, 1 on a broken stream.
    int run();

private:
    bool readExactly(char *bytes, size_t size);
    bool writeAll(const char *bytes, size_t size);

    std::FILE *in;
    std::FILE *out;
};
