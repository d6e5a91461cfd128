/*
 * Announces a double-click first, then hands the event to QLabel's own handling.
 */
#include "ui/clickablelabel.h"

ClickableLabel::ClickableLabel() = default;

ClickableLabel::~ClickableLabel() = default;

void ClickableLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}
