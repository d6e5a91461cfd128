#pragma once

#include <QList>

#include <optional>

struct InvoiceEntry;

// What the invoices of a list add up to, each invoice counted once: a repeat that the
// user added anyway is printed, but adds nothing here. 金额 and 税额 add up only the
// invoices whose 价税合计 is known, so that amount plus tax is the total. A sum too large
// to hold is unknown.
struct InvoiceSums
{
    int invoices = 0;      // counted once
    int unknownTotals = 0; // of those counted, how many have no 价税合计
    std::optional<qint64> amount = 0;
    std::optional<qint64> tax = 0;
    std::optional<qint64> total = 0;
};

// Whether each entry repeats one above it in the list: the same code and number, or
// the same file content. The first of a kind is counted; the rest are marked 重复.
QList<bool> repeatsOfEarlier(const QList<InvoiceEntry> &entries);

InvoiceSums sumsOf(const QList<InvoiceEntry> &entries);
