#pragma once

#include "app/commandline.h"

#include <QStringList>

#include <cstdio>

// How a merge without the window ended, as its exit status.
enum MergeStatus {
    Merged = 0,
    NothingWritten = 1,     // no invoice could be read, or an output could not be written
    UsageError = 2,
    MergedWithRefusals = 3, // written, but some files were refused
};

// Merges files and folders (as a drop adds them) without a window, through the same
// render workers, limits, layouts and safe file replacement as the window: into the PDF
// and the list that request names, and to the printer. Progress, each refused file with
// its reason and each skipped repeat go to err; an output that cannot be written is left
// as it was.
MergeStatus runCommandLineMerge(const QStringList &inputs, const MergeRequest &request, std::FILE *err = stderr);
