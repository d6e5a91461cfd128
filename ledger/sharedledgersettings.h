#pragma once

#include "ledger/ledgerstore.h"

#include <QObject>

#include <functional>

// The office's shared ledger ("共享台账") as the user set it: whether it is used and where
// it is are kept in the settings; its password only in the system's secret store, never in
// the settings file.
struct SharedLedgerChoice
{
    bool chosen = false;
    SharedLedgerSettings settings; // without its password
};

SharedLedgerChoice sharedLedgerChoice();
void saveSharedLedgerChoice(const SharedLedgerChoice &choice);

// The password kept for settings, given to done on context's thread: empty, with the
// reason, where there is none or no secret store.
void readLedgerPassword(const SharedLedgerSettings &settings, QObject *context,
                        const std::function<void(const QString &password, const QString &problem)> &done);
class Ledger;

// Points ledger at the one the user chose, this computer's or the shared one, waiting for
// the shared one's password from the secret store (as the command line must).
void useChosenLedgerNow(Ledger &ledger);

// Keeps the password in the secret store; done is told the reason where it could not.
void storeLedgerPassword(const SharedLedgerSettings &settings, const QString &password, QObject *context,
                         const std::function<void(const QString &problem)> &done);
