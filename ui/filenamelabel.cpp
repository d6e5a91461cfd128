/*
 * Keeps the full name apart from the text shown, and cuts it afresh from the full name, so a
 * widened label regains its letters.
 */
#include "ui/filenamelabel.h"

#include <QEvent>

FileNameLabel::FileNameLabel(const QString &name)
    : fullName(name)
{
    elide();
}

FileNameLabel::~FileNameLabel() = default;

void FileNameLabel::resizeEvent(QResizeEvent *event)
{
    ClickableLabel::resizeEvent(event);
    elide();
}

void FileNameLabel::changeEvent(QEvent *event)
{
    ClickableLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void FileNameLabel::elide()
{
    const QString shown = fontMetrics().elidedText(fullName, Qt::ElideRight, contentsRect().width());
    // Text that has not changed is not set again, which spares a needless layout.
    if (shown != text())
        setText(shown);
}
