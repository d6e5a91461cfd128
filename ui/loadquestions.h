#pragma once

#include "loading/invoiceloader.h"

class InvoiceList;
class LoadReport;
class QWidget;

// The window's part in loading: what a batch could not add, told in one box over window
// once the list shows the batch, and then, where the batch held invoices back, one
// question whether to skip them all (the default) or add them.
void showLoadReport(QWidget *window, const LoadReport &report);
bool askToAddHeldBack(QWidget *window, const LoadOutcome &outcome, const InvoiceList &invoices);
InvoiceLoader::HeldBackDecision windowDecision(QWidget *window, const InvoiceList &invoices);
