#pragma once

#include "invoicefacts/invoicefacts.h"

#include <QString>

// The buyer the user's invoices must be made out to: the company (or person) that claims
// them, as set once in the settings or on the command line.
struct OwnBuyer
{
    QString name;
    QString taxId; // 纳税人识别号 (统一社会信用代码); empty where not set

    bool isSet() const { return !name.isEmpty() || !taxId.isEmpty(); }
    bool operator==(const OwnBuyer &other) const { return name == other.name && taxId == other.taxId; }
};

// A buyer from the command line's "NAME[,TAXID]" (a full-width comma too; a comma followed
// by more than letters and digits is the name's own); the tax ID in capitals.
OwnBuyer ownBuyerOfArgument(const QString &argument);

// A name as it is compared: without spaces, full-width letters, digits and brackets as
// their half-width forms, Latin letters in capitals.
QString comparableName(const QString &name);

// Whether text is a tax ID as invoices print it: a unified social credit code of 18
// characters whose last is its check character, or an older tax number of 15 to 20 digits
// and capitals.
bool isTaxId(const QString &text);

// Why the invoice is not made out to buyer, in the user's words ("购买方为 …，不是 …");
// empty where it is, where no buyer is set, or where the invoice's buyer was not read:
// an unread buyer is never a mismatch.
QString buyerMismatch(const InvoiceFacts &facts, const OwnBuyer &buyer);
