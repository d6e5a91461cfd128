#pragma once

#include <QList>
#include <QStringList>

#include "invoices/invoiceimage.h"

class ClickableLabel;
class MainWindow;
class QImage;
class QLabel;
class QWidget;

// What a user sees of the window, read from its widgets.
namespace WindowInspection {

// The name labels of the file rows still in the file list, top to bottom.
QList<ClickableLabel *> fileRowLabels(const MainWindow &window);
// Their full file names.
QStringList fileRowNames(const MainWindow &window);
QString countText(const MainWindow &window);
// The widgets of the preview column, top to bottom.
QList<QWidget *> previewWidgets(const MainWindow &window);
// The preview's sheet labels (empty while the empty-state panel shows).
QList<QLabel *> sheetLabels(const MainWindow &window);
// The colour in the middle of each image: the colour fixtures tell images apart by.
QStringList centreColours(const QList<QImage> &images);
QStringList centreColours(const QList<InvoiceImage> &invoices);

} // namespace WindowInspection
