#include "ui/preview/sheetpreview.h"

#include "invoicelist/invoicelist.h"
#include "paper/pagemargins.h"
#include "sheets/pastesheet.h"
#include "sheets/sheetpainter.h"
#include "ui/preview/sheetlabel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

namespace {

// How near the view's edge a drag scrolls the sheets, and how far each step.
constexpr int dragScrollMargin = 32;
constexpr int dragScrollStep = 24;

// Takes the layout's items from the end until keep are left: their widgets are hidden at
// once and go to deferred deletion (they may still be inside an event handler), the items
// are deleted at once.
void discardLayoutItems(QLayout *layout, int keep = 0)
{
    while (layout->count() > keep) {
        QLayoutItem *item = layout->takeAt(layout->count() - 1);
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// The zoom of the preview's steps, as parts of the column's width.
constexpr std::array<double, 9> zoomSteps = {0.5, 0.67, 0.8, 1, 1.25, 1.5, 2, 3, 4};

// The step after zoom, larger (direction > 0) or smaller; the last step stays.
double nextZoomStep(double zoom, int direction)
{
    if (direction > 0) {
        const auto larger = std::upper_bound(zoomSteps.cbegin(), zoomSteps.cend(), zoom + 0.001);
        return larger == zoomSteps.cend() ? zoomSteps.back() : *larger;
    }
    const auto notSmaller = std::lower_bound(zoomSteps.cbegin(), zoomSteps.cend(), zoom - 0.001);
    return notSmaller == zoomSteps.cbegin() ? zoomSteps.front() : *(notSmaller - 1);
}

constexpr int sharpenAfterStillMs = 60;
constexpr int oneFrameMs = 16;

// Sheets painted beyond each edge of the visible part, so that scrolling finds them ready.
constexpr int sheetsPaintedAhead = 2;

// An invoice's image as the preview draws it: its preview copy, made for the largest
// cell at 100 %, is drawn as it is where that is its place (two to a sheet) and is
// otherwise scaled to its place, turned where the layout turns it. A place larger than
// the copy (zoomed in, or on a screen of more than one pixel per point) is drawn from the
// kept page itself when drawn sharp; *scaledUp tells when the copy was scaled up instead.
QImage previewImage(const InvoiceImage &invoice, const SheetLayout &layout, PreviewDrawing drawing, bool *scaledUp)
{
    const QSize upright = layout.uprightSize(invoice.size());
    const QImage copy = invoice.previewCopy();
    const bool copyIsEnough = copy.width() >= upright.width() - 1 && copy.height() >= upright.height() - 1;
    const bool fromCopy = !copy.isNull() && (copyIsEnough || drawing == PreviewDrawing::Quick);
    *scaledUp = fromCopy && !copyIsEnough;
    const QImage source = fromCopy ? copy : invoice.decoded();
    // Scaled here rather than by the painter: its place is computed from the page's size.
    // A copy scaled up for now is scaled fast: it is painted sharp soon after.
    const Qt::TransformationMode mode = *scaledUp ? Qt::FastTransformation : Qt::SmoothTransformation;
    return source.size() == upright || source.isNull() ? source : source.scaled(upright, Qt::IgnoreAspectRatio, mode);
}

// A sheet of size (in device pixels) for a screen of devicePixelRatio, its invoices in
// area (inside a margin wider than the default, or a paste sheet's); outlined: the slots of
// the sheet whose invoices are selected. A paste sheet's frame is painted by frame, given
// the invoices' places. *scaledUp tells whether any invoice was drawn from a copy smaller
// than its place.
QPixmap paintPreviewSheet(const QList<InvoiceImage> &invoices, int perSheet, const QSize &size, const QRect &area,
                          qreal devicePixelRatio, const QList<int> &outlined, PreviewDrawing drawing, bool *scaledUp,
                          const std::function<void(QPainter &, const QList<QRect> &)> &frame)
{
    const SheetLayout layout(perSheet, area.size());
    QList<QImage> images;
    QList<QSize> sizes;
    *scaledUp = false;
    for (const InvoiceImage &invoice : invoices) {
        bool invoiceScaledUp = false;
        images.append(previewImage(invoice, layout, drawing, &invoiceScaledUp));
        sizes.append(invoice.size());
        *scaledUp = *scaledUp || invoiceScaledUp;
    }

    QImage canvas(size, QImage::Format_RGB32); // opaque: the pixmap takes it as it is, unscanned
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    if (frame)
        frame(painter, placesOnSheet(layout, area.topLeft(), sizes));
    painter.translate(area.topLeft());
    if (frame)
        paintInvoices(painter, layout, images);
    else
        paintSheet(painter, layout, images);
    painter.setPen(QPen(QColor(QStringLiteral("#1976d2")), 2 * devicePixelRatio));
    painter.setBrush(Qt::NoBrush);
    for (const int slot : outlined)
        painter.drawRect(QRectF(layout.placement(invoices.at(slot).size(), slot))
                                 .adjusted(-devicePixelRatio, -devicePixelRatio, devicePixelRatio, devicePixelRatio));
    painter.end();
    QPixmap sheet = QPixmap::fromImage(std::move(canvas)); // taken over where it can be, not copied
    sheet.setDevicePixelRatio(devicePixelRatio);
    return sheet;
}

} // namespace

SheetPreview::SheetPreview(const InvoiceList &invoices, int invoicesPerSheet)
    : invoices(invoices)
    , arrangement{invoicesPerSheet}
{
    setObjectName(QStringLiteral("previewArea"));
    setWidgetResizable(true);
    // The width at the window's default size until the window lays it out: invoices added
    // before the window is shown get their preview copies for it.
    setMinimumWidth(400);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    resize(600, height());

    container = new QWidget;
    container->setObjectName(QStringLiteral("centerFrame"));
    container->setStyleSheet(QStringLiteral("#centerFrame { border: none; border-radius: 10px; background: #fff; }"));
    sheetsLayout = new QVBoxLayout(container);
    sheetsLayout->setSpacing(24);
    setWidget(container);

    zoomFigure = new QPushButton(this);
    zoomFigure->setObjectName(QStringLiteral("zoomFigure"));
    zoomFigure->setToolTip(QStringLiteral("缩放比例；点击恢复适合宽度（Ctrl+0）"));
    zoomFigure->setCursor(Qt::PointingHandCursor);
    zoomFigure->setStyleSheet(QStringLiteral(
            "QPushButton { background: rgba(0, 0, 0, 0.55); color: white; border: none; border-radius: 4px;"
            " padding: 2px 8px; font-size: 12px; }"
            "QPushButton:focus { border: 2px solid #90caf9; }"));
    zoomFigure->hide();
    connect(zoomFigure, &QPushButton::clicked, this, &SheetPreview::zoomToFit);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SheetPreview::paintVisibleSheets);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &SheetPreview::paintVisibleSheets);
    connect(&invoices, &InvoiceList::changed, this, &SheetPreview::rebuild);
    // The empty picture goes with the first invoice of a batch; the sheets come at its end.
    connect(&invoices, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!showsSheets() && sheetsLayout->count() > 0)
            discardLayoutItems(sheetsLayout);
    });
    // Once the view has been still for a moment: zooming or scrolling on, the user would
    // wait for sheets that are gone again.
    sharpenTimer.setSingleShot(true);
    paintAheadTimer.setSingleShot(true);
    connect(&paintAheadTimer, &QTimer::timeout, this, &SheetPreview::paintNextSheetAhead);
    connect(&sharpenTimer, &QTimer::timeout, this, &SheetPreview::sharpenNextSheet);
    dragScrollTimer.setInterval(30);
    connect(&dragScrollTimer, &QTimer::timeout, this, &SheetPreview::scrollWhileDragging);
}

