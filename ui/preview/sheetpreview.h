#pragma once

#include "keptpage/invoiceimage.h"
#include "paper/pagemargins.h"
#include "sheets/pastesheet.h"
#include "sheets/sheetarrangement.h"
#include "sheets/sheetdrop.h"
#include "summary/summarysheet.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QTimer>

#include <optional>
#include <utility>

class QAbstractButton;
class QPushButton;

class InvoiceList;
class QItemSelectionModel;
class SheetLabel;
class QVBoxLayout;
class SheetLayout;

// How closely a preview sheet is drawn: at once from the invoices' preview copies, scaled
// up where they are smaller than their places; or sharp, from the kept pages where they are.
enum class PreviewDrawing {
    Quick,
    Sharp,
};

// The centre column: every sheet as it will be printed, or a hint while there is none.
// Each sheet has a label of its full size, so the column scrolls as if all were painted,
// but only the sheets in or near the visible part hold pixels. Follows the invoice list,
// the number of invoices per sheet, the margin and its own zoom.
//
// The sheets are arranged where they show: an invoice dragged onto another's edge is put
// there, onto its middle trades places with it (see SheetDrop), Ctrl and the arrow keys
// move the selected one a place; laid out by kind, an invoice stays among its kind. The
// invoice under the pointer is outlined. The preview only asks: the window changes the list.
class SheetPreview : public QScrollArea
{
    Q_OBJECT

public:
    SheetPreview(const InvoiceList &invoices, int invoicesPerSheet);

    // How the invoices are laid out: the number per sheet, and whether by kind.
    void setArrangement(const SheetArrangement &arrangement);
    // The sheets' white border as exported and printed; one wider than the default shows.
    void setMarginMillimetres(double millimetres);
    // Whether the summary's pages are shown before the sheets.
    void setSummaryShown(bool shown);
    // What the head of paste sheets says, where they are the sheets' form.
    void setPasteHeader(const PasteHeader &header);
    // A button kept over the view's top right corner while sheets show; the preview owns it.
    void setCornerButton(QAbstractButton *button);
    // Lays out every sheet anew from the list.
    void rebuild();

    // The invoices that selection selects are outlined, and the first is scrolled to.
    void setSelectionModel(QItemSelectionModel *selection);
    // The row of the first invoice in view; 0 when none is.
    qsizetype firstRowInView() const;

    // A preview sheet: the column's width less its margins, zoomed, in the proportions of A4.
    QSize sheetSize() const;

