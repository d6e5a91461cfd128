/*
 * Carries out the user's changes to the invoice list as steps that can be undone, and works out
 * the orders for sorting. Commands name entries by row number, which fits only the list as it
 * stood when the step was made, so steps must be undone and redone strictly in turn. Entries taken
 * out of the list are held by the command until they are put back, moving and sorting are undone
 * by the inverse order, and the commands built on SetEntryValue remember each entry's old value.
 */
#include "invoicelist/listcommands.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <optional>
#include <variant>

namespace {

// The start value is a qint64 because accumulate adds up in the type of its start value; a plain 0
// would make the sum an int.
qint64 pageBytes(const QList<InvoiceEntry> &entries)
{
    return std::accumulate(entries.begin(), entries.end(), qint64(0),
                           [](qint64 sum, const InvoiceEntry &entry) { return sum + entry.image.keptBytes(); });
}

} // namespace

AddInvoices::AddInvoices(InvoiceList &list, const QList<qsizetype> &rows)
    : ListCommand(QStringLiteral("添加 %1 张发票").arg(rows.size()))
    , list(list)
    , rows(rows)
{
}

void AddInvoices::undo()
{
    entries = list.take(rows);
    done = false;
}

void AddInvoices::redo()
{
    // Pushing the command calls redo, which must not put in a second time what is already there.
    if (done) // pushed after loading appended them
        return;
    list.putBack(rows, entries);
    // The list has the entries again; letting go of these brings keptBytes back to 0.
    entries.clear();
    done = true;
}

qint64 AddInvoices::keptBytes() const
{
    return pageBytes(entries);
}

RemoveInvoices::RemoveInvoices(InvoiceList &list, const QList<qsizetype> &rows, const QString &text)
    : ListCommand(text)
    , list(list)
    , rows(rows)
{
}

void RemoveInvoices::undo()
{
    list.putBack(rows, entries);
    entries.clear();
}

void RemoveInvoices::redo()
{
    // From here until undo the command holds the removed entries, and keptBytes counts their
    // images.
    entries = list.take(rows);
}

qint64 RemoveInvoices::keptBytes() const
{
    return pageBytes(entries);
}

// The order is worked out from the list's size at this moment, so the command must be made when
// the list is as it will be when pushed.
MoveInvoices::MoveInvoices(InvoiceList &list, const QList<qsizetype> &rows, qsizetype destination)
    : ListCommand(QStringLiteral("移动发票"))
    , list(list)
    , rows(rows)
    , destination(destination)
    , order(movedOrder(list.count(), rows, destination))
{
}

void MoveInvoices::undo()
{
    list.reorder(inverseOrder(order));
}

void MoveInvoices::redo()
{
    list.move(rows, destination);
}

QList<qsizetype> MoveInvoices::movedRows() const
{
    // The order names the old row for each new place, and its inverse the new place for each old
    // row. Moving row 0 of three to the end gives the order {1, 2, 0} and the inverse {2, 0, 1},
    // so the moved entry stands at 2.
    const QList<qsizetype> newRowOf = inverseOrder(order);
    QList<qsizetype> moved;
    for (const qsizetype row : rows)
        moved.append(newRowOf.at(row));
    return moved;
}

TurnInvoices::TurnInvoices(InvoiceList &list, const QList<qsizetype> &rows, int quarters)
    : ListCommand(quarters > 0 ? QStringLiteral("向右旋转") : QStringLiteral("向左旋转"))
    , list(list)
    , rows(rows)
    , quarters(quarters)
{
}

void TurnInvoices::undo()
{
    turnBy(-quarters);
}

void TurnInvoices::redo()
{
    turnBy(quarters);
}

// Each entry turns from its own present position, so a mixed selection keeps its differences:
// turns of 0 and 2 become 1 and 3. Undo turns back by the same amount and needs no stored values.
void TurnInvoices::turnBy(int by)
{
    QList<int> turns;
    for (const qsizetype row : rows)
        turns.append(list.at(row).quarterTurns + by);
    list.setQuarterTurns(rows, turns);
}

