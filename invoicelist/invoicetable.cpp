/*
 * Presents the invoice list as an editable table that holds no rows of its own: each cell is
 * worked out from the list's entry when a view asks, and only the repeat marks are kept here. The
 * list's row signals are passed on as this table's own, and its changed signal has the repeat
 * marks worked out again. Edits do not write to an entry directly: setData, setKind and
 * restoreRead push a command on the undo history, which carries it out on the list. List and
 * history are held by reference, so both must outlive the use of the table.
 */
#include "invoicelist/invoicetable.h"

#include "invoicefacts/factchecks.h"
#include "invoicelist/invoicecsv.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoicesums.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFileInfo>

namespace {

// Text colour of a fact or 票种 that the user typed or corrected.
const QColor typedColour(0x0d, 0x47, 0xa1);
// Background of a fact that is printed on the invoice but is known neither from the file nor from
// the user.
const QColor unreadBackground(0xff, 0xeb, 0xee);
// A fact that looks wrong: amber, as a spreadsheet marks a cell to look at.
const QColor checkBackground(0xff, 0xf3, 0xe0);
// Text colour, together with italics, of a figure worked out from the other two.
const QColor derivedColour(0x5c, 0x6b, 0xc0);

// Says which two figures gave the derived one. Meant for the three amount fields alone: the
// default branch stands for 价税合计, so another field would get its wording.
QString derivationOf(FactField field)
{
    switch (field) {
    case FactField::Amount:
        return QStringLiteral("由价税合计减去税额得出，请核对；可直接改写");
    case FactField::Tax:
        return QStringLiteral("由价税合计减去金额得出，请核对；可直接改写");
    default:
        return QStringLiteral("由金额加税额得出，请核对；可直接改写");
    }
}

// Whether an invoice prints the fact at all: only the older invoices, numbered with
// eight digits, carry a 发票代码.
bool isPrinted(const InvoiceFacts &facts, FactField field)
{
    // Only the length of the number decides: 20 digits means no 发票代码 to miss. A number that was
    // not read has length 0, so there the code still counts as printed and its empty cell is
    // marked.
    return field != FactField::Code || facts.number.size() != 20;
}

} // namespace

InvoiceTable::InvoiceTable(InvoiceList &invoices, UndoHistory &undoHistory, QObject *parent)
    : QAbstractTableModel(parent)
    , invoices(invoices)
    , undoHistory(undoHistory)
{
    followListRows();
    noteRepeats();
    connect(&invoices, &InvoiceList::changed, this, &InvoiceTable::noteRepeats);
}

// Turns each announcement of the list into the same one from this table. Begin goes with the
// "about to" signal and end with the one after, because rowCount() reads the list itself: its
// answer changes between the two, as a model's must.
void InvoiceTable::followListRows()
{
    // The list's rows are this table's rows, whole.
    const auto wholeRows = [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
        // Widened to all columns, since one change to an entry can alter its other cells too: a
        // typed total can change the derived tax, the tints and the remark.
        emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), ColumnCount - 1));
    };
    connect(&invoices, &QAbstractItemModel::dataChanged, this, wholeRows);
    connect(&invoices, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); });
    connect(&invoices, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(&invoices, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { beginRemoveRows({}, first, last); });
    connect(&invoices, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    // The destination is passed on unchanged, as both models count it in the rows before the move:
    // row 0 moved to stand after row 2 has destination 3.
    connect(&invoices, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                beginMoveRows({}, first, last, {}, destination);
            });
    connect(&invoices, &QAbstractItemModel::rowsMoved, this, [this] { endMoveRows(); });
    connect(&invoices, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&invoices, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    // A new order of every row, as sorting makes it, is told as a new table.
    connect(&invoices, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
    // The reset makes views drop their selection and persistent indexes, so none is left pointing
    // at a row that now holds another invoice.
    connect(&invoices, &QAbstractItemModel::layoutChanged, this, [this] { endResetModel(); });
}

// Works out the marks for the whole list, not just the changed rows: removing the first of two
// equal invoices makes the second the one that counts, though that entry itself did not change.
void InvoiceTable::noteRepeats()
{
    const QList<bool> now = repeatsOfEarlier(invoices.entries());
    // Without this test each change to the list would have the whole remark column drawn again.
    if (now == repeats)
        return;
    // Stored before the signal, because views answer it by calling data(), which reads repeats. An
    // emptied list has no last row to name, so nothing is emitted for it.
    repeats = now;
    if (!repeats.isEmpty())
        emit dataChanged(index(0, RemarkColumn), index(int(repeats.size()) - 1, RemarkColumn));
}

int InvoiceTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(invoices.count());
}

int InvoiceTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Columns 2 to 10 map to places 0 to 8 of allFactFields(), so column 8 gives the field at 6. This
// needs that list to keep the order of invoiceListHeader() and to match the 9 in RemarkColumn. 票种
// lies past 备注 and gives nothing as well.
std::optional<FactField> InvoiceTable::factOf(int column)
{
    if (column < FirstFactColumn || column >= RemarkColumn)
        return std::nullopt;
    return allFactFields().at(column - FirstFactColumn);
}

// The inverse of factOf, for a field that is in allFactFields().
int InvoiceTable::columnOf(FactField field)
{
    return FirstFactColumn + int(allFactFields().indexOf(field));
}

// 票种 is a column of this table only and is missing from the header of the list handed in, so it is
// named here. setData also takes the column's name from here for the undo text.
QVariant InvoiceTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == KindColumn ? QStringLiteral("票种") : invoiceListHeader().value(section);
}