void SheetPreview::setArrangement(const SheetArrangement &wanted)
{
    if (wanted.invoicesPerSheet == arrangement.invoicesPerSheet && wanted.byKind == arrangement.byKind
        && wanted.ticketsPerSheet == arrangement.ticketsPerSheet && wanted.form == arrangement.form)
        return;
    arrangement = wanted;
    rebuild();
}

QSize SheetPreview::sheetSize() const
{
    return sheetSizeAt(zoomFactor);
}

QSize SheetPreview::sheetSizeAt(double zoom) const
{
    const int sheetWidth = int(std::lround((width() - 40) * zoom));
    return {sheetWidth, int(sheetWidth * 1.414)};
}

QSize SheetPreview::previewCopyBox() const
{
    QSize box(0, 0);
    for (const int perSheet : SheetLayout::choices()) {
        const SheetLayout layout(perSheet, sheetSizeAt(1));
        box = box.expandedTo(layout.cellSize());
        if (layout.turnsInvoices())
            box = box.expandedTo(layout.cellSize().transposed());
    }
    return box;
}

QRect SheetPreview::invoiceArea(const QSize &sheet) const
{
    if (arrangement.form == SheetForm::Paste)
        return PasteSheets::invoiceArea(QRectF(QPointF(0, 0), QSizeF(sheet))).toRect();
    const int inset = PageMargins::previewInset(marginMillimetres, sheet.width());
    return QRect(QPoint(inset, inset), sheet - QSize(2 * inset, 2 * inset));
}

