/*
 * Keeps the user's choice of ledger in the program's settings and its password in the keychain,
 * and joins the two to point a Ledger at its database. A choice read from the settings carries no
 * password; useChosenLedgerNow fills it in just before use. Reading and storing a password share
 * secretKey, so a password is found again only under the same settings.
 */
#include "ledger/sharedledgersettings.h"

#include "ledger/ledger.h"
#include "savedfiles/keychainsecrets.h"
#include "settings/programsettings.h"

#include <QEventLoop>


namespace {

const char service[] = "Tavrel shared ledger";

// One password for each server, database and user.
QString secretKey(const SharedLedgerSettings &settings)
{
    // User li on host db, port 5432, database tax gives li@db:5432/tax. Changing any of the four
    // looks up another password; the certificate plays no part.
    return QStringLiteral("%1@%2:%3/%4").arg(settings.user, settings.host).arg(settings.port).arg(settings.database);
}

} // namespace

SharedLedgerChoice sharedLedgerChoice()
{
    SharedLedgerChoice choice;
    choice.chosen = savedSetting(Setting::LedgerShared).toBool();
    choice.settings.host = savedSetting(Setting::LedgerHost).toString();
    choice.settings.port = savedSetting(Setting::LedgerPort).toInt();
    choice.settings.database = savedSetting(Setting::LedgerDatabase).toString();
    choice.settings.user = savedSetting(Setting::LedgerUser).toString();
    choice.settings.caCertificate = savedSetting(Setting::LedgerCaCertificate).toString();
    return choice;
}

void saveSharedLedgerChoice(const SharedLedgerChoice &choice)
{
    saveSetting(Setting::LedgerShared, choice.chosen);
    saveSetting(Setting::LedgerHost, choice.settings.host);
    saveSetting(Setting::LedgerPort, choice.settings.port);
    saveSetting(Setting::LedgerDatabase, choice.settings.database);
    saveSetting(Setting::LedgerUser, choice.settings.user);
    saveSetting(Setting::LedgerCaCertificate, choice.settings.caCertificate);
}

void readLedgerPassword(const SharedLedgerSettings &settings, QObject *context,
                        const std::function<void(const QString &, const QString &)> &done)
{
    readKeychainSecret(QLatin1String(service), secretKey(settings), QStringLiteral("尚未保存共享台账的密码"),
                       QStringLiteral("密码"), context, done);
}

void storeLedgerPassword(const SharedLedgerSettings &settings, const QString &password, QObject *context,
                         const std::function<void(const QString &)> &done)
{
    storeKeychainSecret(QLatin1String(service), secretKey(settings), password, QStringLiteral("密码"), context, done);
}

void useChosenLedgerNow(Ledger &ledger)
{
    const SharedLedgerChoice choice = sharedLedgerChoice();
    if (!choice.chosen) {
        ledger.useLocal();
        return;
    }
    QEventLoop loop;
    SharedLedgerSettings settings = choice.settings;
    // The callback writes to locals by reference, which stay alive while exec holds this function.
    // It must arrive once the loop runs, as a quit before exec is lost.
    readLedgerPassword(settings, &loop, [&](const QString &password, const QString &) {
        settings.password = password;
        loop.quit();
    });
    loop.exec();
    // Where no password could be read, the shared ledger is still used, with an empty one, rather
    // than the local ledger.
    ledger.useShared(settings);
}