// Answers in three stages: 票种 goes to kindData, columns without a fact are settled next, and the
// switch below can then rely on field having a value.
QVariant InvoiceTable::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const InvoiceEntry &entry = invoices.at(index.row());
    const std::optional<FactField> field = factOf(index.column());
    if (index.column() == KindColumn)
        return kindData(entry, role);
    if (!field) {
        // A name or a remark cut to its column shows whole in its tool tip.
        if (role == Qt::ToolTipRole && (index.column() == FileNameColumn || index.column() == RemarkColumn)) {
            // Asks for the cell's own display text, so that tip and cell cannot differ.
            const QString whole = data(index, Qt::DisplayRole).toString();
            return whole.isEmpty() ? QVariant() : QVariant(whole);
        }
        if (role != Qt::DisplayRole)
            return role == Qt::TextAlignmentRole && index.column() == NumberColumn ? QVariant(Qt::AlignCenter) : QVariant();
        if (index.column() == NumberColumn)
            return index.row() + 1;
        if (index.column() == FileNameColumn)
            return QFileInfo(entry.path).fileName();
        // value() gives false for a row that repeats does not cover yet, as when rows were
        // inserted and noteRepeats has not run since.
        return invoiceRemark(entry.facts, repeats.value(index.row()), invoices.buyerMismatchOf(entry), entryRemark(entry));
    }
    // A typed value is never also derived, so each cell has one origin to show in colour, font and
    // tool tip.
    const bool typed = entry.isTyped(*field);
    // A figure neither read nor typed: the other two fixed it, as a total typed fixes the
    // tax where the amount was read.
    const bool derived = !typed && isAmountField(*field) && !hasFact(entry.readFacts, *field) && hasFact(entry.facts, *field);
    switch (role) {
    case Qt::DisplayRole:
        if (const std::optional<qint64> fen = factAmount(entry.facts, *field))
            return formatAmount(*fen);
        // In the words offices use, whole in the tool tip: the column stays narrow.
        if (field == FactField::Type)
            return shortInvoiceType(entry.facts.type);
        return factText(entry.facts, *field);
    // The editor gets the whole type, not the short one shown. With the short name, closing the
    // editor unchanged would lay that name over the one that was read.
    case Qt::EditRole:
        return factText(entry.facts, *field);
    case TypedRole:
        return typed;
    case Qt::ForegroundRole:
        return typed ? QVariant(QBrush(typedColour)) : derived ? QVariant(QBrush(derivedColour)) : QVariant();
    case Qt::FontRole:
        if (!derived)
            return {};
        {
            QFont font;
            font.setItalic(true);
            return font;
        }
    // A missing fact takes precedence over a doubtful one. An empty 发票代码 beside a 20-digit number
    // is not missing and goes on to the second test.
    case Qt::BackgroundRole:
        if (!hasFact(entry.facts, *field) && isPrinted(entry.facts, *field))
            return QBrush(unreadBackground);
        if (problemsOf(problemsOfEntry(entry, invoices.ownBuyer()), *field).isEmpty())
            return {};
        return QBrush(checkBackground);
    case Qt::TextAlignmentRole:
        return isAmountField(*field) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ToolTipRole: {
        // What to check comes first.
        QStringList tip = problemsOf(problemsOfEntry(entry, invoices.ownBuyer()), *field);
        // Names are prepended after the problems were gathered, so a shortened type or a party's
        // name stands above them; tax number, reading and origin follow below.
        if (field == FactField::Type && shortInvoiceType(entry.facts.type) != entry.facts.type)
            tip.prepend(entry.facts.type);
        // A party's name cut to its column shows whole.
        if ((field == FactField::Seller || field == FactField::Buyer) && hasFact(entry.facts, *field))
            tip.prepend(factText(entry.facts, *field));
        if (field == FactField::Buyer && !entry.facts.buyerTaxId.isEmpty())
            tip.append(QStringLiteral("纳税人识别号：") + entry.facts.buyerTaxId);
        // How sure OCR was of a value it read.
        if (const auto reading = entry.readingChecks.read.constFind(*field);
            !typed && reading != entry.readingChecks.read.cend() && hasFact(entry.facts, *field))
            tip.append(readingText(*reading));
        if (derived)
            tip.append(derivationOf(*field));
        else if (typed)
            tip.append(hasFact(entry.readFacts, *field)
                               ? QStringLiteral("手工填写；识别值：%1").arg(factText(entry.readFacts, *field))
                               : QStringLiteral("手工填写"));
        // An invalid value, not an empty string, tells the view that the cell has no tip.
        return tip.isEmpty() ? QVariant() : QVariant(tip.join(QLatin1Char('\n')));
    }
    default:
        return {};
    }
}

