#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class LedgerStore;
class QLabel;
class QLineEdit;
class QSqlQueryModel;
class QTableView;
class QUndoStack;
struct LedgerQuery;

// "台账": the invoices handed in, as a table over the ledger, searched by number, seller,
// buyer, dates and total. Entries are removed with Delete (Ctrl+Z in the window brings
// them back) and the table is saved as a workbook or CSV like the list. It opens its own
// connection to the ledger while shown.
class LedgerWindow : public QWidget
{
    Q_OBJECT

public:
    using StoreOpener = std::function<std::unique_ptr<LedgerStore>(QString *error)>;
    LedgerWindow(StoreOpener openStore, QWidget *parent);
    ~LedgerWindow() override;

    QTableView *view() const { return table; }
    // Looks again with what the search fields hold.
    void search();
    // Lets go of the ledger it shows, and opens the one chosen now.
    void reopen();
    void removeSelected();

signals:
    void sharedLedgerRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *createSearchBar();
    QWidget *createFooter();
    std::optional<LedgerQuery> query();
    void exportTable();
    void letGoOfLedger();
    void tell(const QString &problem);

    StoreOpener openStore;
    std::unique_ptr<LedgerStore> store;
    QSqlQueryModel *model;
    QTableView *table;
    QUndoStack *undoStack;
    QLineEdit *numberEdit = nullptr;
    QLineEdit *sellerEdit = nullptr;
    QLineEdit *buyerEdit = nullptr;
    QLineEdit *fromEdit = nullptr;
    QLineEdit *toEdit = nullptr;
    QLineEdit *leastEdit = nullptr;
    QLineEdit *mostEdit = nullptr;
    QLabel *statusLabel = nullptr;
};
