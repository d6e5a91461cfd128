#pragma once

#include <QString>

// The path of one of the program's helper executables (the render worker, the workbook
// writer), installed beside the program that runs: baseName without a Windows suffix.
QString programBeside(const QString &baseName);