// 票种, as the user corrected it or as the entry's facts and size say.
QVariant InvoiceTable::kindData(const InvoiceEntry &entry, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return kindName(isTicket(entry));
    case TypedRole:
        return entry.ticket.has_value();
    case Qt::ForegroundRole:
        return entry.ticket ? QVariant(QBrush(typedColour)) : QVariant();
    case Qt::ToolTipRole: {
        if (!entry.ticket)
            return QStringLiteral("双击可改正票种：票据与发票分开排版");
        // isTicket heeds the user's correction, so a copy without it is asked what the facts and
        // size alone would give.
        InvoiceEntry read = entry;
        read.ticket.reset();
        return QStringLiteral("手工改正；按识别结果为%1").arg(kindName(isTicket(read)));
    }
    default:
        return {};
    }
}

QString InvoiceTable::kindName(bool ticket)
{
    return ticket ? QStringLiteral("票据") : QStringLiteral("发票");
}

Qt::ItemFlags InvoiceTable::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemNeverHasChildren;
    return factOf(index.column()) || index.column() == KindColumn ? flags | Qt::ItemIsEditable : flags;
}

// Returns true when the value is acceptable, even if it changes nothing and no step is pushed;
// false leaves list and history as they were.
bool InvoiceTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index.column() == KindColumn && role == Qt::EditRole && checkIndex(index, CheckIndexOption::IndexIsValid))
        return setKind(index.row(), value.toString());
    const std::optional<FactField> field = factOf(index.column());
    if (role != Qt::EditRole || !field || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const InvoiceEntry &entry = invoices.at(index.row());
    InvoiceFacts checked;
    // Parsing into empty facts both checks the form and, read back through factText, brings the
    // input into the spelling in which read and typed values are compared below.
    if (!setFactText(checked, *field, value.toString()))
        return false;
    // Typing what was read is the same as setting it back, but over a reading in doubt: that
    // says the user checked it against the original.
    const QString text = factText(checked, *field);
    // Looked up for this field alone: a doubt about another fact does not turn retyping this one
    // into a confirmation.
    const bool confirmsAReading = !problemsOf(readingDoubts(entry), *field).isEmpty();
    // If 100.00 was read and 100.00 is typed, the result is no typed value, which also removes an
    // earlier correction. If that reading was in doubt, 100.00 is kept as typed.
    const std::optional<QString> typed = text == factText(entry.readFacts, *field) && !confirmsAReading
                                                 ? std::nullopt
                                                 : std::optional<QString>(text);
    // A step that changes nothing would cost the user an undo without effect, and pushing it would
    // drop the steps that can still be redone.
    if (typed == typedFact(entry.typedFacts, *field))
        return true;
    // The history takes ownership of the command and carries it out at once. entry refers into the
    // list that this changes, so the new facts are worked out first and entry is not used
    // afterwards.
    undoHistory.push(new TypeFacts(invoices, index.row(), withTypedFact(entry.typedFacts, *field, typed),
                                 QStringLiteral("修改%1").arg(headerData(index.column(), Qt::Horizontal).toString())));
    return true;
}

bool InvoiceTable::setKind(int row, const QString &kind)
{
    // Only the two names that kindData hands to the editor are accepted.
    if (kind != kindName(true) && kind != kindName(false))
        return false;
    const InvoiceEntry &entry = invoices.at(row);
    const bool ticket = kind == kindName(true);
    if (ticket == isTicket(entry))
        return true;
    // Chosen as the facts and size would say: no correction left to keep.
    InvoiceEntry read = entry;
    // An entry read as 发票 and corrected to 票据, now set to 发票 again, ends with no correction, so
    // its 票种 follows the facts again if they change.
    read.ticket.reset();
    const std::optional<bool> chosen = isTicket(read) == ticket ? std::nullopt : std::optional<bool>(ticket);
    undoHistory.push(new SetTicket(invoices, {row}, chosen, QStringLiteral("改正票种")));
    return true;
}

// Undoes a correction by pushing a further step, so the restoring can itself be undone. Does
// nothing on a cell without a typed value, which keeps empty steps off the history.
void InvoiceTable::restoreRead(const QModelIndex &index)
{
    // The index is checked before the row is looked up. A 票种 cell without a correction falls
    // through and is turned away below, as factOf gives nothing for its column.
    if (index.column() == KindColumn && checkIndex(index, CheckIndexOption::IndexIsValid) && invoices.at(index.row()).ticket) {
        undoHistory.push(new SetTicket(invoices, {index.row()}, std::nullopt, QStringLiteral("恢复识别值")));
        return;
    }
    const std::optional<FactField> field = factOf(index.column());
    if (!field || !checkIndex(index, CheckIndexOption::IndexIsValid) || !invoices.at(index.row()).isTyped(*field))
        return;
    const InvoiceEntry &entry = invoices.at(index.row());
    undoHistory.push(new TypeFacts(invoices, index.row(), withTypedFact(entry.typedFacts, *field, std::nullopt),
                                 QStringLiteral("恢复识别值")));
}