void SheetPreview::setMarginMillimetres(double millimetres)
{
    if (millimetres == marginMillimetres)
        return;
    marginMillimetres = millimetres;
    rebuild();
}

void SheetPreview::setPasteHeader(const PasteHeader &header)
{
    if (header == pasteHeader)
        return;
    pasteHeader = header;
    if (arrangement.form == SheetForm::Paste)
        rebuild();
}

void SheetPreview::setSummaryShown(bool shown)
{
    if (shown == summaryShown)
        return;
    summaryShown = shown;
    rebuild();
}

void SheetPreview::rebuild()
{
    layOutSheets();
    // A selected invoice that a move or a sort took to another sheet is followed there.
    if (const int page = selectedPage(); page >= 0 && page != followedPage) {
        followedPage = page;
        scrollToPage(page);
    }
    paintVisibleSheets();
}

int SheetPreview::selectedPage() const
{
    if (!selection)
        return -1;
    const QModelIndexList selected = selection->selectedRows();
    const auto first = std::min_element(selected.cbegin(), selected.cend(),
                                        [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    const qsizetype cell = first == selected.cend() ? -1 : shownRows.indexOf(first->row());
    return cell < 0 ? -1 : summaryPages + int(plan.sheetOf(cell));
}

void SheetPreview::layOutSheets()
{
    ArrangedSheets arranged = arrangeSheets(invoices, arrangement);
    paste.reset();
    if (arrangement.form == SheetForm::Paste)
        paste = PasteSheets::of(invoices, arranged, pasteHeader);
    shown = std::move(arranged.images);
    shownRows = std::move(arranged.rows);
    plan = arranged.plan;
    // A drag over sheets that have changed under it is let go.
    endDrag(false);
    if (hoveredLabel)
        hoveredLabel->setHoverMark({});
    outlinedSheets = pagesWithSelection();
    // Every sheet is painted anew, or gone: none waits to be sharpened or painted ahead.
    unsharpSheets.clear();
    sharpenTimer.stop();
    paintAheadTimer.stop();
    const int sheetCount = invoices.isEmpty() ? 0 : int(plan.sheetCount());
    summary.reset();
    if (summaryShown && sheetCount > 0)
        summary = SummarySheet::of(invoices, shownRows);
    summaryPages = summary ? summary->pageCount() : 0;
    const int pageCount = summaryPages + sheetCount;
    if (sheetCount == 0 || !showsSheets())
        discardLayoutItems(sheetsLayout);
    emit pageCountChanged(pageCount);
    showZoomFigure();
    if (sheetCount == 0) {
        showEmptyState();
        return;
    }
    // The sheets there are stay and are painted anew: a move, a sort or another number
    // per sheet adds or drops only the difference.
    clearSheets({});
    discardLayoutItems(sheetsLayout, pageCount);
    while (sheetsLayout->count() < pageCount) {
        auto *label = new SheetLabel;
        label->setMouseTracking(true);
        label->installEventFilter(this);
        sheetsLayout->addWidget(label);
    }
    const QSize sheet = sheetSize();
    for (int index = 0; index < pageCount; ++index) {
        auto *label = static_cast<SheetLabel *>(sheetsLayout->itemAt(index)->widget());
        label->setMinimumSize(sheet + QSize(0, SheetLabel::captionHeight));
        label->setPlace(index + 1, pageCount);
    }
}

double SheetPreview::zoom() const
{
    return zoomFactor;
}

void SheetPreview::zoomIn()
{
    setZoom(nextZoomStep(zoomFactor, +1), viewport()->rect().center());
}

void SheetPreview::zoomOut()
{
    setZoom(nextZoomStep(zoomFactor, -1), viewport()->rect().center());
}

void SheetPreview::zoomToFit()
{
    setZoom(1, viewport()->rect().center());
}

void SheetPreview::setZoom(double zoom, const QPoint &anchor)
{
    zoom = std::clamp(zoom, zoomSteps.front(), zoomSteps.back());
    if (zoom == zoomFactor)
        return;
    if (!showsSheets()) {
        zoomFactor = zoom;
        return;
    }
    // What is under anchor stays there: the place down the sheets, as sheets and a part of
    // one, and the part of the column's width across.
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QPointF onColumn = QPointF(anchor + scrolled);
    const int top = sheetsLayout->contentsMargins().top();
    const double sheetsDown = (onColumn.y() - top) / sheetPitch();
    const double across = onColumn.x() / std::max(1, container->width());

    zoomFactor = zoom;
    {
        // Painted once, where the view ends up: not on the way, as the scroll bars move.
        const QScopedValueRollback holding(paintingHeld, true);
        layOutSheets();
        // The column takes its new size now, for the scroll bars to reach the anchor.
        sheetsLayout->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        horizontalScrollBar()->setValue(int(std::lround(across * container->width() - anchor.x())));
        verticalScrollBar()->setValue(int(std::lround(top + sheetsDown * sheetPitch() - anchor.y())));
    }
    showZoomFigure();
    paintVisibleSheets();
}

// "100%" at the view's bottom right corner while sheets show; a click fits them again.
void SheetPreview::showZoomFigure()
{
    if (!zoomFigure)
        return;
    zoomFigure->setText(QStringLiteral("%1%").arg(std::lround(zoomFactor * 100)));
    zoomFigure->adjustSize();
    const QRect view = viewport()->geometry();
    zoomFigure->move(view.right() - zoomFigure->width() - 12, view.bottom() - zoomFigure->height() - 12);
    zoomFigure->setVisible(showsSheets());
    zoomFigure->raise();
    if (cornerButton) {
        cornerButton->adjustSize();
        cornerButton->move(view.right() - cornerButton->width() - 12, view.top() + 12);
        cornerButton->setVisible(showsSheets());
        cornerButton->raise();
    }
}

void SheetPreview::setCornerButton(QAbstractButton *button)
{
    cornerButton = button;
    button->setParent(this);
    showZoomFigure();
}

void SheetPreview::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // A step of a mouse wheel's notch; touchpads add up smaller steps to one.
    wheelSteps += event->angleDelta().y();
    const QPoint anchor = event->position().toPoint(); // the viewport's, as it passes the event on
    for (; wheelSteps >= 120; wheelSteps -= 120)
        setZoom(nextZoomStep(zoomFactor, +1), anchor);
    for (; wheelSteps <= -120; wheelSteps += 120)
        setZoom(nextZoomStep(zoomFactor, -1), anchor);
    event->accept();
}

void SheetPreview::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    showZoomFigure();
    if (event->size().width() != event->oldSize().width() && showsSheets())
        rebuild(); // sheets as wide as the column
}

