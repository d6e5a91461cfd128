#include "ui/invoicepagepane.h"

#include <QLabel>
#include <QScrollBar>

#include <algorithm>

InvoicePagePane::InvoicePagePane()
    : label(new QLabel)
{
    setObjectName(QStringLiteral("invoicePagePane"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setStyleSheet(QStringLiteral("color: #757575; background: white;"));
    setWidget(label);
    setWidgetResizable(true);
    setMinimumWidth(280);
    showPage({});
}

void InvoicePagePane::showPage(const QImage &shown)
{
    page = shown;
    scalePage();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void InvoicePagePane::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    scalePage();
}

void InvoicePagePane::scalePage()
{
    if (page.isNull()) {
        label->setPixmap({});
        label->setText(QStringLiteral("选中一行，在此核对发票原件"));
        return;
    }
    // At the pane's width, but never below 80 dpi, at which printed figures still read: a
    // narrower pane scrolls across the page.
    const qreal ratio = devicePixelRatioF();
    const int width = std::clamp(qRound(viewport()->width() * ratio), page.width() * 2 / 5, page.width());
    QPixmap scaled = QPixmap::fromImage(page.scaledToWidth(width, Qt::SmoothTransformation));
    scaled.setDevicePixelRatio(ratio);
    label->setPixmap(scaled);
}
