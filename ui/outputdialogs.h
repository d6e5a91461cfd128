#pragma once

#include "keptpage/invoiceimage.h"

#include <QList>

class InvoiceList;
class QWidget;

// The ways the sheets and the list leave the program, each through its dialog, with
// progress and a way to cancel where it takes a while, and a box for what went wrong.

// Asks where to save the sheets of invoices and writes them there off the window's thread.
void savePdfWithDialog(QWidget *window, const QList<InvoiceImage> &invoices, int invoicesPerSheet);

// Shows the print dialog for the sheets of invoices and prints them off the window's thread.
void printWithDialog(QWidget *window, const QList<InvoiceImage> &invoices, int invoicesPerSheet);

// Asks where to save the list of invoices and writes it there.
void saveListWithDialog(QWidget *window, const InvoiceList &invoices);
