#include "handin/sheetsettings.h"

#include "sheets/sheetlayout.h"

#include <QSettings>

namespace {

struct Entry
{
    SheetSetting setting;
    const char *key;
    QVariant byDefault;
};

const Entry &entryOf(SheetSetting setting)
{
    static const Entry table[] = {
            {SheetSetting::InvoicesPerSheet, "sheets/invoicesPerSheet", SheetArrangement{}.invoicesPerSheet},
            {SheetSetting::ByKind, "sheets/byKind", false},
            {SheetSetting::TicketsPerSheet, "sheets/ticketsPerSheet", SheetArrangement{}.ticketsPerSheet},
            {SheetSetting::PasteSheets, "sheets/pasteSheet", false},
            {SheetSetting::Summary, "sheets/summary", false},
            {SheetSetting::MarginMillimetres, "sheets/marginMillimetres", PageMargins::defaultMillimetres},
            {SheetSetting::AutoTrim, "sheets/autoTrim", false},
    };
    for (const Entry &entry : table) {
        if (entry.setting == setting)
            return entry;
    }
    Q_UNREACHABLE();
}

} // namespace

QVariant savedSheetSetting(SheetSetting setting)
{
    const Entry &entry = entryOf(setting);
    return QSettings().value(QLatin1String(entry.key), entry.byDefault);
}

void saveSheetSetting(SheetSetting setting, const QVariant &value)
{
    QSettings().setValue(QLatin1String(entryOf(setting).key), value);
}

HandInOptions savedHandInOptions()
{
    HandInOptions options;
    // A number no layout takes, from another version or by hand, is the default.
    const auto perSheet = [](SheetSetting setting, int byDefault) {
        const int saved = savedSheetSetting(setting).toInt();
        return SheetLayout::isChoice(saved) ? saved : byDefault;
    };
    options.arrangement.invoicesPerSheet = perSheet(SheetSetting::InvoicesPerSheet, SheetArrangement{}.invoicesPerSheet);
    options.arrangement.byKind = savedSheetSetting(SheetSetting::ByKind).toBool();
    options.arrangement.ticketsPerSheet = perSheet(SheetSetting::TicketsPerSheet, SheetArrangement{}.ticketsPerSheet);
    options.arrangement.form = savedSheetSetting(SheetSetting::PasteSheets).toBool() ? SheetForm::Paste : SheetForm::Cut;
    options.summary = savedSheetSetting(SheetSetting::Summary).toBool();
    options.marginMillimetres = savedSheetSetting(SheetSetting::MarginMillimetres).toDouble();
    options.pasteHeader = savedPasteHeader();
    return options;
}
