// The centre column: every sheet as it will be printed, or a hint while there is none.

#include "sheets/sheetpainter.h"
#include "ui/layouts.h"
#include "ui/mainwindow.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel *createSheetLabel(const QList<QImage> &images, int width, int height)
{
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    paintSheet(painter, width, height, images);
    painter.end();

    auto *label = new QLabel;
    label->setPixmap(QPixmap::fromImage(canvas));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(width);
    label->setMinimumHeight(height);
    return label;
}

} // namespace

void MainWindow::updatePreview()
{
    discardLayoutItems(previewLayout);
    if (invoiceImages.isEmpty()) {
        showEmptyPreview();
        return;
    }

    // The sheet keeps the proportions of an A4 page.
    const int width = previewArea->width() - 40;
    const int height = int(width * 1.414);
    for (qsizetype first = 0; first < invoiceImages.size(); first += 2)
        previewLayout->addWidget(createSheetLabel(sheetImages(invoiceImages, first), width, height));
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
