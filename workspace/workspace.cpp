/*
 * Builds the program's long-lived parts as children of one object and ties the loader to the list,
 * history and ledger; the session keeper joins only once keepSession is given a path.
 */
#include "workspace/workspace.h"

#include "handin/sheetoptions.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/undohistory.h"
#include "keptpage/pagebudget.h"
#include "ledger/ledger.h"
#include "loading/invoiceloader.h"
#include "settings/programsettings.h"

// Members initialise in the header's order, so list and undoHistory exist before the loader takes
// references to them.
Workspace::Workspace(QObject *parent)
    : QObject(parent)
    , list(new InvoiceList(this))
    , undoHistory(new UndoHistory(this))
    , invoiceLoader(new InvoiceLoader(*list, *undoHistory, this))
    , handedIn(new Ledger(this))
    , options(new SheetOptions(this))
{
    invoiceLoader->setLedgerLookup([this](const QStringList &keys) { return handedIn->find(keys); });
}

Workspace::~Workspace()
{
    // Before the list it keeps.
    delete keeper;
}

// A page limit saved as zero, negative or not a number becomes 1 MiB: max(0, 1) << 20 is 1,048,576
// bytes.
SessionKeeper::Restored Workspace::keepSession(const QString &path)
{
    // A second call, even with another path, changes nothing and returns an empty result.
    if (keeper)
        return {};
    // Kept pages may leave memory once the store holds them.
    PageBudget::instance().setLimit(std::max<qint64>(savedSetting(Setting::KeptPagesMiB).toLongLong(), 1) << 20);
    keeper = new SessionKeeper(*list, path, this);
    return keeper->restore();
}