bool SheetPreview::showsSheets() const
{
    return sheetsLayout->count() > 0 && qobject_cast<SheetLabel *>(sheetsLayout->itemAt(0)->widget());
}

// Sheets follow each other at a fixed pitch, whether or not the layout has placed them
// yet (it has not before the window is first shown).
int SheetPreview::sheetPitch() const
{
    return sheetSize().height() + SheetLabel::captionHeight + sheetsLayout->spacing();
}

void SheetPreview::paintVisibleSheets()
{
    if (invoices.isEmpty() || paintingHeld)
        return;
    const auto [nearFirst, nearLast] = sheetsInView(sheetsPaintedAhead);
    const auto [viewFirst, viewLast] = sheetsInView(0);
    bool aheadLeft = false;
    for (int index = 0; index < sheetsLayout->count(); ++index) {
        auto *label = qobject_cast<SheetLabel *>(sheetsLayout->itemAt(index)->widget());
        if (!label)
            continue;
        const bool near = index >= nearFirst && index <= nearLast;
        const bool inView = index >= viewFirst && index <= viewLast;
        if (inView && label->pixmap().isNull()) {
            paintSheetAt(index, PreviewDrawing::Quick);
        } else if (near && label->pixmap().isNull()) {
            aheadLeft = true;
        } else if (!near && !label->pixmap().isNull()) {
            label->clear();
            unsharpSheets.remove(index);
        }
    }
    if (aheadLeft)
        paintAheadTimer.start(oneFrameMs); // after the sheets in view reach the screen
    if (!unsharpSheets.isEmpty())
        sharpenTimer.start(sharpenAfterStillMs);
}

// The sheets beyond the view's edges, one at a time, nearest the view first: the window
// answers in between, and scrolling finds them ready.
void SheetPreview::paintNextSheetAhead()
{
    const auto [nearFirst, nearLast] = sheetsInView(sheetsPaintedAhead);
    const auto [viewFirst, viewLast] = sheetsInView(0);
    const int last = std::min(nearLast, int(sheetsLayout->count()) - 1);
    for (int distance = 1; distance <= sheetsPaintedAhead; ++distance) {
        for (const int index : {viewLast + distance, viewFirst - distance}) {
            if (index < nearFirst || index > last)
                continue;
            auto *label = qobject_cast<SheetLabel *>(sheetsLayout->itemAt(index)->widget());
            if (label && label->pixmap().isNull()) {
                paintSheetAt(index, PreviewDrawing::Quick);
                paintAheadTimer.start(0);
                return;
            }
        }
    }
    if (!unsharpSheets.isEmpty())
        sharpenTimer.start(sharpenAfterStillMs);
}

