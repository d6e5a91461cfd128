/*
 * Reads the state of a MainWindow through its child widgets, found by object name, so tests
 * compare what is displayed and not internal data. File rows come from the list view's model and
 * delegate, and sheets from the layout of the preview column. Renaming fileList, countLabel or
 * centerFrame in the window breaks these lookups.
 */
#include "tests/support/windowinspection.h"

#include "invoicefacts/invoicefacts.h"
#include "invoicelist/invoicelist.h"
#include "ui/filelistview.h"
#include "ui/invoicerowdelegate.h"
#include "ui/mainwindow.h"

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>

namespace {

// Spacers and nested layouts have no widget of their own and are skipped; the order of the layout
// is kept.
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

FileListView *fileList(const MainWindow &window)
{
    return window.findChild<FileListView *>(QStringLiteral("fileList"));
}

// Asks the delegate for the name at the view's current font and viewport width, so the elision
// depends on how wide the window is at the time. An invalid total becomes an empty string, which
// keeps "no total" apart from a total of zero.
FileRow fileRow(const MainWindow &window, int row)
{
    const FileListView *view = fileList(window);
    const QModelIndex index = view->model()->index(row, 0);
    // The model's tool tip is HTML; a text document turns it into the characters a user would
    // read.
    QTextDocument toolTip;
    toolTip.setHtml(index.data(Qt::ToolTipRole).toString());
    const QVariant total = index.data(InvoiceList::TotalRole);
    return {InvoiceRowDelegate::shownName(view->font(), index, view->viewport()->width()),
            index.data(InvoiceList::RepeatRole).toBool(), total.isValid() ? formatAmount(total.toLongLong()) : QString(),
            toolTip.toPlainText()};
}

QStringList fileRowNames(const MainWindow &window)
{
    const QAbstractItemModel *model = fileList(window)->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    return names;
}

void doubleClickRow(MainWindow &window, int row)
{
    // Rows have places to click only in a window that is laid out.
    if (!window.isVisible()) {
        window.show();
        // QVERIFY returns from this helper only, so the calling test carries on after a failure
        // here.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    FileListView *view = fileList(window);
    const QModelIndex index = view->model()->index(row, 0);
    // Scrolling comes first because visualRect() gives viewport coordinates, which change with the
    // scroll position.
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    // A double-click is a click, then a second press that the system reports as one:
    // QTest sends only the latter.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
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

// Samples the pixel at half the width and height, (100, 50) in a 200 x 100 image, and names it
// like "#ff0000".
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
