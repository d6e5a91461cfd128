#pragma once

#include <QLabel>

// A label of one link, opened in the system's browser, that is one stop of the Tab key:
// the link itself takes the focus as Tab reaches the label, and shows it.
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(const QString &html);

protected:
    void focusInEvent(QFocusEvent *event) override;
};
