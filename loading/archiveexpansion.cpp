/*
 * Turns the paths of a batch into the files to render. expand() walks the paths in order and gives
 * each archive to unpack(), which runs a worker process on it, waits under a time limit and reads
 * the list of members from the worker's standard output. Members whose files lie in the archive's
 * own subfolder become BatchFiles, others go to the refuse callback. The unpacked files live in
 * this object's folder, so it has to outlive their rendering.
 */
#include "loading/archiveexpansion.h"

#include "archives/invoicearchive.h"
#include "loading/readablenames.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

namespace {

// An archive may take longer than a file: it holds many.
constexpr int archiveTimeFactor = 3;
// The wait for the worker wakes this often to look at cancelled and the clock, so a cancel is
// noticed within about 100 ms.
constexpr int pollMs = 100;

} // namespace

namespace {

bool isMailName(const QString &path)
{
    return path.endsWith(QStringLiteral(".eml"), Qt::CaseInsensitive);
}

} // namespace

bool isArchiveName(const QString &path)
{
    return path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) || isMailName(path);
}

ArchiveExpansion::ArchiveExpansion(const RenderLimits &limits)
    : limits(limits)
{
}

QList<BatchFile> ArchiveExpansion::expand(const QStringList &paths, const Refuse &refuse,
                                          const std::atomic<bool> &cancelled, std::atomic<int> *archivesDone)
{
    QList<BatchFile> files;
    for (const QString &path : paths) {
        if (cancelled)
            break;
        if (!isArchiveName(path)) {
            files.append({path, path});
            continue;
        }
        files.append(unpack(path, refuse, cancelled));
        if (archivesDone)
            ++*archivesDone;
    }
    return files;
}

QList<BatchFile> ArchiveExpansion::unpack(const QString &archive, const Refuse &refuse, const std::atomic<bool> &cancelled)
{
    // Numbered subfolders keep archives with equal member names apart: the first goes into 1, the
    // next into 2.
    const QString into = folder.filePath(QString::number(++unpacked));
    if (!folder.isValid() || !QDir().mkpath(into)) {
        refuse(QStringLiteral("%1（无法创建临时文件夹）").arg(archive));
        return {};
    }
    QProcess worker;
    worker.setStandardErrorFile(QProcess::nullDevice());
    limitWorkerProcess(worker, limits);
    worker.start(RenderPool::workerProgram(),
                 {isMailName(archive) ? QStringLiteral("--unpack-mail") : QStringLiteral("--unpack-invoices"), archive, into});
    QElapsedTimer clock;
    clock.start();
    // A limit of 20000 ms per file gives the archive 60000 ms, told as 60 seconds.
    const qint64 timeout = qint64(limits.timePerFile.count()) * archiveTimeFactor;
    // waitForFinished() also returns false for a process that never started; the state check then
    // ends the loop without waiting for the timeout.
    while (!worker.waitForFinished(pollMs) && worker.state() != QProcess::NotRunning) {
        if (cancelled || clock.elapsed() > timeout) {
            worker.kill();
            worker.waitForFinished();
            if (!cancelled)
                refuse(QStringLiteral("%1（处理超过 %2 秒）").arg(archive).arg(timeout / 1000));
            return {};
        }
    }
    QByteArray answer = worker.readAllStandardOutput();
    QDataStream in(&answer, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_6_0);
    ArchiveContents contents;
    in >> contents;
    // An empty or cut-off answer shows only in the stream's status, as the exit code may still be
    // 0.
    if (worker.exitStatus() != QProcess::NormalExit || worker.exitCode() != 0 || in.status() != QDataStream::Ok) {
        refuse(QStringLiteral("%1（文件已损坏，或解压所需内存超过允许的上限）").arg(archive));
        return {};
    }
    if (!contents.isArchive)
        return {{archive, archive}}; // an OFD invoice
    const QString archiveName = QFileInfo(archive).fileName();
    for (const QString &note : std::as_const(contents.notes))
        told.append(QStringLiteral("%1：%2").arg(archiveName, visibleName(note)));
    if (!contents.refusal.isEmpty()) {
        refuse(QStringLiteral("%1（%2）").arg(archive, contents.refusal));
        return {};
    }
    const QString origin = visibleName(contents.origin).left(300);
    QList<BatchFile> files;
    // The closing slash keeps folder 1 from matching files in folder 10. A file that does not
    // exist has an empty canonical path and is refused.
    const QString unpackedPrefix = QFileInfo(into).canonicalFilePath() + QLatin1Char('/');
    QHash<QString, QString> fileOfMember; // the pages' files, by their names in the archive
    for (const ArchiveMember &member : std::as_const(contents.members)) {
        const QString memberName = visibleName(QFileInfo(member.name).fileName());
        // Only files in the folder given: a worker's answer is not trusted further.
        if (!member.refusal.isEmpty() || !QFileInfo(member.file).canonicalFilePath().startsWith(unpackedPrefix))
            refuse(QStringLiteral("%1 › %2：%3")
                           .arg(archiveName, memberName,
                                member.refusal.isEmpty() ? QStringLiteral("文件已损坏") : member.refusal));
        else
            files.append({member.file, archive + QStringLiteral(" › ") + memberName, fileOfMember.value(member.pageName), origin});
        // A page has to come before its XML data among the members: a lookup that finds nothing
        // leaves pageOf empty, and the XML then counts as an invoice of its own.
        if (member.pageName.isEmpty() && !member.file.isEmpty())
            fileOfMember.insert(member.name, member.file);
    }
    return files;
}