    // The zoom, as a part of the column's width: from 50 % to 400 %, 100 % to fit. Ctrl and
    // the mouse wheel zoom around the pointer, the others around the view's centre.
    double zoom() const;
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    // Zooms keeping what is at anchor (in the viewport) where it is.
    void setZoom(double zoom, const QPoint &anchor);
    // Whether sheets painted at once from small copies are still to be painted sharp.
    bool isSharpening() const { return !unsharpSheets.isEmpty(); }
    // The box that an invoice's preview copy is fitted to: the largest place an invoice
    // can have in any layout offered, so that each layout only ever scales it down.
    QSize previewCopyBox() const;

signals:
    // An invoice on a sheet was clicked, or right-clicked at globalPos; row is its row.
    void invoiceClicked(qsizetype row, Qt::KeyboardModifiers modifiers);
    void invoiceMenuRequested(qsizetype row, const QPoint &globalPos);
    void invoiceDoubleClicked(qsizetype row);
    // An empty place of the last sheet was clicked: invoices added go there.
    void emptyPlaceClicked();
    // The head of a paste sheet was clicked: what it says is to be typed.
    void pasteHeadClicked();
    // The list put in order (as SortInvoices takes it) by a drag or a key: row is the
    // invoice moved, where it stood before; text names the step to undo.
    void orderRequested(const QList<qsizetype> &order, qsizetype row, const QString &text);
    // The pages were laid out anew, the summary's and the sheets; count is 0 for none.
    void pageCountChanged(int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QSize sheetSizeAt(double zoom) const;
    // Where a sheet of that size holds its invoices: inside the margin, or a paste sheet's area.
    QRect invoiceArea(const QSize &sheet) const;
    // Whether point of a label lies on the head of a paste sheet.
    bool isOnPasteHead(const SheetLabel *label, const QPoint &point) const;
    // Sizes the sheets for the list and the zoom, without painting them.
    void layOutSheets();
    // The row of the invoice at point of sheet label, or -1.
    qsizetype rowAt(const SheetLabel *label, const QPoint &point) const;
    // The same as a cell of the sheets (an index of shown), or -1.
    qsizetype cellAt(const SheetLabel *label, const QPoint &point) const;
    // The sheet a label shows (not a summary page), or -1; its layout; where a point of
    // the label lies on that layout.
    int sheetOf(const SheetLabel *label) const;
    SheetLayout layoutOf(int sheet) const;
    QPoint onLayout(const SheetLabel *label, const QPoint &point) const;
    // A rectangle of a sheet's layout, in the coordinates of its picture.
    QRect onPicture(const QRect &onLayout) const;
    SheetLabel *labelAt(const QPoint &globalPos) const;
    // Whether the invoices of two cells may trade places or stand side by side: always,
    // unless the sheets are laid out by kind and they are not of one kind.
    bool sameRun(qsizetype cell, qsizetype otherCell) const;
    void hover(SheetLabel *label, const QPoint &point);
    void pressOnSheet(SheetLabel *label, QMouseEvent *press);
    void dragOver(const QPoint &globalPos);
    void endDrag(bool dropped);
    void moveSelected(int direction, bool upOrDown);
    void scrollWhileDragging();
    void showSelection();
    // The page of the first selected invoice; -1 for none.
    int selectedPage() const;
    void showZoomFigure();
    // The pages (their labels' places) with an invoice selected.
    QSet<int> pagesWithSelection() const;
    void clearSheets(const QSet<int> &sheets);
    void scrollToPage(int page);
    void showEmptyState();
    // Whether the preview holds sheets rather than the empty state.
    bool showsSheets() const;
    int sheetPitch() const;
    void paintVisibleSheets();
    std::pair<int, int> sheetsInView(int ahead) const;
    void paintNextSheetAhead();
    void paintSheetAt(int index, PreviewDrawing drawing);
    void paintSummaryPageAt(int index);
    void sharpenNextSheet();

    const InvoiceList &invoices;
    // The images the sheets show, as the list had them when the sheets were laid out.
    QList<InvoiceImage> shown;
    QList<qsizetype> shownRows; // the row of each of shown
    QItemSelectionModel *selection = nullptr;
    QSet<int> outlinedSheets;
    // The page the selection was last shown on, to follow it to another.
    int followedPage = -1;
    bool summaryShown = false;
    // The summary as the list was when the pages were laid out; its pages come first.
    std::optional<SummarySheet> summary;
    int summaryPages = 0;
    PasteHeader pasteHeader;
    // The paste sheets' frames as the list was when the sheets were laid out.
    std::optional<PasteSheets> paste;
    SheetArrangement arrangement;
    SheetPlan plan;
    double zoomFactor = 1;
    QPushButton *zoomFigure = nullptr;
    QAbstractButton *cornerButton = nullptr;
    double marginMillimetres = PageMargins::defaultMillimetres;
    // Painted from preview copies scaled up, to be painted sharp from the kept pages.
    QSet<int> unsharpSheets;
    QTimer sharpenTimer;
    QTimer paintAheadTimer;
    bool paintingHeld = false; // while the sheets are sized and scrolled to, before their painting
    int wheelSteps = 0; // a wheel's turn not yet taken as zoom steps, in eighths of a degree
    QWidget *container = nullptr;
    QVBoxLayout *sheetsLayout = nullptr;
    // An invoice pressed on, and dragged once the pointer has gone far enough.
    struct CellDrag
    {
        qsizetype cell = -1;
        QPoint pressedAt; // global
        bool moving = false;
        QPointer<SheetLabel> over;
        SheetDrop drop;
    };
    std::optional<CellDrag> drag;
    QPointer<SheetLabel> hoveredLabel;
    // Pressed on an empty place of the last sheet: a release there adds invoices.
    bool emptyPlacePressed = false;
    // Set by the click that brings the focus here from elsewhere, for that click alone.
    bool focusTakenByClick = false;
    bool pasteHeadPressed = false;
    QPoint lastDragPos; // global
    QTimer dragScrollTimer;
};
