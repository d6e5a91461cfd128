#pragma once

#include "ledger/ledgerrecord.h"

#include <QDateTime>
#include <QList>

class InvoiceList;

// What an output of sheets says of where it went: the PDF's file name, or the printer's
// name after "打印：".
QString savedOutput(const QString &path);
QString printedOutput(const QString &printer);

// The records of every invoice on the list's sheets, each once, handed in at when to output.
QList<LedgerRecord> handedInRecords(const InvoiceList &invoices, const QString &output,
                                    const QDateTime &when = QDateTime::currentDateTimeUtc());
// Marks every entry of invoices that one of records stands for as handed in (已交), as the
// ledger would say once it has them: it writes them on a thread of its own, later.
void markHandedIn(InvoiceList &invoices, const QList<LedgerRecord> &records);