qsizetype SheetPreview::firstRowInView() const
{
    const qsizetype cell = plan.firstOn(std::max(0, sheetsInView(0).first - summaryPages));
    return cell < shownRows.size() ? shownRows.at(cell) : 0;
}

// The sheets in view, and ahead more beyond each edge. Sheets follow each other at a
// fixed pitch, whether or not the layout has placed them yet (it has not before the
// window is first shown).
std::pair<int, int> SheetPreview::sheetsInView(int ahead) const
{
    const int pitch = sheetPitch();
    const int top = verticalScrollBar()->value() - sheetsLayout->contentsMargins().top();
    const int bottom = top + viewport()->height();
    return {qMax(0, top / pitch - ahead), bottom / pitch + ahead};
}

void SheetPreview::paintSheetAt(int index, PreviewDrawing drawing)
{
    if (index < summaryPages) {
        paintSummaryPageAt(index);
        return;
    }
    const int sheetIndex = index - summaryPages;
    const int perSheet = plan.perSheet(sheetIndex);
    const qsizetype first = plan.firstOn(sheetIndex);
    QList<int> outlined;
    for (int slot = 0; selection && slot < plan.countOn(sheetIndex); ++slot) {
        if (selection->isRowSelected(int(shownRows.at(first + slot))))
            outlined.append(slot);
    }
    const qreal ratio = devicePixelRatioF();
    const QSize size = (QSizeF(sheetSize()) * ratio).toSize();
    bool scaledUp = false;
    auto *label = static_cast<SheetLabel *>(sheetsLayout->itemAt(index)->widget());
    std::function<void(QPainter &, const QList<QRect> &)> frame;
    if (paste) {
        frame = [this, sheetIndex, size](QPainter &painter, const QList<QRect> &places) {
            paste->paintFrame(painter, QRectF(QPointF(0, 0), QSizeF(size)), plan, sheetIndex, places);
        };
    }
    label->setPixmap(paintPreviewSheet(sheetImages(shown, plan, sheetIndex), perSheet, size, invoiceArea(size), ratio,
                                       outlined, drawing, &scaledUp, frame));
    if (scaledUp)
        unsharpSheets.insert(index);
    else
        unsharpSheets.remove(index);
}

