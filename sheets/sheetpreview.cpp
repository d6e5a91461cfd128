#include "sheets/sheetpreview.h"

#include "invoicelist/invoicelist.h"
#include "sheets/sheetlabel.h"
#include "sheets/sheetpainter.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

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

// Sheets painted beyond each edge of the visible part, so that scrolling finds them ready.
constexpr int sheetsPaintedAhead = 2;

// An invoice's image as the preview draws it: its preview copy, made for the largest
// cell, is drawn as it is where that is its place (two to a sheet) and is otherwise
// scaled down to its place, turned where the layout turns it.
QImage previewImage(const InvoiceImage &invoice, const SheetLayout &layout)
{
    const QImage copy = invoice.previewCopy();
    if (copy.isNull())
        return invoice.decoded();
    const QSize upright = layout.uprightSize(invoice.size());
    // Scaled here rather than by the painter: its place is computed from the page's size.
    return copy.size() == upright ? copy : copy.scaled(upright, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// outlined: the slots of the sheet whose invoices are selected.
QPixmap paintPreviewSheet(const QList<InvoiceImage> &invoices, const SheetLayout &layout, const QSize &size,
                          const QList<int> &outlined)
{
    QList<QImage> images;
    for (const InvoiceImage &invoice : invoices)
        images.append(previewImage(invoice, layout));

    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    paintSheet(painter, layout, images);
    painter.setPen(QPen(QColor(QStringLiteral("#1976d2")), 2));
    painter.setBrush(Qt::NoBrush);
    for (const int slot : outlined)
        painter.drawRect(QRectF(layout.placement(invoices.at(slot).size(), slot)).adjusted(-1, -1, 1, 1));
    painter.end();
    return QPixmap::fromImage(canvas);
}


} // namespace

SheetPreview::SheetPreview(const InvoiceList &invoices, int invoicesPerSheet)
    : invoices(invoices)
    , invoicesPerSheet(invoicesPerSheet)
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

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SheetPreview::paintVisibleSheets);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &SheetPreview::paintVisibleSheets);
    connect(&invoices, &InvoiceList::changed, this, &SheetPreview::rebuild);
}

void SheetPreview::setInvoicesPerSheet(int perSheet)
{
    if (perSheet == invoicesPerSheet)
        return;
    invoicesPerSheet = perSheet;
    rebuild();
}

QSize SheetPreview::sheetSize() const
{
    const int sheetWidth = width() - 40;
    return {sheetWidth, int(sheetWidth * 1.414)};
}

QSize SheetPreview::previewCopyBox() const
{
    QSize box(0, 0);
    for (const int perSheet : SheetLayout::choices()) {
        const SheetLayout layout(perSheet, sheetSize());
        box = box.expandedTo(layout.cellSize());
        if (layout.turnsInvoices())
            box = box.expandedTo(layout.cellSize().transposed());
    }
    return box;
}

SheetLayout SheetPreview::layout() const
{
    return SheetLayout(invoicesPerSheet, sheetSize());
}

void SheetPreview::rebuild()
{
    shown = invoices.images();
    shownRows = invoices.rowsOfImages();
    outlinedSheets = sheetsWithSelection();
    const int sheetCount = invoices.isEmpty() ? 0 : int(layout().sheetCount(shown.size()));
    if (sheetCount == 0 || !showsSheets())
        discardLayoutItems(sheetsLayout);
    emit sheetCountChanged(sheetCount);
    if (sheetCount == 0) {
        showEmptyState();
        return;
    }
    // The sheets there are stay and are painted anew: a move, a sort or another number
    // per sheet adds or drops only the difference.
    clearSheets({});
    discardLayoutItems(sheetsLayout, sheetCount);
    while (sheetsLayout->count() < sheetCount) {
        auto *label = new SheetLabel;
        label->installEventFilter(this);
        sheetsLayout->addWidget(label);
    }
    const QSize sheet = sheetSize();
    for (int index = 0; index < sheetCount; ++index) {
        auto *label = static_cast<SheetLabel *>(sheetsLayout->itemAt(index)->widget());
        label->setMinimumSize(sheet + QSize(0, SheetLabel::captionHeight));
        label->setPlace(index + 1, sheetCount);
    }
    paintVisibleSheets();
}