SetCopies::SetCopies(InvoiceList &list, const QList<qsizetype> &rows, int copies)
    : SetEntryValue(list, rows, copies, [](const InvoiceEntry &entry) { return entry.copies; }, &InvoiceList::setCopies,
                    QStringLiteral("份数 %1").arg(copies))
{
}

// The value is optional because an entry may have had no choice of its own before; undo gives it
// that back.
SetTrim::SetTrim(InvoiceList &list, const QList<qsizetype> &rows, bool trim)
    : SetEntryValue(list, rows, std::optional<bool>(trim), [](const InvoiceEntry &entry) { return entry.trim; },
                    &InvoiceList::setTrim, trim ? QStringLiteral("裁剪白边") : QStringLiteral("不裁剪白边"))
{
}

SetTicket::SetTicket(InvoiceList &list, const QList<qsizetype> &rows, std::optional<bool> ticket, const QString &text)
    : SetEntryValue(list, rows, ticket, [](const InvoiceEntry &entry) { return entry.ticket; }, &InvoiceList::setTicket, text)
{
}

// Old and new typed facts are kept as whole sets, so undo brings back all of the row's typed
// values at once.
TypeFacts::TypeFacts(InvoiceList &list, qsizetype row, const TypedFacts &typed, const QString &text)
    : SetEntryValue(list, {row}, typed, [](const InvoiceEntry &entry) { return entry.typedFacts; },
                    &InvoiceList::setTypedFacts, text)
{
}

SortInvoices::SortInvoices(InvoiceList &list, const QList<qsizetype> &order, const QString &text)
    : ListCommand(text)
    , list(list)
    , order(order)
{
}

void SortInvoices::undo()
{
    list.reorder(inverseOrder(order));
}

void SortInvoices::redo()
{
    list.reorder(order);
}

namespace {

// What an entry is sorted by; nothing where it lacks the fact.
using SortValue = std::variant<qint64, QString>;

std::optional<SortValue> sortValue(const InvoiceEntry &entry, SortKey key)
{
    // Empty text counts as a missing fact, so such entries go last instead of before all others.
    const auto text = [](const QString &value) { return value.isEmpty() ? std::nullopt : std::optional<SortValue>(value); };
    switch (key) {
    case SortKey::Added:
        return SortValue(qint64(entry.addedSerial));
    case SortKey::IssueDate:
        return text(entry.facts.issueDate);
    case SortKey::Total:
        return entry.facts.total ? std::optional<SortValue>(*entry.facts.total) : std::nullopt;
    case SortKey::Seller:
        return text(entry.facts.seller);
    case SortKey::Type:
        return text(entry.facts.type);
    case SortKey::FileName:
        return text(QFileInfo(entry.path).fileName());
    }
    return std::nullopt;
}

} // namespace

// Gives the old row for each new place, as reorder takes it. Totals of 300, none and 100, added in
// that order, give {2, 0, 1}.
QList<qsizetype> sortedOrder(const QList<InvoiceEntry> &entries, SortKey key)
{
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setNumericMode(true);
    // Worked out once for each entry, since the sort compares the same entry many times.
    QList<std::optional<SortValue>> values;
    for (qsizetype row = 0; row < entries.size(); ++row)
        values.append(sortValue(entries.at(row), key));
    // In the order of adding first, so that equal and unknown facts keep that order.
    QList<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return entries.at(a).addedSerial < entries.at(b).addedSerial; });
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const std::optional<SortValue> &left = values.at(a);
        const std::optional<SortValue> &right = values.at(b);
        // Two unknowns compare as equal, so the stable sort leaves them in the order of adding.
        if (!left || !right)
            return bool(left) && !right; // the known before the unknown
        // One key gives the same kind of value for all entries, so the right side holds text
        // whenever the left does and std::get does not throw.
        if (const auto *leftText = std::get_if<QString>(&*left))
            return collator.compare(*leftText, std::get<QString>(*right)) < 0;
        return std::get<qint64>(*left) < std::get<qint64>(*right);
    });
    return order;
}
