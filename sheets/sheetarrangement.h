#pragma once

#include "keptpage/invoiceimage.h"
#include "sheets/sheetplan.h"

#include <QList>

class InvoiceList;

// How the list's invoices are laid out: all of them at one number per sheet, or by kind:
// invoices on sheets of their own at that number, then tickets (railway, air, taxi and
// other small receipts) on sheets of their own at theirs, each kind in the list's order.
// The sheets' form: cut apart on their dashed lines, or pasted whole (see PasteSheets),
// at most three invoices or six tickets a sheet.
enum class SheetForm {
    Cut,
    Paste,
};

struct SheetArrangement
{
    int invoicesPerSheet = 2;
    bool byKind = false;
    int ticketsPerSheet = 4;
    SheetForm form = SheetForm::Cut;
};

// What the sheets show, in their order, with the row of each and the plan of the sheets.
struct ArrangedSheets
{
    QList<InvoiceImage> images;
    QList<qsizetype> rows;
    SheetPlan plan;
    SheetForm form = SheetForm::Cut;
};

ArrangedSheets arrangeSheets(const InvoiceList &list, const SheetArrangement &arrangement);

// The resolution each image of the sheets prints at on A4 paper inside margins of
// marginMillimetres (a paste sheet's area whatever the margin), in dots per inch: its
// pixels over the width its place takes.
QList<int> printedResolutions(const ArrangedSheets &sheets, double marginMillimetres);
