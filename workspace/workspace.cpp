#include "workspace/workspace.h"

#include "handin/sheetoptions.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/undohistory.h"
#include "ledger/ledger.h"
#include "loading/invoiceloader.h"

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

SessionKeeper::Restored Workspace::keepSession(const QString &path)
{
    if (keeper)
        return {};
    keeper = new SessionKeeper(*list, path, this);
    return keeper->restore();
}
