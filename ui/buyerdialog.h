#pragma once

#include "invoicefacts/buyercheck.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// "核对抬头": the buyer the user's invoices must be made out to, set once and kept. Both
// fields empty turn the check off. A tax ID that is none (a unified social credit code
// whose check character is wrong) is told here, not kept.
class BuyerDialog : public QDialog
{
    Q_OBJECT

public:
    BuyerDialog(const OwnBuyer &buyer, QWidget *parent);

    OwnBuyer buyer() const;

    void accept() override;

private:
    QLineEdit *nameEdit;
    QLineEdit *taxIdEdit;
    QLabel *problemLabel;
};

// The buyer kept in the settings; unset where none was.
OwnBuyer savedOwnBuyer();
void saveOwnBuyer(const OwnBuyer &buyer);
