// The centre column: every sheet as it will be printed, or a hint while there is none.
// Each sheet has a label of its full size, so the column scrolls as if all were painted,
// but only the sheets in or near the visible part hold pixels.

#include "sheets/sheetpainter.h"
#include "ui/layouts.h"
#include "ui/mainwindow.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Sheets painted beyond each edge of the visible part, so that scrolling finds them ready.
constexpr int sheetsPaintedAhead = 2;

// An invoice's image as the preview draws it: its preview copy when that was made for
// this sheet size (the painter then draws it as it is), else the full page.
QImage previewImage(const InvoiceImage &invoice, const SheetLayout &layout)
{
    const QImage copy = invoice.previewCopy();
    if (!copy.isNull() && copy.size() == fittedSize(invoice.size(), layout.halfSize()))
        return copy;
    return invoice.decoded();
}

QPixmap paintPreviewSheet(const QList<InvoiceImage> &invoices, const QSize &size)
{
    const SheetLayout layout(size.width(), size.height());
    QList<QImage> images;
    for (const InvoiceImage &invoice : invoices)
        images.append(previewImage(invoice, layout));

    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    paintSheet(painter, size.width(), size.height(), images);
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

QSize MainWindow::previewSheetSize() const
{
    // The sheet keeps the proportions of an A4 page.
    const int width = previewArea->width() - 40;
    return {width, int(width * 1.414)};
}

QSize MainWindow::previewHalfSize() const
{
    const QSize sheet = previewSheetSize();
    return SheetLayout(sheet.width(), sheet.height()).halfSize();
}

void MainWindow::updatePreview()
{
    discardLayoutItems(previewLayout);
    if (invoiceImages.isEmpty()) {
        showEmptyPreview();
        return;
    }
    const QSize sheet = previewSheetSize();
    for (qsizetype first = 0; first < invoiceImages.size(); first += 2)
        previewLayout->addWidget(createSheetLabel(sheet));
    paintVisibleSheets();
}

void MainWindow::paintVisibleSheets()
{
    if (invoiceImages.isEmpty())
        return;
    // Sheets follow each other at a fixed pitch, whether or not the layout has placed
    // them yet (it has not before the window is first shown).
    const QSize sheet = previewSheetSize();
    const int pitch = sheet.height() + previewLayout->spacing();
    const int top = previewArea->verticalScrollBar()->value() - previewLayout->contentsMargins().top();
    const int bottom = top + previewArea->viewport()->height();
    const int first = qMax(0, top / pitch - sheetsPaintedAhead);
    const int last = bottom / pitch + sheetsPaintedAhead;

    for (int index = 0; index < previewLayout->count(); ++index) {
        auto *label = qobject_cast<QLabel *>(previewLayout->itemAt(index)->widget());
        if (!label)
            continue;
        const bool near = index >= first && index <= last;
        if (near && label->pixmap().isNull())
            label->setPixmap(paintPreviewSheet(sheetImages(invoiceImages, 2 * qsizetype(index)), sheet));
        else if (!near && !label->pixmap().isNull())
            label->clear();
    }
}

void MainWindow::showEmptyPreview()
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
    panel->setFixedSize(previewArea->width() - 40, previewArea->height() - 40);

    previewLayout->addWidget(panel);
    previewLayout->setAlignment(panel, Qt::AlignCenter);
    previewContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    previewContainer->update();
    previewContainer->repaint();
}