void SheetPreview::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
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
    if (invoices.isEmpty())
        return;
    // Sheets follow each other at a fixed pitch, whether or not the layout has placed
    // them yet (it has not before the window is first shown).
    const QSize sheet = sheetSize();
    const SheetLayout sheetLayout = layout();
    const int pitch = sheetPitch();
    const int top = verticalScrollBar()->value() - sheetsLayout->contentsMargins().top();
    const int bottom = top + viewport()->height();
    const int first = qMax(0, top / pitch - sheetsPaintedAhead);
    const int last = bottom / pitch + sheetsPaintedAhead;

    for (int index = 0; index < sheetsLayout->count(); ++index) {
        auto *label = qobject_cast<QLabel *>(sheetsLayout->itemAt(index)->widget());
        if (!label)
            continue;
        const bool near = index >= first && index <= last;
        if (near && label->pixmap().isNull()) {
            const int perSheet = sheetLayout.invoicesPerSheet();
            QList<int> outlined;
            for (int slot = 0; selection && slot < perSheet && index * perSheet + slot < shown.size(); ++slot) {
                if (selection->isRowSelected(int(shownRows.at(index * perSheet + slot))))
                    outlined.append(slot);
            }
            label->setPixmap(paintPreviewSheet(sheetImages(shown, index, perSheet), sheetLayout, sheet, outlined));
        }
        else if (!near && !label->pixmap().isNull())
            label->clear();
    }
}

void SheetPreview::setSelectionModel(QItemSelectionModel *selectionModel)
{
    selection = selectionModel;
    connect(selection, &QItemSelectionModel::selectionChanged, this, &SheetPreview::showSelection);
}

QSet<int> SheetPreview::sheetsWithSelection() const
{
    QSet<int> sheets;
    const int perSheet = layout().invoicesPerSheet();
    for (qsizetype cell = 0; selection && selection->hasSelection() && cell < shownRows.size(); ++cell) {
        if (selection->isRowSelected(int(shownRows.at(cell))))
            sheets.insert(int(cell / perSheet));
    }
    return sheets;
}

// Drops the pixels of the given sheets, or of all where none are given, to be painted anew.
void SheetPreview::clearSheets(const QSet<int> &sheets)
{
    for (int index = 0; index < sheetsLayout->count(); ++index) {
        auto *label = qobject_cast<QLabel *>(sheetsLayout->itemAt(index)->widget());
        if (label && (sheets.isEmpty() || sheets.contains(index)))
            label->clear();
    }
}

void SheetPreview::showSelection()
{
    // Only the sheets whose outlines change are painted again.
    const QSet<int> outlined = sheetsWithSelection();
    const QSet<int> changed = outlined + outlinedSheets;
    outlinedSheets = outlined;
    if (!changed.isEmpty())
        clearSheets(changed);
    const QModelIndexList selected = selection->selectedRows();
    const auto first = std::min_element(selected.cbegin(), selected.cend(),
                                        [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    const qsizetype cell = first == selected.cend() ? -1 : shownRows.indexOf(first->row());
    if (cell >= 0)
        scrollToSheet(int(cell / layout().invoicesPerSheet()));
    paintVisibleSheets();
}

// By the sheets' fixed pitch, as they are painted: the layout may not have placed them yet.
void SheetPreview::scrollToSheet(int sheet)
{
    const int top = sheetsLayout->contentsMargins().top() + sheet * sheetPitch();
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value() || top + sheetSize().height() > bar->value() + viewport()->height())
        bar->setValue(top);
}

qsizetype SheetPreview::rowAt(const SheetLabel *label, const QPoint &point) const
{
    const int sheet = sheetsLayout->indexOf(label);
    if (sheet < 0 || label->pixmap().isNull())
        return -1;
    const QPoint onSheet = point - label->sheetRect().topLeft();
    const SheetLayout sheetLayout = layout();
    for (int slot = 0; slot < sheetLayout.invoicesPerSheet(); ++slot) {
        const qsizetype cell = qsizetype(sheet) * sheetLayout.invoicesPerSheet() + slot;
        if (cell < shown.size() && sheetLayout.cell(slot).contains(onSheet))
            return shownRows.at(cell);
    }
    return -1;
}

bool SheetPreview::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<SheetLabel *>(watched);
    if (label && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        const qsizetype row = rowAt(label, press->position().toPoint());
        if (row >= 0 && press->button() == Qt::LeftButton)
            emit invoiceClicked(row, press->modifiers());
    } else if (label && event->type() == QEvent::ContextMenu) {
        auto *menu = static_cast<QContextMenuEvent *>(event);
        const qsizetype row = rowAt(label, menu->pos());
        if (row >= 0) {
            emit invoiceMenuRequested(row, menu->globalPos());
            return true;
        }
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
