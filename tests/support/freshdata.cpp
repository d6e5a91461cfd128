// Linked into each test executable: the suite's data folder (where the ledger of invoices
// handed in lives) is a new empty one for each run, away from the user's and from the
// runs before, and the programs the suite starts share it.

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

void useFreshDataFolder()
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        qFatal("no temporary folder for the suite's data");
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(useFreshDataFolder)
