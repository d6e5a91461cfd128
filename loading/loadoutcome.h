#pragma once

#include "invoicelist/invoicelist.h"
#include "loading/loadreport.h"

#include <QList>
#include <QStringList>

// What a batch of files brought that its face must tell or decide: what could not be
// added, the invoices held back because they repeat one in the list, and those added
// that the ledger has as handed in.
struct LoadOutcome
{
    struct Repeat
    {
        InvoiceEntry entry;
        qsizetype repeatedRow; // of the entry in the list that it repeats
    };

    LoadReport report;
    QList<Repeat> repeats;
    QList<qsizetype> handedIn;

    bool holdsBack() const { return !repeats.isEmpty() || !handedIn.isEmpty(); }
    // The repeats and those handed in, a line each, under a heading for each kind.
    QStringList heldBackLines(const InvoiceList &invoices) const;
};
