#pragma once

#include <QFrame>
#include <QList>

class InvoiceList;
class QLabel;
class QMenu;
class QUndoStack;
class QRadioButton;
class QVBoxLayout;

// The left column: the upload button, the count of invoices with the clear button, a
// row for each invoice of the list (double-click one to remove it), and the
// invoices-per-sheet choice below them. Its rows and count follow the list.
class FileColumn : public QFrame
{
    Q_OBJECT

public:
    // What the user does to the list goes on undoStack.
    FileColumn(InvoiceList &invoices, QUndoStack &undoStack, const QList<QRadioButton *> &perSheetButtons);

signals:
    void uploadRequested();
    void exportListRequested();

private:
    QLayout *createCountRow();
    QWidget *createFileList();

    QMenu *createSortMenu(QWidget *parent);

    void addRow(qsizetype index);
    void removeRow(qsizetype index);
    void rebuildRows();
    void confirmRemoval(QFrame *row);
    void clearAll();
    void showCount();

    InvoiceList &invoices;
    QUndoStack &undoStack;
    QLabel *countLabel = nullptr;
    QLabel *totalsLabel = nullptr;
    QVBoxLayout *fileListLayout = nullptr;
    // One per entry of the list, in its order.
    QList<QFrame *> rows;
};
