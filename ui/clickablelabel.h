#pragma once

#include <QLabel>

// A label that reports every mouse double-click, whatever the button, and otherwise
// behaves as a plain QLabel. Receivers that remove the label must use deleteLater():
// the inherited handling still runs on it after they return.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    ClickableLabel();
    ~ClickableLabel() override;

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
