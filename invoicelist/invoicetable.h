#pragma once

#include "invoicefacts/factfields.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

class InvoiceList;
struct InvoiceEntry;
class UndoHistory;

// The invoice list as a table of what each invoice says, in the list's order: 序号, 文件名,
// then a column for each fact and 备注, the columns of the list handed in. Fact cells can
// be edited: what the user types is laid over what was read, as a step on the undo history.
class InvoiceTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        NumberColumn,
        FileNameColumn,
        FirstFactColumn,
        RemarkColumn = FirstFactColumn + 9,
        KindColumn, // 票种: 发票, or 票据 for a ticket (see isTicket); the user can correct it
        ColumnCount
    };
    enum Role {
        TypedRole = Qt::UserRole + 1, // bool: the value was typed by the user
    };

    InvoiceTable(InvoiceList &invoices, UndoHistory &undoHistory, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Takes a value typed into a fact cell; false when it has not the fact's form.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The fact a column shows; nothing for 序号, 文件名 and 备注.
    static std::optional<FactField> factOf(int column);
    // The column that shows a fact.
    static int columnOf(FactField field);
    // Sets the cell back to what was read from the file.
    void restoreRead(const QModelIndex &index);
    // What 票种 shows: 票据 for a ticket, 发票 for an invoice.
    static QString kindName(bool ticket);

private:
    QVariant kindData(const InvoiceEntry &entry, int role) const;
    bool setKind(int row, const QString &kind);
    void followListRows();
    void noteRepeats();

    InvoiceList &invoices;
    UndoHistory &undoHistory;
    QList<bool> repeats;
};
