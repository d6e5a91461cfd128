/*
 * Finds sheets and invoices by walking the runs in the order they were added, summing what each
 * one passed holds. Lookups by sheet share runOf(), while sheetOf() makes its own walk from the
 * invoice's side. Only the runs are stored, so add() leaves no totals to update.
 */
#include "sheets/sheetplan.h"

#include <algorithm>

void SheetPlan::add(qsizetype count, int perSheet)
{
    // Keeps empty runs out, and a zero divisor from the rounding below and from sheetOf().
    if (count <= 0 || perSheet <= 0)
        return;
    // Rounded up: 5 invoices at 2 take (5 + 1) / 2 = 3 sheets.
    runs.append({count, perSheet, (count + perSheet - 1) / perSheet});
}

qsizetype SheetPlan::sheetCount() const
{
    qsizetype sheets = 0;
    for (const Run &run : runs)
        sheets += run.sheets;
    return sheets;
}

qsizetype SheetPlan::invoiceCount() const
{
    qsizetype invoices = 0;
    for (const Run &run : runs)
        invoices += run.count;
    return invoices;
}

const SheetPlan::Run *SheetPlan::runOf(qsizetype sheet, qsizetype *sheetsBefore, qsizetype *invoicesBefore) const
{
    *sheetsBefore = 0;
    *invoicesBefore = 0;
    for (const Run &run : runs) {
        // A negative sheet passes this test at the first run and gets null there.
        if (sheet < *sheetsBefore + run.sheets)
            return sheet >= *sheetsBefore ? &run : nullptr;
        *sheetsBefore += run.sheets;
        *invoicesBefore += run.count;
    }
    return nullptr;
}

int SheetPlan::perSheet(qsizetype sheet) const
{
    qsizetype sheets = 0, invoices = 0;
    const Run *run = runOf(sheet, &sheets, &invoices);
    return run ? run->perSheet : (runs.isEmpty() ? 2 : runs.constLast().perSheet);
}

qsizetype SheetPlan::firstOn(qsizetype sheet) const
{
    qsizetype sheets = 0, invoices = 0;
    const Run *run = runOf(sheet, &sheets, &invoices);
    return run ? invoices + (sheet - sheets) * run->perSheet : invoiceCount();
}

qsizetype SheetPlan::countOn(qsizetype sheet) const
{
    qsizetype sheets = 0, invoices = 0;
    const Run *run = runOf(sheet, &sheets, &invoices);
    if (!run)
        return 0;
    const qsizetype first = (sheet - sheets) * run->perSheet;
    // A run's last sheet may be part full: of 5 at 2, the third holds min(2, 5 - 4) = 1.
    return std::min<qsizetype>(run->perSheet, run->count - first);
}

qsizetype SheetPlan::sheetOf(qsizetype invoice) const
{
    qsizetype sheets = 0, invoices = 0;
    for (const Run &run : runs) {
        if (invoice >= invoices && invoice < invoices + run.count)
            return sheets + (invoice - invoices) / run.perSheet;
        sheets += run.sheets;
        invoices += run.count;
    }
    return -1;
}
