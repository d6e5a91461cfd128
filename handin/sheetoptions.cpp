#include "handin/sheetoptions.h"

#include "handin/sheetsettings.h"
#include "settings/programsettings.h"

SheetOptions::SheetOptions(QObject *parent)
    : QObject(parent)
    , chosen(savedHandInOptions())
{
}

template<typename Value>
void SheetOptions::change(Value &held, const Value &value)
{
    if (held == value)
        return;
    held = value;
    emit changed();
}

void SheetOptions::setInvoicesPerSheet(int invoicesPerSheet)
{
    saveSetting(Setting::InvoicesPerSheet, invoicesPerSheet);
    change(chosen.arrangement.invoicesPerSheet, invoicesPerSheet);
}

void SheetOptions::setByKind(bool byKind)
{
    saveSetting(Setting::ByKind, byKind);
    change(chosen.arrangement.byKind, byKind);
}

void SheetOptions::setTicketsPerSheet(int ticketsPerSheet)
{
    saveSetting(Setting::TicketsPerSheet, ticketsPerSheet);
    change(chosen.arrangement.ticketsPerSheet, ticketsPerSheet);
}

void SheetOptions::setPasteSheets(bool paste)
{
    saveSetting(Setting::PasteSheets, paste);
    change(chosen.arrangement.form, paste ? SheetForm::Paste : SheetForm::Cut);
}

void SheetOptions::setSummary(bool summary)
{
    saveSetting(Setting::Summary, summary);
    change(chosen.summary, summary);
}

void SheetOptions::setMarginMillimetres(double millimetres)
{
    saveSetting(Setting::MarginMillimetres, millimetres);
    change(chosen.marginMillimetres, millimetres);
}

void SheetOptions::setPasteHeader(const PasteHeader &header)
{
    savePasteHeader(header);
    change(chosen.pasteHeader, header);
}
