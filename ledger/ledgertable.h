#pragma once

#include "ledger/ledgerrecord.h"

#include <QByteArray>
#include <QList>

struct WorkbookTable;

// The ledger's records as they are saved: a CSV file (UTF-8 with a byte-order mark) and
// a workbook's table "台账", with the columns the window shows.
QByteArray ledgerCsv(const QList<LedgerRecord> &records);
WorkbookTable ledgerWorkbookTable(const QList<LedgerRecord> &records);
