#include "tests/support/windowinspection.h"

#include "ui/clickablelabel.h"
#include "ui/filenamelabel.h"
#include "ui/mainwindow.h"

#include <QLabel>
#include <QLayout>
#include <QScrollArea>

namespace {

QList<QWidget *> layoutWidgets(const QLayout *layout)
{
    QList<QWidget *> widgets;
    for (int index = 0; index < layout->count(); ++index) {
        if (QWidget *widget = layout->itemAt(index)->widget())
            widgets.append(widget);
    }
    return widgets;
}

} // namespace

namespace WindowInspection {

QList<ClickableLabel *> fileRowLabels(const MainWindow &window)
{
    QList<ClickableLabel *> labels;
    const QWidget *fileList = window.findChild<QWidget *>(QStringLiteral("fileList"));
    for (QWidget *row : layoutWidgets(fileList->layout()))
        labels.append(row->findChild<ClickableLabel *>());
    return labels;
}

QStringList fileRowNames(const MainWindow &window)
{
    QStringList names;
    for (const ClickableLabel *label : fileRowLabels(window))
        names.append(static_cast<const FileNameLabel *>(label)->name());
    return names;
}

QString countText(const MainWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("countLabel"))->text();
}

QList<QWidget *> previewWidgets(const MainWindow &window)
{
    return layoutWidgets(window.findChild<QWidget *>(QStringLiteral("centerFrame"))->layout());
}

QList<QLabel *> sheetLabels(const MainWindow &window)
{
    QList<QLabel *> labels;
    for (QWidget *widget : previewWidgets(window)) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            labels.append(label);
    }
    return labels;
}

QStringList centreColours(const QList<QImage> &images)
{
    QStringList colours;
    for (const QImage &image : images)
        colours.append(QColor(image.pixel(image.width() / 2, image.height() / 2)).name());
    return colours;
}

QStringList centreColours(const QList<InvoiceImage> &invoices)
{
    QList<QImage> images;
    for (const InvoiceImage &invoice : invoices)
        images.append(invoice.decoded());
    return centreColours(images);
}

} // namespace WindowInspection
