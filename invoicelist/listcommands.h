#pragma once

#include "invoicelist/invoicelist.h"

#include <QCollator>
#include <QUndoCommand>

// The changes a user makes to the invoice list, each one step on the window's undo stack.
// A command is made once its change is wanted; pushing it on the stack carries it out,
// except for AddInvoices, whose invoices are in the list already.

// A batch of invoices that loading appended, as one step.
class AddInvoices : public QUndoCommand
{
public:
    // The entries of rows, appended to list meanwhile.
    AddInvoices(InvoiceList &list, const QList<qsizetype> &rows);

    void undo() override;
    void redo() override;

private:
    InvoiceList &list;
    const QList<qsizetype> rows;
    QList<InvoiceEntry> entries;
    bool done = true;
};

// Removes the entries of rows (in ascending order); all of them is clearing the list.
class RemoveInvoices : public QUndoCommand
{
public:
    RemoveInvoices(InvoiceList &list, const QList<qsizetype> &rows, const QString &text);

    void undo() override;
    void redo() override;

private:
    InvoiceList &list;
    const QList<qsizetype> rows;
    QList<InvoiceEntry> entries;
};

// Moves the entries of rows (ascending) to stand before the entry at destination.
class MoveInvoices : public QUndoCommand
{
public:
    MoveInvoices(InvoiceList &list, const QList<qsizetype> &rows, qsizetype destination);

    void undo() override;
    void redo() override;
    // Where the moved entries stand once moved.
    QList<qsizetype> movedRows() const;

private:
    InvoiceList &list;
    const QList<qsizetype> rows;
    const qsizetype destination;
    const QList<qsizetype> order;
};

// Turns the entries of rows (ascending) by quarters clockwise; anticlockwise where negative.
class TurnInvoices : public QUndoCommand
{
public:
    TurnInvoices(InvoiceList &list, const QList<qsizetype> &rows, int quarters);

    void undo() override;
    void redo() override;

private:
    void turnBy(int quarters);

    InvoiceList &list;
    const QList<qsizetype> rows;
    const int quarters;
};

// Gives the entries of rows (ascending) a number of copies.
class SetCopies : public QUndoCommand
{
public:
    SetCopies(InvoiceList &list, const QList<qsizetype> &rows, int copies);

    void undo() override;
    void redo() override;

private:
    InvoiceList &list;
    const QList<qsizetype> rows;
    const int copies;
    QList<int> before;
};

// Cuts the entries of rows (ascending) to their ink, or shows them whole.
class SetTrim : public QUndoCommand
{
public:
    SetTrim(InvoiceList &list, const QList<qsizetype> &rows, bool trim);

    void undo() override;
    void redo() override;

private:
    InvoiceList &list;
    const QList<qsizetype> rows;
    const bool trim;
    QList<std::optional<bool>> before;
};

// The orders the list can be sorted in.
enum class SortKey {
    Added,     // the order the invoices were added in
    IssueDate,
    Total,
    Seller,
    Type,
    FileName,
};

// Puts the list in an order; one step, whatever it moved.
class SortInvoices : public QUndoCommand
{
public:
    SortInvoices(InvoiceList &list, const QList<qsizetype> &order, const QString &text);

    void undo() override;
    void redo() override;

private:
    InvoiceList &list;
    const QList<qsizetype> order;
};

// The order that sorts entries by key: invoices without the fact last, in the order they
// were added; names in natural order (2 before 10, Chinese by pinyin).
QList<qsizetype> sortedOrder(const QList<InvoiceEntry> &entries, SortKey key);
