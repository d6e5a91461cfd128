#pragma once

#include <QString>
#include <QStringList>

// What the program's command line asks for.
struct CommandLine
{
    enum Action {
        ShowWindow,  // with files, added as if dropped on it
        ShowHelp,
        ShowVersion,
        UsageError,
    };
    Action action = ShowWindow;
    QStringList files; // files and folders, as given
    QString error;     // after UsageError, what was wrong
};

// Reads arguments (the program's name first). Needs no application object: --help and
// --version are answered without a display.
CommandLine readCommandLine(const QStringList &arguments);

// The text of --help.
QString commandLineHelp();
