#include "sheets/sheetarrangement.h"

#include "invoicelist/invoicelist.h"

ArrangedSheets arrangeSheets(const InvoiceList &list, const SheetArrangement &arrangement)
{
    ArrangedSheets arranged;
    const QList<InvoiceImage> images = list.images();
    const QList<qsizetype> rows = list.rowsOfImages();
    if (!arrangement.byKind) {
        arranged.images = images;
        arranged.rows = rows;
        arranged.plan = SheetPlan(images.size(), arrangement.invoicesPerSheet);
        return arranged;
    }
    QList<InvoiceImage> tickets;
    QList<qsizetype> ticketRows;
    for (qsizetype index = 0; index < images.size(); ++index) {
        const bool ticket = isTicket(list.at(rows.at(index)));
        (ticket ? tickets : arranged.images).append(images.at(index));
        (ticket ? ticketRows : arranged.rows).append(rows.at(index));
    }
    arranged.plan.add(arranged.images.size(), arrangement.invoicesPerSheet);
    arranged.plan.add(tickets.size(), arrangement.ticketsPerSheet);
    arranged.images += tickets;
    arranged.rows += ticketRows;
    return arranged;
}
