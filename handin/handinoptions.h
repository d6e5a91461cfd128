#pragma once

#include "paper/pagemargins.h"
#include "sheets/pastesheet.h"
#include "sheets/sheetarrangement.h"

// How a month's sheets are made, whichever face asks for them: the invoices a sheet
// holds and their order, the white border, the summary in front, and the paste sheets'
// head. Whom the invoices must be made out to, and whether they are trimmed, are the
// list's own: they mark its rows before anything is handed in.
struct HandInOptions
{
    SheetArrangement arrangement{};
    double marginMillimetres = PageMargins::defaultMillimetres;
    bool summary = false;
    PasteHeader pasteHeader{};
};