// A summary page is text and lines: painted sharp at once.
void SheetPreview::paintSummaryPageAt(int index)
{
    const qreal ratio = devicePixelRatioF();
    QImage canvas((QSizeF(sheetSize()) * ratio).toSize(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    summary->paintPage(painter, canvas.rect(), index);
    painter.end();
    QPixmap page = QPixmap::fromImage(std::move(canvas));
    page.setDevicePixelRatio(ratio);
    static_cast<SheetLabel *>(sheetsLayout->itemAt(index)->widget())->setPixmap(page);
    unsharpSheets.remove(index);
}

// One sheet at a time, the one nearest the middle of the view first: the window answers
// in between.
void SheetPreview::sharpenNextSheet()
{
    if (unsharpSheets.isEmpty())
        return;
    const int middle = verticalScrollBar()->value() + viewport()->height() / 2 - sheetsLayout->contentsMargins().top();
    const auto distance = [this, middle](int sheet) { return std::abs(sheet * sheetPitch() + sheetPitch() / 2 - middle); };
    const int next = *std::min_element(unsharpSheets.cbegin(), unsharpSheets.cend(),
                                       [&distance](int a, int b) { return distance(a) < distance(b); });
    paintSheetAt(next, PreviewDrawing::Sharp);
    unsharpSheets.remove(next); // drawn as sharp as the kept page allows
    if (!unsharpSheets.isEmpty())
        sharpenTimer.start(0); // the view is still: the rest follow at once
}

void SheetPreview::setSelectionModel(QItemSelectionModel *selectionModel)
{
    selection = selectionModel;
    connect(selection, &QItemSelectionModel::selectionChanged, this, &SheetPreview::showSelection);
}

QSet<int> SheetPreview::pagesWithSelection() const
{
    QSet<int> pages;
    for (qsizetype cell = 0; selection && selection->hasSelection() && cell < shownRows.size(); ++cell) {
        if (selection->isRowSelected(int(shownRows.at(cell))))
            pages.insert(summaryPages + int(plan.sheetOf(cell)));
    }
    return pages;
}

// Drops the pixels of the given sheets, or of all where none are given, to be painted anew.
void SheetPreview::clearSheets(const QSet<int> &sheets)
{
    for (int index = 0; index < sheetsLayout->count(); ++index) {
        auto *label = qobject_cast<QLabel *>(sheetsLayout->itemAt(index)->widget());
        if (label && (sheets.isEmpty() || sheets.contains(index))) {
            label->clear();
            unsharpSheets.remove(index);
        }
    }
}

void SheetPreview::showSelection()
{
    // Only the sheets whose outlines change are painted again.
    const QSet<int> outlined = pagesWithSelection();
    const QSet<int> changed = outlined + outlinedSheets;
    outlinedSheets = outlined;
    if (!changed.isEmpty())
        clearSheets(changed);
    followedPage = selectedPage();
    if (followedPage >= 0)
        scrollToPage(followedPage);
    paintVisibleSheets();
}

// Home and End (with Ctrl too) go to the start and the end; Page Up and Page Down to the
// page before and after the one at the top of the view.
void SheetPreview::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && drag) {
        endDrag(false);
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier) {
        const std::map<int, std::pair<int, bool>> moves{{Qt::Key_Left, {-1, false}}, {Qt::Key_Right, {1, false}},
                                                         {Qt::Key_Up, {-1, true}}, {Qt::Key_Down, {1, true}}};
        if (const auto move = moves.find(event->key()); move != moves.end()) {
            moveSelected(move->second.first, move->second.second);
            event->accept();
            return;
        }
    }
    QScrollBar *bar = verticalScrollBar();
    const int top = sheetsLayout->contentsMargins().top();
    const int pageAtTop = (bar->value() - top + sheetPitch() / 2) / sheetPitch();
    switch (event->key()) {
    case Qt::Key_Home:
        bar->setValue(bar->minimum());
        break;
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        break;
    case Qt::Key_PageUp:
        bar->setValue(top + std::max(0, pageAtTop - 1) * sheetPitch());
        break;
    case Qt::Key_PageDown:
        bar->setValue(top + std::min(sheetsLayout->count() - 1, pageAtTop + 1) * sheetPitch());
        break;
    default:
        QScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// By the pages' fixed pitch, as they are painted: the layout may not have placed them yet.
// A page taller than the view whose top is in view already is left where it is.
void SheetPreview::scrollToPage(int page)
{
    const int top = sheetsLayout->contentsMargins().top() + page * sheetPitch();
    QScrollBar *bar = verticalScrollBar();
    const int viewBottom = bar->value() + viewport()->height();
    const bool fits = sheetSize().height() <= viewport()->height();
    const bool topInView = top >= bar->value() && top < viewBottom;
    if (top < bar->value() || (top + sheetSize().height() > viewBottom && (fits || !topInView)))
        bar->setValue(page == 0 ? 0 : top); // the first with the margin above it
}

int SheetPreview::sheetOf(const SheetLabel *label) const
{
    const int sheet = sheetsLayout->indexOf(label) - summaryPages;
    return sheet < 0 || sheet >= plan.sheetCount() ? -1 : sheet;
}

SheetLayout SheetPreview::layoutOf(int sheet) const
{
    return SheetLayout(plan.perSheet(sheet), invoiceArea(sheetSize()).size());
}

QPoint SheetPreview::onLayout(const SheetLabel *label, const QPoint &point) const
{
    return point - label->sheetRect().topLeft() - invoiceArea(sheetSize()).topLeft();
}

QRect SheetPreview::onPicture(const QRect &onLayout) const
{
    return onLayout.isEmpty() ? QRect() : onLayout.translated(invoiceArea(sheetSize()).topLeft());
}

qsizetype SheetPreview::cellAt(const SheetLabel *label, const QPoint &point) const
{
    const int sheet = sheetOf(label);
    if (sheet < 0)
        return -1;
    const QPoint onSheet = onLayout(label, point);
    const SheetLayout sheetLayout = layoutOf(sheet);
    for (int slot = 0; slot < plan.countOn(sheet); ++slot) {
        if (sheetLayout.cell(slot).contains(onSheet))
            return plan.firstOn(sheet) + slot;
    }
    return -1;
}

qsizetype SheetPreview::rowAt(const SheetLabel *label, const QPoint &point) const
{
    const qsizetype cell = cellAt(label, point);
    return cell < 0 ? -1 : shownRows.at(cell);
}

SheetLabel *SheetPreview::labelAt(const QPoint &globalPos) const
{
    QWidget *child = container->childAt(container->mapFromGlobal(globalPos));
    return qobject_cast<SheetLabel *>(child);
}

bool SheetPreview::sameRun(qsizetype cell, qsizetype otherCell) const
{
    return !arrangement.byKind
           || isTicket(invoices.at(shownRows.at(cell))) == isTicket(invoices.at(shownRows.at(otherCell)));
}

bool SheetPreview::isOnPasteHead(const SheetLabel *label, const QPoint &point) const
{
    return arrangement.form == SheetForm::Paste && sheetOf(label) >= 0
           && PasteSheets::headArea(QRectF(QPointF(0, 0), QSizeF(sheetSize()))).contains(point - label->sheetRect().topLeft());
}

void SheetPreview::hover(SheetLabel *label, const QPoint &point)
{
    const int sheet = sheetOf(label);
    if (isOnPasteHead(label, point)) {
        label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(QStringLiteral("点击填写报销人、部门、日期和事由"));
    } else if (sheet >= 0 && sheet == plan.sheetCount() - 1
               && isEmptyPlace(layoutOf(sheet), plan.countOn(sheet), onLayout(label, point))) {
        // What a click there does, before it is made.
        label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(QStringLiteral("+ 添加发票：点击选择要添加到这里的发票文件"));
    } else {
        label->unsetCursor();
        label->setToolTip({});
    }
    if (hoveredLabel && hoveredLabel != label)
        hoveredLabel->setHoverMark({});
    hoveredLabel = label;
    const qsizetype cell = cellAt(label, point);
    if (cell < 0) {
        label->setHoverMark({});
        return;
    }
    const int slot = int(cell - plan.firstOn(sheet));
    label->setHoverMark(onPicture(layoutOf(sheet).placement(shown.at(cell).size(), slot)));
}

void SheetPreview::focusInEvent(QFocusEvent *event)
{
    QScrollArea::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason)
        return;
    // The press that gave the focus is delivered right after this, before the next turn.
    focusTakenByClick = true;
    QTimer::singleShot(0, this, [this] { focusTakenByClick = false; });
}

void SheetPreview::pressOnSheet(SheetLabel *label, QMouseEvent *press)
{
    const QPoint point = press->position().toPoint();
    const qsizetype cell = cellAt(label, point);
    pasteHeadPressed = false;
    emptyPlacePressed = false;
    if (cell >= 0) {
        emit invoiceClicked(shownRows.at(cell), press->modifiers());
        if (press->modifiers() == Qt::NoModifier) {
            drag.emplace();
            drag->cell = cell;
            drag->pressedAt = press->globalPosition().toPoint();
        }
        return;
    }
    pasteHeadPressed = isOnPasteHead(label, point);
    const int sheet = sheetOf(label);
    // A click that only brings the focus to the preview opens no dialog.
    emptyPlacePressed = !std::exchange(focusTakenByClick, false) && sheet >= 0 && sheet == plan.sheetCount() - 1
                        && isEmptyPlace(layoutOf(sheet), plan.countOn(sheet), onLayout(label, point));
}

// Where the dragged invoice would go is shown on the sheet under the pointer; a place
// among the other kind is refused, and the reason told beside the pointer.
void SheetPreview::dragOver(const QPoint &globalPos)
{
    lastDragPos = globalPos;
    SheetLabel *label = labelAt(globalPos);
    const int sheet = label ? sheetOf(label) : -1;
    SheetDrop drop;
    if (sheet >= 0) {
        drop = dropOnSheet(layoutOf(sheet), plan.firstOn(sheet), plan.countOn(sheet),
                           onLayout(label, label->mapFromGlobal(globalPos)));
    }
    const bool refused = drop.kind != SheetDrop::Nowhere && !sameRun(drag->cell, drop.cell);
    if (refused) {
        const bool ticket = isTicket(invoices.at(shownRows.at(drag->cell)));
        QToolTip::showText(globalPos, ticket ? QStringLiteral("按票种分页：票据只能排在票据之间")
                                             : QStringLiteral("按票种分页：发票只能排在发票之间"),
                           this);
        drop = {};
    } else {
        QToolTip::hideText();
    }
    if (drag->over && drag->over != label)
        drag->over->setDropMark({});
    drag->over = label;
    drag->drop = drop;
    if (label)
        label->setDropMark(sheet >= 0 ? onPicture(dropMark(layoutOf(sheet), plan.firstOn(sheet), drop)) : QRect());
    viewport()->setCursor(refused ? Qt::ForbiddenCursor : Qt::ClosedHandCursor);
    // Near the view's top or bottom edge the sheets scroll on while the pointer stays.
    const int y = viewport()->mapFromGlobal(globalPos).y();
    const bool nearEdge = y < dragScrollMargin || y > viewport()->height() - dragScrollMargin;
    if (nearEdge && !dragScrollTimer.isActive())
        dragScrollTimer.start();
    else if (!nearEdge)
        dragScrollTimer.stop();
}

void SheetPreview::scrollWhileDragging()
{
    if (!drag || !drag->moving) {
        dragScrollTimer.stop();
        return;
    }
    const int y = viewport()->mapFromGlobal(lastDragPos).y();
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + (y < dragScrollMargin ? -dragScrollStep : dragScrollStep));
    dragOver(lastDragPos);
}

