#pragma once

#include <QFrame>
#include <QList>

class InvoiceList;
struct InvoiceEntry;
class QLabel;
class QRadioButton;
class QVBoxLayout;

// The left column: the upload button, the count of invoices with the clear button, a
// row for each invoice of the list (double-click one to remove it), and the
// invoices-per-sheet choice below them. Its rows and count follow the list.
class FileColumn : public QFrame
{
    Q_OBJECT

public:
    FileColumn(InvoiceList &invoices, const QList<QRadioButton *> &perSheetButtons);

signals:
    void uploadRequested();
    void exportListRequested();

private:
    QLayout *createCountRow();
    QWidget *createFileList();

    void addRow(qsizetype index);
    void removeRow(qsizetype index);
    void removeAllRows();
    void confirmRemoval(QFrame *row);
    void showCount();
    static QString rowToolTip(const InvoiceEntry &entry);

    InvoiceList &invoices;
    QLabel *countLabel = nullptr;
    QLabel *totalsLabel = nullptr;
    QVBoxLayout *fileListLayout = nullptr;
    // One per entry of the list, in its order.
    QList<QFrame *> rows;
};
