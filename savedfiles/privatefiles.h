#pragma once

#include <QString>

// Files that hold what the user's invoices say (sellers, buyers, totals) are the user's
// alone: on Unix, folders 0700 and files 0600, made so where they are wider. Elsewhere
// the user's profile folder already keeps them private.

// Makes the folder (and its parents, as usual) and narrows the folder itself to its owner;
// false when it cannot be made.
bool makePrivateFolder(const QString &path);
// Creates the file empty where it is missing, and narrows it to its owner; false when it
// cannot be created.
bool makePrivateFile(const QString &path);
// Narrows an existing file to its owner; nothing for a file that is not there.
void keepPrivate(const QString &path);