void SheetPreview::endDrag(bool dropped)
{
    dragScrollTimer.stop();
    viewport()->unsetCursor();
    QToolTip::hideText();
    if (!drag)
        return;
    const CellDrag ended = *drag;
    drag.reset();
    if (ended.over)
        ended.over->setDropMark({});
    if (!dropped || !ended.moving)
        return;
    if (const auto order = droppedOrder(invoices.count(), shownRows, ended.cell, ended.drop)) {
        const QString text = ended.drop.kind == SheetDrop::Swap ? QStringLiteral("交换两张发票的位置")
                                                                : QStringLiteral("移动发票");
        emit orderRequested(*order, shownRows.at(ended.cell), text);
    }
}

// One place on or back across the sheets, within the selected invoice's kind; up or down
// in a grid of four, a row of two.
void SheetPreview::moveSelected(int direction, bool upOrDown)
{
    if (!selection)
        return;
    const QModelIndexList selected = selection->selectedRows();
    if (selected.size() != 1)
        return;
    const qsizetype row = selected.first().row();
    const qsizetype cell = direction < 0 ? shownRows.indexOf(row) : shownRows.lastIndexOf(row);
    if (cell < 0)
        return;
    const int places = direction * (upOrDown && plan.perSheet(plan.sheetOf(cell)) == 4 ? 2 : 1);
    const qsizetype target = cell + places;
    if (target < 0 || target >= shownRows.size() || !sameRun(cell, target))
        return;
    const SheetDrop drop{places < 0 ? SheetDrop::Before : SheetDrop::After, target};
    if (const auto order = droppedOrder(invoices.count(), shownRows, cell, drop))
        emit orderRequested(*order, row, QStringLiteral("移动发票"));
}

