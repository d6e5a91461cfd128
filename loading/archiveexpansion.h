#pragma once

#include "leftovers/unpackfolder.h"
#include "workerpool/renderpool.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// A file of a batch as it goes to the render workers, and the name the list gives it: an
// invoice from an archive is rendered from where it was unpacked and named
// "download.zip › dzfp_A.pdf".
struct BatchFile
{
    QString path;
    QString shown;
    // An invoice's XML data beside its PDF or OFD in an archive: the path of that page's
    // file, whose row it joins; empty for a file that is an invoice of its own.
    QString pageOf{};
    // Where it came from, as its row says: a mail's subject, sender and date; empty for a
    // file of the user's.
    QString origin{};
};

// Whether the path names an archive of invoices (a ZIP, or a mail message saved as .eml,
// by its name); a ZIP that turns out to be an OFD package is handed on as it is.
bool isArchiveName(const QString &path);

// The archives of a batch, each unpacked by a render worker under its limits into a
// private folder of its own, which is removed with this: a mail message's attachments as
// an archive's members.
class ArchiveExpansion
{
public:
    // Tells a file refused, in the words of the batch's summary.
    using Refuse = std::function<void(const QString &line)>;

    explicit ArchiveExpansion(const RenderLimits &limits);

    // The files of paths in order, each archive replaced by its invoices. May run on any
    // thread; stops between archives and within one once cancelled is set.
    QList<BatchFile> expand(const QStringList &paths, const Refuse &refuse, const std::atomic<bool> &cancelled,
                            std::atomic<int> *archivesDone = nullptr);

    // What the archives said beside their invoices, a line each: a mail's links, not followed.
    QStringList notes() const { return told; }

private:
    QList<BatchFile> unpack(const QString &archive, const Refuse &refuse, const std::atomic<bool> &cancelled);

    const RenderLimits limits;
    UnpackFolder folder;
    int unpacked = 0;
    QStringList told;
};
