#pragma once

#include <QMap>
#include <QWidget>

#include <utility>

class InvoiceList;
class InvoiceTable;
class FrozenColumnsView;
class InvoicePagePane;
class QComboBox;
class QLabel;
class QSplitter;
class QTableView;
class UndoHistory;

// "发票清单": the invoices with what each says, as a table whose fact cells and 票种 the
// user corrects by hand (typing, double-click, F2 or Enter; right-click "恢复识别值" sets
// one back to what was read), 序号 and 文件名 staying in place as it scrolls, the chosen
// invoice's page beside it (原件 folds it away). Not modal; Escape takes back an edit and
// never closes it. The footer sums the list; "复制" copies the selected cells, or all, as a
// spreadsheet takes them.
class InvoiceTableWindow : public QWidget
{
    Q_OBJECT

public:
    InvoiceTableWindow(InvoiceList &invoices, UndoHistory &undoHistory, QWidget *parent);
    ~InvoiceTableWindow() override;

    QTableView *view() const;
    InvoicePagePane *pagePane() const { return pane; }
    // The selected cells, or every cell with the header where none is selected, as
    // tab-separated lines.
    QString copiedText() const;
    void copyCells();
    // Makes the invoice of row current, at its first fact, and shows it.
    void showInvoice(qsizetype row);

signals:
    void printSummaryRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Enter on a cell starts editing it, as F2 does.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *createFooter();
    void showSums();
    void fitColumns();
    void naturalColumnWidths();
    int squeezeColumns(int width);
    int tableChrome() const;
    void showCellMenu(const QPoint &at);
    void placeOnScreen();
    void goToNextUnread();
    bool isEditing() const;
    void goToCellBelow();
    QWidget *createTableWithSums();
    void placeColumnSums();
    void widenColumnsForSums();
    void filterByKind();
    void showCurrentPage();
    void outlineCurrentFact();

    InvoiceList &invoices;
    InvoiceTable *model;
    FrozenColumnsView *table;
    InvoicePagePane *pane;
    QSplitter *splitter = nullptr;
    // The page the pane shows: its image and its turns.
    std::pair<const void *, int> shownPage{nullptr, 0};
    QLabel *sumsLabel = nullptr;
    // What 下一张待核对 found to check, or that nothing is left.
    QLabel *checkNote = nullptr;
    // The sums under 金额, 税额 and 价税合计, by their columns.
    QMap<int, QLabel *> sumLabels;
    QLabel *partsNote = nullptr;
    QComboBox *kindFilter = nullptr;
    bool placed = false;
};
