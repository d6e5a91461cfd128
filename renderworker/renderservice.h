#pragma once

#include "renderworker/renderpackets.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

// The render worker's job: read requests from in (render a file, or read a rendered page
// by OCR), answer each with its result on out, one at a time, until in ends. Opening and
// rendering untrusted files happens only here, in a process of its own that the window
// can kill.
class RenderService
{
public:
    // cpuSecondsPerFile, when above 0, is the processor time each file may take before
    // the system ends the worker: a backstop for the window's own deadline.
    RenderService(std::FILE *in, std::FILE *out, int cpuSecondsPerFile = 0);

    // Says it is ready, then answers until in ends. The exit code: 0 when the input
    // ended cleanly, 1 on a broken stream.
    int run();

private:
    // Each false when out is broken.
    bool answerRender(quint32 token, const QByteArray &body);
    bool answerRead(quint32 token, const QByteArray &body);
    bool readExactly(char *bytes, size_t size);
    bool writeAll(const char *bytes, size_t size);
    bool writePacket(RenderPackets::Type type, quint32 token, const QByteArray &body);

    std::FILE *in;
    std::FILE *out;
    const int cpuSecondsPerFile;
};

// The SHA-256 of the file at path, which repeats and the ledger know a file by; empty
// where the file cannot be read.
QByteArray contentHashOf(const QString &path);
