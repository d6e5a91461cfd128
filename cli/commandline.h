#pragma once

#include "invoicefacts/buyercheck.h"

#include <QDate>
#include <QString>
#include <QStringList>

// A merge without the window: the files merged into a PDF, printed, or both.
struct MergeRequest
{
    QString output;          // the PDF to write; empty for none
    bool print = false;      // to the print system's default queue, or to queue
    QString queue;
    int invoicesPerSheet = 2;
    QString listPath;        // the list of invoices as well (.xlsx, else CSV); empty for none
    bool keepRepeats = false; // repeats are added, marked, rather than skipped
    bool summary = false;     // the summary sheet in front
    bool trim = false;        // each invoice cut to its ink, as 自动裁剪白边 does
    bool byKind = false;      // tickets on sheets of their own, four to a sheet, as 按票种分页 does
    bool pasteSheet = false;  // paste sheets (粘贴单) rather than cut ones
    OwnBuyer buyer;           // whom the invoices must be made out to; unset for no check
    // A mailbox to fetch the invoices of new mail from, besides the files:
    // imaps://USER@HOST[:PORT]/FOLDER, or imap:// for STARTTLS; empty for none.
    QString mailAccount;
    QDate mailSince;          // mail that arrived on or after it; this month's by default
    QString mailAuthority;    // a certificate authority to trust for the mail server
    bool mailAgain = false;   // the span's mail fetched again, what was fetched before too
    qint64 reachFen = 0;      // 凑票: only the invoices whose totals come closest to it, in fen; 0 for all
};

// What the program's command line asks for.
struct CommandLine
{
    enum Action {
        ShowWindow,  // with files, added as if dropped on it
        Merge,       // without a window: merge the files as request says
        ShowHelp,
        ShowVersion,
        UsageError,
    };
    Action action = ShowWindow;
    QStringList files; // files and folders, as given
    MergeRequest merge;
    QString error;     // after UsageError, what was wrong
    bool mayBeQtOption = false; // the error is an option that Qt's application may take
    bool unknownOption = false; // the error names an option and points to --help
};

// Reads arguments (the program's name first). Needs no application object: --help and
// --version are answered without a display.
CommandLine readCommandLine(const QStringList &arguments);

// Whether the arguments ask for a merge without the window, as far as can be told before
// Qt has taken its own options: such a start needs no display.
bool asksForMerge(const QStringList &arguments);

// The text of --help.
QString commandLineHelp();
