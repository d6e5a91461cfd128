#pragma once

#include "invoices/invoiceimage.h"

#include <QList>
#include <QScrollArea>

class InvoiceList;
class QVBoxLayout;
class SheetLayout;

// The centre column: every sheet as it will be printed, or a hint while there is none.
// Each sheet has a label of its full size, so the column scrolls as if all were painted,
// but only the sheets in or near the visible part hold pixels. Follows the invoice list
// and the number of invoices per sheet.
class SheetPreview : public QScrollArea
{
    Q_OBJECT

public:
    SheetPreview(const InvoiceList &invoices, int invoicesPerSheet);

    void setInvoicesPerSheet(int invoicesPerSheet);
    // Lays out every sheet anew from the list.
    void rebuild();

    // A preview sheet: the column's width less its margins, in the proportions of A4.
    QSize sheetSize() const;
    // The box that an invoice's preview copy is fitted to: the largest place an invoice
    // can have in any layout offered, so that each layout only ever scales it down.
    QSize previewCopyBox() const;

private:
    SheetLayout layout() const;
    void showEmptyState();
    void paintVisibleSheets();

    const InvoiceList &invoices;
    // The images the sheets show, as the list had them when the sheets were laid out.
    QList<InvoiceImage> shown;
    int invoicesPerSheet;
    QWidget *container = nullptr;
    QVBoxLayout *sheetsLayout = nullptr;
};
