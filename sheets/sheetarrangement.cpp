/*
 * Decides which image goes on which sheet and how finely it will print. arrangeSheets() fills
 * three things that must stay in step: position n in images, in rows and in the plan is the same
 * cell. printedResolutions() then relies on that order to find an image's sheet and its layout.
 */
#include "sheets/sheetarrangement.h"

#include "invoicelist/invoicelist.h"
#include "paper/pagemargins.h"
#include "sheets/pastesheet.h"
#include "sheets/sheetlayout.h"

#include <algorithm>
#include <map>

ArrangedSheets arrangeSheets(const InvoiceList &list, const SheetArrangement &arrangement)
{
    ArrangedSheets arranged;
    arranged.form = arrangement.form;
    const bool paste = arrangement.form == SheetForm::Paste;
    // Paste sheets cap the user's choice, so 4 becomes 3, while for tickets they replace it with
    // their own number.
    const int invoicesPerSheet =
            paste ? std::min(arrangement.invoicesPerSheet, PasteSheets::mostInvoicesPerSheet) : arrangement.invoicesPerSheet;
    const int ticketsPerSheet = paste ? PasteSheets::ticketsPerSheet : arrangement.ticketsPerSheet;
    const QList<InvoiceImage> images = list.images();
    const QList<qsizetype> rows = list.rowsOfImages();
    if (!arrangement.byKind) {
        arranged.images = images;
        arranged.rows = rows;
        arranged.plan = SheetPlan(images.size(), invoicesPerSheet);
        return arranged;
    }
    QList<InvoiceImage> tickets;
    QList<qsizetype> ticketRows;
    // Both groups keep the list's order; arranged.images collects the invoices that are not
    // tickets.
    for (qsizetype index = 0; index < images.size(); ++index) {
        const bool ticket = isTicket(list.at(rows.at(index)));
        (ticket ? tickets : arranged.images).append(images.at(index));
        (ticket ? ticketRows : arranged.rows).append(rows.at(index));
    }
    // Counted before the tickets are appended below, while arranged.images still holds the first
    // group alone. The plan's groups must follow the same order as the images.
    arranged.plan.add(arranged.images.size(), invoicesPerSheet);
    arranged.plan.add(tickets.size(), ticketsPerSheet);
    arranged.images += tickets;
    arranged.rows += ticketRows;
    return arranged;
}

QList<int> printedResolutions(const ArrangedSheets &sheets, double marginMillimetres)
{
    // The sheet in hundredths of a millimetre: fine enough for its cells' sizes.
    constexpr double unitsPerMillimetre = 100;
    const QSizeF printable = sheets.form == SheetForm::Paste
                                     ? PasteSheets::invoiceAreaMillimetres().size()
                                     : QSizeF(a4WidthMillimetres - 2 * marginMillimetres, a4HeightMillimetres - 2 * marginMillimetres);
    std::map<int, SheetLayout> layouts;
    QList<int> resolutions;
    for (qsizetype index = 0; index < sheets.images.size(); ++index) {
        const int perSheet = sheets.plan.perSheet(sheets.plan.sheetOf(index));
        // One layout serves all sheets with the same count; a reference into a std::map stays
        // valid as others are added.
        const SheetLayout &layout = layouts.try_emplace(perSheet, perSheet, printable * unitsPerMillimetre).first->second;
        const QSize pixels = sheets.images.at(index).size();
        const QSize upright = layout.uprightSize(pixels);
        // Units to millimetres to inches: 20000 units are 200 mm or 7.87 inches, so an image 1654
        // pixels wide prints at 210 dots per inch. A width of nothing gives 0, keeping one entry
        // per image.
        const double inches = upright.width() / unitsPerMillimetre / 25.4;
        resolutions.append(inches > 0 ? qRound(pixels.width() / inches) : 0);
    }
    return resolutions;
}
