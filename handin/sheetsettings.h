#pragma once

#include "handin/handinoptions.h"

#include <QVariant>

// The window's choices of how sheets are made, as they are kept between starts: one
// table of keys and defaults, read and written by the choice widgets, and read by the
// command line for what it has no option of its own for.
enum class SheetSetting {
    InvoicesPerSheet,
    ByKind,
    TicketsPerSheet,
    PasteSheets,
    Summary,
    MarginMillimetres,
    AutoTrim,
};

QVariant savedSheetSetting(SheetSetting setting);
void saveSheetSetting(SheetSetting setting, const QVariant &value);

// Every choice as saved, with the paste sheets' head.
HandInOptions savedHandInOptions();
