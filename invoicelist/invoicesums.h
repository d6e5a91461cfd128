#pragma once

#include <QList>

#include <optional>

struct InvoiceEntry;

// What the invoices of a list add up to, each invoice counted once: a repeat that the
// user added anyway is printed, but adds nothing here. 金额 and 税额 add up only the
// invoices whose three figures are all known, so that amount plus tax is the total less
// that of the invoices whose 价税合计 alone is known. A sum too large to hold is unknown.
struct InvoiceSums
{
    int invoices = 0;      // counted once
    int unknownTotals = 0; // of those counted, how many have no 价税合计
    int totalsOnly = 0;    // of those with a 价税合计, how many lack 金额 or 税额
    std::optional<qint64> amount = 0;
    std::optional<qint64> tax = 0;
    std::optional<qint64> total = 0;
};

// Whether each entry repeats one above it in the list: the same code and number, or
// the same file content. The first of a kind is counted; the rest are marked 重复.
QList<bool> repeatsOfEarlier(const QList<InvoiceEntry> &entries);

InvoiceSums sumsOf(const QList<InvoiceEntry> &entries);

// What the 合计 row says beside 金额 and 税额 where they leave invoices out
// ("金额、税额不含 2 张只识别出价税合计的发票"); empty where they add up to 价税合计.
QString partsRemark(const InvoiceSums &sums);
