/*
 * Holds the user's choices in memory, starting from the saved ones, and passes each real change on
 * to the settings and then to whoever listens to changed().
 */
#include "handin/sheetoptions.h"

#include "handin/sheetsettings.h"

SheetOptions::SheetOptions(QObject *parent)
    : QObject(parent)
    , chosen(savedHandInOptions())
{
}

template<typename Value>
void SheetOptions::change(Value &held, const Value &value, Setting setting, const QVariant &saved)
{
    // An equal value ends here, so a widget that answers changed() by setting what it was just
    // told starts no endless round.
    if (held == value)
        return;
    // Held and saved before the signal, so a slot that reads handIn() finds the new value.
    held = value;
    saveSetting(setting, saved);
    emit changed();
}

void SheetOptions::setInvoicesPerSheet(int invoicesPerSheet)
{
    change(chosen.arrangement.invoicesPerSheet, invoicesPerSheet, Setting::InvoicesPerSheet, invoicesPerSheet);
}

void SheetOptions::setByKind(bool byKind)
{
    change(chosen.arrangement.byKind, byKind, Setting::ByKind, byKind);
}

void SheetOptions::setTicketsPerSheet(int ticketsPerSheet)
{
    change(chosen.arrangement.ticketsPerSheet, ticketsPerSheet, Setting::TicketsPerSheet, ticketsPerSheet);
}

void SheetOptions::setPasteSheets(bool paste)
{
    // Held as a SheetForm but saved as a bool, which is why change() takes the two separately.
    change(chosen.arrangement.form, paste ? SheetForm::Paste : SheetForm::Cut, Setting::PasteSheets, paste);
}

void SheetOptions::setSummary(bool summary)
{
    change(chosen.summary, summary, Setting::Summary, summary);
}

void SheetOptions::setMarginMillimetres(double millimetres)
{
    change(chosen.marginMillimetres, millimetres, Setting::MarginMillimetres, millimetres);
}

void SheetOptions::setPasteHeader(const PasteHeader &header)
{
    // The header has its own save function, so change()'s steps are repeated here in the same
    // order.
    if (chosen.pasteHeader == header)
        return;
    chosen.pasteHeader = header;
    savePasteHeader(header);
    emit changed();
}
