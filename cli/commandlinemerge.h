#pragma once

#include "cli/commandline.h"

#include <QStringList>

#include <cstdio>

// How a merge without the window ended, as its exit status.
enum MergeStatus {
    Merged = 0,
    NothingWritten = 1,     // no invoice could be read, or no output could be written
    UsageError = 2,         // the options, or an output that would replace an input
    MergedWithRefusals = 3, // written, but some files were refused, some pictures could not be
                            // read, a later output failed, or the ledger's record of it could
                            // not be kept
};

// Merges files and folders (as a drop adds them) without a window, through the same
// render workers, limits, layouts and safe file replacement as the window: into the PDF
// and the list that request names, and to the printer. Progress, each refused file with
// its reason and each skipped repeat go to err; an output that cannot be written is left
// as it was. What could stop the merge (an output that is an input or cannot be written,
// a queue that is not there) is found before any file is read.
MergeStatus runCommandLineMerge(const QStringList &inputs, const MergeRequest &request, std::FILE *err = stderr);
