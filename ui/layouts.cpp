#include "ui/layouts.h"

#include <QLayout>
#include <QWidget>

void discardLayoutItems(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Gone from sight at once; deleted once control is back in the event loop.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}