bool SheetPreview::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<SheetLabel *>(watched);
    if (!label)
        return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton)
            pressOnSheet(label, press);
        break;
    }
    case QEvent::MouseMove: {
        auto *move = static_cast<QMouseEvent *>(event);
        if (!drag) {
            if (move->buttons() == Qt::NoButton)
                hover(label, move->position().toPoint());
            break;
        }
        const QPoint at = move->globalPosition().toPoint();
        if (!drag->moving && (at - drag->pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
            drag->moving = true;
            label->setHoverMark({});
        }
        if (drag->moving)
            dragOver(at);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *release = static_cast<QMouseEvent *>(event);
        if (release->button() != Qt::LeftButton)
            break;
        if (drag) {
            endDrag(true);
        } else if (pasteHeadPressed) {
            pasteHeadPressed = false;
            if (isOnPasteHead(label, release->position().toPoint()))
                emit pasteHeadClicked();
        } else if (emptyPlacePressed) {
            emptyPlacePressed = false;
            const int sheet = sheetOf(label);
            const QPoint point = onLayout(label, release->position().toPoint());
            if (sheet >= 0 && sheet == plan.sheetCount() - 1 && isEmptyPlace(layoutOf(sheet), plan.countOn(sheet), point))
                emit emptyPlaceClicked();
        }
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto *click = static_cast<QMouseEvent *>(event);
        const qsizetype row = rowAt(label, click->position().toPoint());
        if (row >= 0 && click->button() == Qt::LeftButton) {
            // After the window the double-click opens, as the list was then.
            QMetaObject::invokeMethod(this, [this, row] { emit invoiceDoubleClicked(row); }, Qt::QueuedConnection);
            return true;
        }
        break;
    }
    case QEvent::Leave:
        label->setHoverMark({});
        break;
    case QEvent::ContextMenu: {
        auto *menu = static_cast<QContextMenuEvent *>(event);
        const qsizetype row = rowAt(label, menu->pos());
        if (row >= 0) {
            // The menu runs an event loop of its own, in which the sheets may be laid out
            // anew and this label go: it is shown once the event is over.
            QMetaObject::invokeMethod(
                    this, [this, row, at = menu->globalPos()] { emit invoiceMenuRequested(row, at); },
                    Qt::QueuedConnection);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void SheetPreview::showEmptyState()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("emptyPreview"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 60, 0, 0);
    panelLayout->setSpacing(24);

    auto *picture = new QLabel;
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QPixmap(QStringLiteral(":/img/images/1.png"))
                               .scaled(320, 220, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *hint = new QLabel(QStringLiteral("您还没有添加发票哦"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: #888; font-size: 22px; margin-top: 12px;"));
    hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    panelLayout->addWidget(picture);
    panelLayout->addWidget(hint);
    panelLayout->addStretch(0);
    panel->setFixedSize(width() - 40, height() - 40);

    sheetsLayout->addWidget(panel);
    sheetsLayout->setAlignment(panel, Qt::AlignCenter);
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    container->update();
    container->repaint();
}
