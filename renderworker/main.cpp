// The render worker: opens invoice files and renders their first valid page for the
// window, which starts it, feeds it one file at a time and kills it when it overruns.
// Started with --unpack-invoices ARCHIVE FOLDER, it unpacks an archive of invoices; with
// --unpack-mail MESSAGE FOLDER, the invoices a mail message carries.

#include "archives/invoicearchive.h"
#include "keptpage/pagememory.h"
#include "mailmessages/mailmessage.h"
#include "rendering/invoicerenderer.h"
#include "renderworker/renderservice.h"
#include "renderworker/workerthreads.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A packed page of a megabyte or two goes to the window in one or two writes rather than
// in thirty of the pipe's usual 64 KB, each waiting for the window to take the last.
void widenAnswerPipe()
{
#ifdef Q_OS_LINUX
    // The system's largest for a process without privileges, unless raised; where it was
    // lowered the call fails, and the pipe stays as it was.
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
}

// Tells the window what an archive holds; the worker's exit status.
int answerUnpacked(const ArchiveContents &contents)
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    QDataStream stream(&out);
    stream.setVersion(QDataStream::Qt_6_0);
    stream << contents;
    return stream.status() == QDataStream::Ok && out.flush() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // Packets are binary: no translation of line ends.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    keepFreedPageMemory();
#ifndef Q_OS_WIN
    // OFD pages are painted with Qt's fonts, which need a platform; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Also for applicationDirPath, where the PDF library's data lies on Windows.
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // An archive of invoices, or a mail message with its invoices, unpacked into a folder of
    // the window's: what it holds, on stdout.
    const qsizetype unpackOption = arguments.indexOf(QStringLiteral("--unpack-invoices"));
    if (unpackOption >= 0 && unpackOption + 2 < arguments.size())
        return answerUnpacked(unpackInvoiceArchive(arguments.at(unpackOption + 1), arguments.at(unpackOption + 2)));
    const qsizetype mailOption = arguments.indexOf(QStringLiteral("--unpack-mail"));
    if (mailOption >= 0 && mailOption + 2 < arguments.size())
        return answerUnpacked(unpackMailMessage(arguments.at(mailOption + 1), arguments.at(mailOption + 2)));
    const qsizetype cpuOption = arguments.indexOf(QStringLiteral("--cpu-seconds-per-file"));
    const int cpuSecondsPerFile = cpuOption >= 0 ? arguments.value(cpuOption + 1).toInt() : 0;
    const qsizetype threadsOption = arguments.indexOf(QStringLiteral("--threads"));
    capWorkerThreads(threadsOption >= 0 ? arguments.value(threadsOption + 1).toInt() : 1);
    // Ended at once: the pool would wait at the end for the thread that never started.
    if (!startPooledThreads(RenderPackets::timeToStartThreads))
        std::_Exit(RenderPackets::exitWithoutThreads);
    // Started with the window, the worker is ready before the first file comes, and says so.
    warmUpRendering();
    widenAnswerPipe();
    return RenderService(stdin, stdout, cpuSecondsPerFile).run();
}
