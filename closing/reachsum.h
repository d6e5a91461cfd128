#pragma once

#include <QDate>
#include <QList>

// 凑票: the invoices whose totals come closest to an allowance without passing it, exact
// in fen. Among the selections that reach the same sum it prefers fewer invoices and older
// ones, taking the largest and oldest first.
struct ReachCandidate
{
    qint64 total = 0; // fen; candidates of none or less are never taken
    QDate issued;     // null where unknown: taken as the newest
};

struct ReachSelection
{
    QList<qsizetype> chosen; // indexes into the candidates, ascending
    qint64 sum = 0;          // fen
};

// The selection for target (fen), over candidates; empty where none fits. Instant for a
// month of a thousand invoices and an allowance of a million yuan: a sweep of reachable
// sums as bits, each new sum remembering the invoice that first reached it.
ReachSelection reachSum(const QList<ReachCandidate> &candidates, qint64 target);

struct InvoiceEntry;
// The same over a list's invoices, chosen by row: a repeat, one handed in before, or one
// whose total is unknown is never taken.
ReachSelection reachSumOf(const QList<InvoiceEntry> &entries, qint64 target);
