#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class LedgerStore;
class LedgerRecordsModel;
class QAction;
class QLabel;
class QLineEdit;
class QTableView;
class QUndoStack;
struct LedgerQuery;

// "台账": the invoices handed in, as a table over the ledger, searched by number, seller,
// buyer, dates and total. Entries are removed with Delete (Ctrl+Z in the window brings
// them back) and the table is saved as a workbook or CSV like the list. Every question to
// the ledger is asked on a thread of its own, with a connection of its own, with progress
// and 取消 once it takes a while: a stalled server never holds the program.
class LedgerWindow : public QWidget
{
    Q_OBJECT

public:
    // Opens the ledger chosen; called on any thread.
    using StoreOpener = std::function<std::unique_ptr<LedgerStore>(QString *error)>;
    // The opener of the ledger chosen now, asked on the window's thread.
    using OpenerSource = std::function<StoreOpener()>;
    LedgerWindow(OpenerSource openerOfLedger, QWidget *parent);
    ~LedgerWindow() override;

    // Runs work on a ledger of its own, on a thread, while the window waits with progress;
    // false where it failed or was cancelled, lastProblem() saying why.
    bool withStore(const QString &label, std::function<bool(LedgerStore &, QString *)> work);
    QString lastProblem() const { return problem; }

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
    QString sumsShown() const;

    OpenerSource openerOfLedger;
    QString problem;
    LedgerRecordsModel *model;
    QTableView *table;
    QUndoStack *undoStack;
    QAction *undoAction = nullptr;
    QLineEdit *numberEdit = nullptr;
    QLineEdit *sellerEdit = nullptr;
    QLineEdit *buyerEdit = nullptr;
    QLineEdit *fromEdit = nullptr;
    QLineEdit *toEdit = nullptr;
    QLineEdit *leastEdit = nullptr;
    QLineEdit *mostEdit = nullptr;
    QLabel *statusLabel = nullptr;
};
