#pragma once

#include <QString>

// The path of one of the program's helper executables (the render worker, the workbook
// writer), baseName without a Windows suffix: beside the program that runs, as it is
// built and as Windows installs it, or in the program's own folder of libexec, as the
// Linux package installs it (/usr/bin/tavrel, /usr/libexec/tavrel/).
QString programBeside(const QString &baseName);
