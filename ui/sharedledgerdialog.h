#pragma once

#include "ledger/sharedledgersettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

// "共享台账": whether the office's PostgreSQL server keeps the ledger, and where it is.
// The password is typed here and kept by the system's secret store, never in the settings.
class SharedLedgerDialog : public QDialog
{
    Q_OBJECT

public:
    SharedLedgerDialog(const SharedLedgerChoice &choice, const QString &password, QWidget *parent);

    SharedLedgerChoice choice() const;
    QString password() const;

private:
    QCheckBox *chosenBox;
    QLineEdit *hostEdit;
    QSpinBox *portBox;
    QLineEdit *databaseEdit;
    QLineEdit *userEdit;
    QLineEdit *passwordEdit;
};
