#pragma once

#include "invoicelist/invoicesums.h"
#include "sheets/sheetlayout.h"
#include "sheets/sheetplan.h"

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

class InvoiceList;
class QPainter;
struct ArrangedSheets;

// What the head of a paste sheet says: typed once by the user and kept; each left empty is
// a blank line to write on.
struct PasteHeader
{
    QString claimant;   // 报销人
    QString department; // 部门
    QString date;       // 日期
    QString purpose;    // 事由

    bool operator==(const PasteHeader &other) const
    {
        return claimant == other.claimant && department == other.department && date == other.date
               && purpose == other.purpose;
    }
};

// The head kept in the user's settings, for the window and the command line; empty
// fields where none was typed.
PasteHeader savedPasteHeader();
void savePasteHeader(const PasteHeader &header);

// "粘贴单": the sheets as an office reimbursing on paper wants them, invoices pasted
// whole rather than cut apart. An A4 portrait page with a binding margin at the left (a
// dashed 装订线), a head with 报销人, 部门, 日期 and 事由, the invoices numbered in the area
// between, and a footer box with the sheet's count and sum in figures and capitals and
// places for 报销人, 审核 and 批准 to sign. No cut lines. Laid out in millimetres of the
// paper, so that the preview, a PDF and a printer get the same sheet.
class PasteSheets
{
public:
    // The most invoices a paste sheet holds: invoices at most three, tickets six.
    static constexpr int mostInvoicesPerSheet = 3;
    static constexpr int ticketsPerSheet = 6;

    // sheetSums: what the invoices of each sheet add up to, each counted once there;
    // repeats: for each sheet, which of its places hold a repeat of an earlier invoice of
    // the list, marked 重复 and left out of the sums.
    PasteSheets(const PasteHeader &header, const QList<InvoiceSums> &sheetSums, const QList<QList<bool>> &repeats = {});
    static PasteSheets of(const InvoiceList &invoices, const ArrangedSheets &sheets, const PasteHeader &header);

    // Where the invoices go on an A4 sheet that paper is in the painter's coordinates:
    // right of the binding margin, between the head and the footer box.
    static QRectF invoiceArea(const QRectF &paper);
    // The same in millimetres of the paper.
    static QRectF invoiceAreaMillimetres();
    // Where the head (the title, 报销人, 部门, 日期 and 事由) stands on paper.
    static QRectF headArea(const QRectF &paper);

    // Paints the frame of sheet of plan on paper, and the number of each invoice at the
    // corner of its place: places in the painter's coordinates, each invoice's in the
    // sheet's order.
    void paintFrame(QPainter &painter, const QRectF &paper, const SheetPlan &plan, int sheet,
                    const QList<QRect> &places) const;
    // The footer's line of the sheet's count and sum, as printed.
    QString sumLine(int sheet) const;
    // Whether the invoice at place of sheet repeats an earlier one of the list.
    bool isRepeat(int sheet, qsizetype place) const { return repeats.value(sheet).value(place); }
    const PasteHeader &header() const { return head; }

private:
    PasteHeader head;
    QList<InvoiceSums> sheetSums;
    QList<QList<bool>> repeats;
};

// The places where the invoices of a sheet are drawn, as a layout of area gives them, in
// area's coordinates offset by its corner.
QList<QRect> placesOnSheet(const SheetLayout &layout, const QPoint &areaCorner, const QList<QSize> &imageSizes);
