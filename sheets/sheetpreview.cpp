#include "sheets/sheetpreview.h"

#include "invoicelist/invoicelist.h"
#include "sheets/sheetpainter.h"
#include "ui/layouts.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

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

QPixmap paintPreviewSheet(const QList<InvoiceImage> &invoices, const SheetLayout &layout, const QSize &size)
{
    QList<QImage> images;
    for (const InvoiceImage &invoice : invoices)
        images.append(previewImage(invoice, layout));

    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    paintSheet(painter, layout, images);
    painter.end();
    return QPixmap::fromImage(canvas);
}

QLabel *createSheetLabel(const QSize &size)
{
    auto *label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(size.width());
    label->setMinimumHeight(size.height());
    return label;
}

} // namespace

SheetPreview::SheetPreview(const InvoiceList &invoices, int invoicesPerSheet)
    : invoices(invoices)
    , invoicesPerSheet(invoicesPerSheet)
{
    setObjectName(QStringLiteral("previewArea"));
    setWidgetResizable(true);
    setFixedWidth(600);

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
    discardLayoutItems(sheetsLayout);
    shown = invoices.images();
    if (invoices.isEmpty()) {
        showEmptyState();
        return;
    }
    const QSize sheet = sheetSize();
    const qsizetype sheetCount = layout().sheetCount(shown.size());
    for (qsizetype index = 0; index < sheetCount; ++index)
        sheetsLayout->addWidget(createSheetLabel(sheet));
    paintVisibleSheets();
}

void SheetPreview::paintVisibleSheets()
{
    if (invoices.isEmpty())
        return;
    // Sheets follow each other at a fixed pitch, whether or not the layout has placed
    // them yet (it has not before the window is first shown).
    const QSize sheet = sheetSize();
    const SheetLayout sheetLayout = layout();
    const int pitch = sheet.height() + sheetsLayout->spacing();
    const int top = verticalScrollBar()->value() - sheetsLayout->contentsMargins().top();
    const int bottom = top + viewport()->height();
    const int first = qMax(0, top / pitch - sheetsPaintedAhead);
    const int last = bottom / pitch + sheetsPaintedAhead;

    for (int index = 0; index < sheetsLayout->count(); ++index) {
        auto *label = qobject_cast<QLabel *>(sheetsLayout->itemAt(index)->widget());
        if (!label)
            continue;
        const bool near = index >= first && index <= last;
        if (near && label->pixmap().isNull())
            label->setPixmap(paintPreviewSheet(sheetImages(shown, index, sheetLayout.invoicesPerSheet()),
                                               sheetLayout, sheet));
        else if (!near && !label->pixmap().isNull())
            label->clear();
    }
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
