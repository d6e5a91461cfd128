#pragma once

#include "ledger/sharedledgersettings.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "共享台账": whether the office's PostgreSQL server keeps the ledger, and where it is.
// The password is typed here and kept by the system's secret store, never in the settings.
// A server chosen is tried before the dialog closes: one that cannot be reached, or that
// refuses TLS, is told here with its reason, and kept only when asked again.
class SharedLedgerDialog : public QDialog
{
    Q_OBJECT

public:
    SharedLedgerDialog(const SharedLedgerChoice &choice, const QString &password, QWidget *parent);

    SharedLedgerChoice choice() const;
    QString password() const;

    void accept() override;

private:
    void chooseCaCertificate();
    // Why the server as set cannot be used; empty where it can. Waits with progress.
    QString problemOfServer();

    QCheckBox *chosenBox;
    QLineEdit *hostEdit;
    QSpinBox *portBox;
    QLineEdit *databaseEdit;
    QLineEdit *userEdit;
    QLineEdit *passwordEdit;
    QLineEdit *caEdit;
    QLabel *problemLabel;
    QPushButton *okButton = nullptr;
    // The settings whose problem was told: accepted as they are when asked again.
    std::optional<SharedLedgerSettings> toldFor;
};
