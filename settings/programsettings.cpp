/*
 * Reads and stores the program's choices through QSettings, with one table tying a Setting to its
 * key and default. Both public functions find their row through entryOf(); reading falls back on
 * the row's default, writing uses just its key. Nothing is cached here: a call builds its own
 * QSettings, which takes the organisation and application names from QCoreApplication, so these
 * must be set before the first call.
 */
#include "settings/programsettings.h"

#include "paper/pagemargins.h"

#include <QSettings>

namespace {

struct Entry
{
    Setting setting;
    // The name the value is stored under in the user's settings: once changed, it no longer finds
    // what was saved under the old one.
    const char *key;
    // Rows that leave this out, such as the window geometry, have an invalid QVariant, by which a
    // caller can tell that nothing was saved.
    QVariant byDefault{};
};

// The sheets' defaults are those a first start shows, as SheetArrangement has them.
const Entry table[] = {
        {Setting::InvoicesPerSheet, "sheets/invoicesPerSheet", 2},
        {Setting::ByKind, "sheets/byKind", false},
        {Setting::TicketsPerSheet, "sheets/ticketsPerSheet", 4},
        {Setting::PasteSheets, "sheets/pasteSheet", false},
        {Setting::Summary, "sheets/summary", false},
        {Setting::MarginMillimetres, "sheets/marginMillimetres", PageMargins::defaultMillimetres},
        {Setting::AutoTrim, "sheets/autoTrim", false},
        {Setting::PasteClaimant, "pasteSheet/claimant", QString()},
        {Setting::PasteDepartment, "pasteSheet/department", QString()},
        {Setting::PasteDate, "pasteSheet/date", QString()},
        {Setting::PastePurpose, "pasteSheet/purpose", QString()},
        {Setting::BuyerName, "buyer/name", QString()},
        {Setting::BuyerTaxId, "buyer/taxId", QString()},
        {Setting::LedgerShared, "ledger/shared", false},
        {Setting::LedgerHost, "ledger/host", QString()},
        {Setting::LedgerPort, "ledger/port", 5432},
        {Setting::LedgerDatabase, "ledger/database", QString()},
        {Setting::LedgerUser, "ledger/user", QString()},
        {Setting::LedgerCaCertificate, "ledger/caCertificate", QString()},
        {Setting::MailHost, "mail/host", QString()},
        {Setting::MailPort, "mail/port", 993},
        {Setting::MailStartTls, "mail/startTls", false},
        {Setting::MailUser, "mail/user", QString()},
        {Setting::MailFolder, "mail/folder", QStringLiteral("INBOX")},
        {Setting::MailCaCertificate, "mail/caCertificate", QString()},
        {Setting::MailLastFetched, "mail/lastFetched", QString()},
        {Setting::KeptPagesMiB, "memory/keptPagesMiB", 256},
        {Setting::OpenedFolder, "folders/opened", QString()},
        {Setting::SavedFolder, "folders/saved", QString()},
        {Setting::Printer, "printing/printer", QString()},
        {Setting::WindowGeometry, "window/geometry"},
        {Setting::WindowMaximised, "window/maximized", false},
        {Setting::FileColumnWidth, "window/fileColumnWidth"},
        {Setting::TableGeometry, "invoiceTable/geometry"},
        {Setting::TableSplitter, "invoiceTable/splitter"},
        {Setting::TablePagePaneShown, "invoiceTable/pagePaneShown", true},
};

const Entry &entryOf(Setting setting)
{
    for (const Entry &entry : table) {
        if (entry.setting == setting)
            return entry;
    }
    // Getting here is undefined behaviour, not an error a caller could handle: a new Setting needs
    // its row in the table.
    Q_UNREACHABLE();
}

} // namespace

QVariant savedSetting(Setting setting)
{
    const Entry &entry = entryOf(setting);
    // What was stored may come back as a string where a number or bool was saved, depending on the
    // platform's format, so convert the result rather than test its type.
    return QSettings().value(QLatin1String(entry.key), entry.byDefault);
}

void saveSetting(Setting setting, const QVariant &value)
{
    QSettings().setValue(QLatin1String(entryOf(setting).key), value);
}
