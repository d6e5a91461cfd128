/*
 * Builds the options from the settings, one field at a time, checking the two counts per sheet
 * against what SheetLayout can lay out.
 */
#include "handin/sheetsettings.h"

#include "settings/programsettings.h"
#include "sheets/sheetlayout.h"

HandInOptions savedHandInOptions()
{
    HandInOptions options;
    // A number no layout takes, from another version or by hand, is the default.
    const auto perSheet = [](Setting setting, int byDefault) {
        // Text that is no number becomes 0 here, and isChoice() then decides as for any other
        // number.
        const int saved = savedSetting(setting).toInt();
        return SheetLayout::isChoice(saved) ? saved : byDefault;
    };
    // Each count falls back to its own default, taken from a fresh SheetArrangement.
    options.arrangement.invoicesPerSheet = perSheet(Setting::InvoicesPerSheet, SheetArrangement{}.invoicesPerSheet);
    options.arrangement.byKind = savedSetting(Setting::ByKind).toBool();
    options.arrangement.ticketsPerSheet = perSheet(Setting::TicketsPerSheet, SheetArrangement{}.ticketsPerSheet);
    options.arrangement.form = savedSetting(Setting::PasteSheets).toBool() ? SheetForm::Paste : SheetForm::Cut;
    options.summary = savedSetting(Setting::Summary).toBool();
    options.marginMillimetres = savedSetting(Setting::MarginMillimetres).toDouble();
    options.pasteHeader = savedPasteHeader();
    return options;
}
