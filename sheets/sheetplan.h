#pragma once

#include <QList>

// Which invoices go on which sheet, and how many a sheet holds: runs of sheets, each of
// one number per sheet, one run after another, each starting a sheet of its own. All of
// a list at one number, or, laid out by kind, its invoices at theirs and then its
// tickets at theirs.
class SheetPlan
{
public:
    SheetPlan() = default;
    // count invoices on sheets of perSheet.
    SheetPlan(qsizetype count, int perSheet) { add(count, perSheet); }

    // The next count invoices, on sheets of perSheet of their own.
    void add(qsizetype count, int perSheet);

    qsizetype sheetCount() const;
    qsizetype invoiceCount() const;
    // How many the sheet holds at the most, which of the invoices is its first, and how
    // many it holds.
    int perSheet(qsizetype sheet) const;
    qsizetype firstOn(qsizetype sheet) const;
    qsizetype countOn(qsizetype sheet) const;
    // The sheet an invoice is on; -1 for one beyond the plan.
    qsizetype sheetOf(qsizetype invoice) const;

private:
    struct Run
    {
        qsizetype count;
        int perSheet;
        qsizetype sheets;
    };
    // The run the sheet is in, and the sheets and invoices before that run.
    const Run *runOf(qsizetype sheet, qsizetype *sheetsBefore, qsizetype *invoicesBefore) const;

    QList<Run> runs;
};

// The images of a sheet of the plan.
template<typename Image>
QList<Image> sheetImages(const QList<Image> &images, const SheetPlan &plan, qsizetype sheet)
{
    return images.mid(plan.firstOn(sheet), plan.countOn(sheet));
}
