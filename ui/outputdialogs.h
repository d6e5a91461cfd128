#pragma once

#include <QString>

class HandIn;
class InvoiceList;
class QWidget;

// The ways the sheets and the list leave the window, each through its dialog, with
// progress and a way to cancel where it takes a while, and a box for what went wrong.
// Each returns where the sheets or the list went (the file written, the printer the job
// was handed to), for the window to say; empty where nothing went.

// Asks where to save the sheets and writes them there off the window's thread; the
// originals, the files the invoices came from, are never written over.
QString savePdfWithDialog(QWidget *window, const HandIn &handIn);

// Shows the print dialog for the sheets and prints them off the window's thread.
QString printWithDialog(QWidget *window, const HandIn &handIn);

// Asks where to save the list of invoices and writes it there, never over one of them.
QString saveListWithDialog(QWidget *window, const InvoiceList &invoices);
