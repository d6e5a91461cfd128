#pragma once

#include "closing/reachsum.h"

#include <QDialog>

class InvoiceList;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// "凑票": the invoices whose totals come closest to an allowance without passing it,
// never a repeat or one handed in before; chosen to be selected in the list, or to be the
// only ones kept (undoable), for handing them in alone.
class ReachDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Use { Select, KeepOnly };

    explicit ReachDialog(const InvoiceList &invoices, QWidget *parent = nullptr);

    // The rows chosen, ascending, and what to do with them, once accepted.
    QList<qsizetype> chosenRows() const { return selection.chosen; }
    Use use() const { return chosenUse; }

private:
    void choose();

    const InvoiceList &invoices;
    QLineEdit *allowance;
    QLabel *outcome;
    QPushButton *selectButton;
    QPushButton *keepButton;
    QTimer *settle;
    ReachSelection selection;
    Use chosenUse = Use::Select;
};
