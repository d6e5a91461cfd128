#pragma once

#include <QVariant>

// Every choice the program keeps between starts, each under one key with its default:
// one table, where a reader sees them all, read alike by the window and the command line.
enum class Setting {
    // How the sheets are made.
    InvoicesPerSheet,
    ByKind,
    TicketsPerSheet,
    PasteSheets,
    Summary,
    MarginMillimetres,
    AutoTrim,
    // The paste sheets' head.
    PasteClaimant,
    PasteDepartment,
    PasteDate,
    PastePurpose,
    // Whom the invoices must be made out to.
    BuyerName,
    BuyerTaxId,
    // The shared ledger; its password is in the system's keychain, never here.
    LedgerShared,
    LedgerHost,
    LedgerPort,
    LedgerDatabase,
    LedgerUser,
    LedgerCaCertificate,
    // The mailbox invoices are fetched from; its password is in the system's keychain.
    MailHost,
    MailPort,
    MailStartTls,
    MailUser,
    MailFolder,
    MailCaCertificate,
    MailLastFetched, // the day of the last fetch, yyyy-MM-dd
    // How much memory the invoices' kept pages may take before they are read back from the
    // list kept across closing, in MiB.
    KeptPagesMiB,
    // Where the user was last.
    OpenedFolder,
    SavedFolder,
    Printer,
    // The windows.
    WindowGeometry,
    WindowMaximised,
    FileColumnWidth,
    TableGeometry,
    TableSplitter,
    TablePagePaneShown,
};

// The value saved, else the setting's default (an invalid QVariant where it has none).
QVariant savedSetting(Setting setting);
void saveSetting(Setting setting, const QVariant &value);
