#pragma once

#include <QMessageBox>

// A message box whose text is shown as plain text: it names files and what invoices say,
// and a name that looks like HTML stays a name. Returns the button pressed.
QMessageBox::StandardButton showPlainMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                             const QString &text,
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok);
