#pragma once

#include <QFrame>
#include <QList>

class InvoiceList;
class FileListView;
class QAction;
class QCheckBox;
class QItemSelectionModel;
class QLabel;
class QMenu;
class UndoHistory;
class QPushButton;
class QRadioButton;
class QGridLayout;
class QVBoxLayout;

// The choices of how the sheets are laid out, placed under the list.
struct SheetChoiceWidgets
{
    QList<QRadioButton *> perSheet; // two, three and four invoices a sheet
    QWidget *byKind;
    QWidget *ticketsPerSheet; // beside byKind, or under it
    QWidget *margin;
    QWidget *summary;
};

// The left column: the upload button, the count of invoices with the sort and clear
// buttons, the list of invoices (double-click one to remove it, or select some and press
// Delete; drag them or press Ctrl+↑ and Ctrl+↓ to reorder), and the invoices-per-sheet
// choice below them. What the user does goes on the undo history.
class FileColumn : public QFrame
{
    Q_OBJECT

public:
    // What the user does to the list goes on undoHistory.
    // The sheet choices are placed under the list: one under the other in a narrow column,
    // in two columns where it is wide enough, so that the list gains their room.
    FileColumn(InvoiceList &invoices, UndoHistory &undoHistory, const SheetChoiceWidgets &sheetChoices);

    // The one selection of invoices in the window, which the preview shows too.
    QItemSelectionModel *selectionModel() const;
    // An invoice chosen elsewhere (on a sheet): selected as a click on its row would.
    void selectInvoice(qsizetype row, Qt::KeyboardModifiers modifiers);
    // The row menu for that invoice, at globalPos.
    void showMenuFor(qsizetype row, const QPoint &globalPos);
    // Puts the list in order (as SortInvoices takes it) as one step named text, and
    // selects the invoice that stood at row.
    void arrange(const QList<qsizetype> &order, qsizetype row, const QString &text);
    // The number of pages the sheets and the summary fill, beside the count; none hides it.
    void showPageCount(int pages);

signals:
    void uploadRequested();
    void clearRequested();
    void exportListRequested();
    void viewListRequested();
    void invoiceInTableRequested(qsizetype row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Squeezes the column's other parts until the list shows enough rows, or they fit.
    void fitToHeight();
    // The choices in one column or two, as the column's width allows.
    void arrangeChoices();
    void placeChoices(int columns);
    QLayout *createCountRow();
    QWidget *createFileList();

    QMenu *createSortMenu(QWidget *parent);
    QCheckBox *createAutoTrimBox();

    // What can be done to the selected rows: the menu of a right-click, and the keys.
    void createRowActions();
    void showRowMenu(const QPoint &at);
    void turnRight();
    void turnLeft();
    void setCopies(int copies);
    void copyFacts();
    // The entries of the row menu, for the selected rows.
    void fillRowMenu(QMenu &menu);

    // Asks whether to remove the invoices of rows (ascending), and removes them.
    void confirmRemoval(const QList<qsizetype> &rows);
    void move(const QList<qsizetype> &rows, qsizetype destination);
    void showCount();
    void showCountLine();

    InvoiceList &invoices;
    UndoHistory &undoHistory;
    QPushButton *uploadButton = nullptr;
    QLabel *countLabel = nullptr;
    QLabel *sheetCountLabel = nullptr;
    QLabel *totalsLabel = nullptr;
    FileListView *fileList = nullptr;
    SheetChoiceWidgets choices;
    QCheckBox *autoTrimBox = nullptr;
    QGridLayout *choiceGrid = nullptr;
    int choiceColumns = 0;
    QAction *turnRightAction = nullptr;
    QAction *turnLeftAction = nullptr;
};
