#pragma once

#include <QMessageBox>

// A message box whose text is shown as plain text: it names files and what invoices say,
// and a name that looks like HTML stays a name. Returns the button pressed, once the box
// is closed: its event loop runs inside the caller, who must be a handler of a widget
// that lives on (a button, a view, a window), never of a socket, a process or a timer that
// could go in it. What comes at any moment is told with QMessageBox::open() instead.
QMessageBox::StandardButton showPlainMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                             const QString &text,
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
