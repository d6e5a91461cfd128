#pragma once

#include <QtGlobal>

// Why a file added no invoice.
enum class LoadFailure : quint8 {
    None,
    NotInvoice,    // neither a PDF, an OFD package nor a picture; or not a regular file
    Damaged,       // of its kind, but broken beyond what the reader repairs
    Locked,        // needs a password
    TooLarge,      // over the size limit, refused unread
    TimedOut,      // its worker overran the time limit
    OutOfMemory,   // its worker overran the memory limit
    NoPage,        // read, but no page renders
    UnreadableName, // a name the system's encoding cannot show, and no other way to the file
    UnsafeXml,      // XML beyond what an invoice's may be: a type declaration, too deep, too large
    NoWorker,       // no worker could be started to open it: the window's fault, not the file's
};

// The last of the failures a worker may answer with: NoWorker is the window's own.
inline constexpr LoadFailure lastLoadFailure = LoadFailure::UnsafeXml;
