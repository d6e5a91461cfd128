#pragma once

#include "invoicelist/invoicelist.h"
#include "invoicelist/undohistory.h"

#include <QCollator>

// The changes a user makes to the invoice list, each one step on the window's undo history.
// A command is made once its change is wanted; pushing it on the history carries it out,
// except for AddInvoices, whose invoices are in the list already.

// A batch of invoices that loading appended, as one step.
class AddInvoices : public ListCommand
{
public:
    // The entries of rows, appended to list meanwhile.
    AddInvoices(InvoiceList &list, const QList<qsizetype> &rows);

    void undo() override;
    void redo() override;
    qint64 keptBytes() const override;

private:
    InvoiceList &list;
    const QList<qsizetype> rows;
    QList<InvoiceEntry> entries;
    bool done = true;
};

// Removes the entries of rows (in ascending order); all of them is clearing the list.
class RemoveInvoices : public ListCommand
{
public:
    RemoveInvoices(InvoiceList &list, const QList<qsizetype> &rows, const QString &text);

    void undo() override;
    void redo() override;
    qint64 keptBytes() const override;

private:
    InvoiceList &list;
    const QList<qsizetype> rows;
    QList<InvoiceEntry> entries;
};

// Moves the entries of rows (ascending) to stand before the entry at destination.
class MoveInvoices : public ListCommand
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
class TurnInvoices : public ListCommand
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

// Gives the entries of rows (ascending) one value of a kind, each getting back the one
// it had on undo.
template<typename Value>
class SetEntryValue : public ListCommand
{
public:
    using Getter = Value (*)(const InvoiceEntry &);
    using Setter = void (InvoiceList::*)(const QList<qsizetype> &, const QList<Value> &);

    SetEntryValue(InvoiceList &list, const QList<qsizetype> &rows, const Value &value, Getter get, Setter set,
                  const QString &text)
        : ListCommand(text)
        , list(list)
        , rows(rows)
        , value(value)
        , set(set)
    {
        for (const qsizetype row : rows)
            before.append(get(list.at(row)));
    }

    void undo() override { (list.*set)(rows, before); }
    void redo() override { (list.*set)(rows, QList<Value>(rows.size(), value)); }

private:
    InvoiceList &list;
    const QList<qsizetype> rows;
    const Value value;
    const Setter set;
    QList<Value> before;
};

// How often the entries are printed.
class SetCopies : public SetEntryValue<int>
{
public:
    SetCopies(InvoiceList &list, const QList<qsizetype> &rows, int copies);
};

// Cuts the entries to their ink, or shows them whole.
class SetTrim : public SetEntryValue<std::optional<bool>>
{
public:
    SetTrim(InvoiceList &list, const QList<qsizetype> &rows, bool trim);
};

// 票种 as the user corrected it; nothing sets it back to what the entry's facts and size say.
class SetTicket : public SetEntryValue<std::optional<bool>>
{
public:
    SetTicket(InvoiceList &list, const QList<qsizetype> &rows, std::optional<bool> ticket, const QString &text);
};

// What the user typed over the facts read from an entry's file.
class TypeFacts : public SetEntryValue<TypedFacts>
{
public:
    TypeFacts(InvoiceList &list, qsizetype row, const TypedFacts &typed, const QString &text);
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
class SortInvoices : public ListCommand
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
