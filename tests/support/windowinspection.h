#pragma once

#include <QList>
#include <QStringList>

#include "keptpage/invoiceimage.h"

class FileListView;
class MainWindow;
class QImage;
class QLabel;
class QWidget;

// What a user sees of the window, read from its widgets.
namespace WindowInspection {

// The file list.
FileListView *fileList(const MainWindow &window);
// What a row of the file list shows.
struct FileRow
{
    QString shownName; // elided as drawn
    bool repeatMark = false;
    QString total;
    QString toolTip; // as text
};
FileRow fileRow(const MainWindow &window, int row);
// The full file names of the rows, top to bottom.
QStringList fileRowNames(const MainWindow &window);
// Double-clicks a row as the user does; the row is scrolled into view first.
void doubleClickRow(MainWindow &window, int row);
QString countText(const MainWindow &window);
// The widgets of the preview column, top to bottom.
QList<QWidget *> previewWidgets(const MainWindow &window);
// The preview's sheet labels (empty while the empty-state panel shows).
QList<QLabel *> sheetLabels(const MainWindow &window);
// The colour in the middle of each image: the colour fixtures tell images apart by.
QStringList centreColours(const QList<QImage> &images);
QStringList centreColours(const QList<InvoiceImage> &invoices);

} // namespace WindowInspection
