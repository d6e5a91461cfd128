#pragma once

#include <QString>

// Why a file cannot be saved at path, in the user's words ("目标文件为只读"); empty when
// nothing stands in the way. Asked before any work starts, so that a save that cannot
// succeed is told at once and why.
QString outputProblem(const QString &path);

// A file the user has marked read-only (its owner may not write it; Windows' read-only
// attribute): never replaced by a save, whoever saves.
bool isReadOnlyFile(const QString &path);

// Whether the two paths name one file: the same path, or links to one file. Paths that do
// not exist yet are the same only where they are written the same.
bool isSameFile(const QString &first, const QString &second);
