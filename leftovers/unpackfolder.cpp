#include "leftovers/unpackfolder.h"

#include "savedfiles/replacingfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

const QString prefix = QStringLiteral("tavrel-unpack-");
const QString ownerName = QStringLiteral(".owner");
// A folder made that moment has no owner file yet: younger ones are left alone.
constexpr qint64 settlingSeconds = 60;

// The folders of this process, for the termination signals to remove.
std::mutex liveMutex;
std::set<QString> &liveFolders()
{
    static std::set<QString> folders;
    return folders;
}

// Whether the process that made the folder has ended; a folder without an owner file is
// taken for abandoned once it has settled.
bool ownerIsGone(const QString &ownerPath, bool settled)
{
#ifdef Q_OS_WIN
    // Fails while its owner still has it open.
    return QFile::exists(ownerPath) ? QFile::remove(ownerPath) : settled;
#else
    QFile owner(ownerPath);
    return owner.open(QIODevice::ReadOnly) ? ReplacingFile::holdWriterLock(owner) : settled;
#endif
}

} // namespace

UnpackFolder::UnpackFolder()
    : folder(QDir::temp().filePath(prefix + QStringLiteral("XXXXXX")))
    , owner(folder.filePath(ownerName))
{
    if (!folder.isValid())
        return;
    {
        // Known from the moment it is there: a termination signal may come before its owner file.
        const std::lock_guard<std::mutex> guard(liveMutex);
        liveFolders().insert(folder.path());
    }
    // Unowned, it would be taken for abandoned: not valid.
    if (owner.open(QIODevice::WriteOnly) && !ReplacingFile::holdWriterLock(owner))
        owner.close();
}

UnpackFolder::~UnpackFolder()
{
    const std::lock_guard<std::mutex> guard(liveMutex);
    liveFolders().erase(folder.path());
}

bool UnpackFolder::isValid() const
{
    return folder.isValid() && owner.isOpen();
}

void UnpackFolder::removeAbandoned()
{
    const QDir temp = QDir::temp();
    for (const QFileInfo &info : temp.entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden)) {
        const bool settled = info.lastModified().secsTo(QDateTime::currentDateTime()) > settlingSeconds;
        if (ownerIsGone(QDir(info.filePath()).filePath(ownerName), settled))
            QDir(info.filePath()).removeRecursively();
    }
}

#ifdef Q_OS_UNIX
namespace {

int signalPipe[2] = {-1, -1};

void tellTermination(int signal)
{
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
}

// Waits for a termination signal off the handler, where removing folders is safe, then
// lets the signal end the process as it would have.
void awaitTermination()
{
    char number = 0;
    while (::read(signalPipe[0], &number, 1) != 1) {
    }
    {
        const std::lock_guard<std::mutex> guard(liveMutex);
        // A worker may still be writing into a folder: what it wrote meanwhile is removed
        // on the next try.
        for (const QString &folder : liveFolders()) {
            for (int attempt = 0; attempt < 20 && QFileInfo::exists(folder); ++attempt)
                QDir(folder).removeRecursively();
        }
    }
    std::signal(number, SIG_DFL);
    ::raise(number);
}

} // namespace
#endif

void removeUnpackFoldersOnTermination()
{
#ifdef Q_OS_UNIX
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC) != 0)
        return;
    std::thread(awaitTermination).detach();
    struct sigaction action = {};
    action.sa_handler = tellTermination;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
#endif
}
