#include "mailbox/mailsettings.h"

#include "savedfiles/keychainsecrets.h"
#include "settings/programsettings.h"


namespace {

const char service[] = "Tavrel mailbox";

} // namespace

MailAccount savedMailAccount()
{
    MailAccount account;
    account.host = savedSetting(Setting::MailHost).toString();
    account.port = savedSetting(Setting::MailPort).toInt();
    account.security = savedSetting(Setting::MailStartTls).toBool() ? MailAccount::Security::StartTls
                                                                    : MailAccount::Security::ImplicitTls;
    account.user = savedSetting(Setting::MailUser).toString();
    account.folder = savedSetting(Setting::MailFolder).toString();
    account.caFile = savedSetting(Setting::MailCaCertificate).toString();
    return account;
}

void saveMailAccount(const MailAccount &account)
{
    saveSetting(Setting::MailHost, account.host);
    saveSetting(Setting::MailPort, account.port);
    saveSetting(Setting::MailStartTls, account.security == MailAccount::Security::StartTls);
    saveSetting(Setting::MailUser, account.user);
    saveSetting(Setting::MailFolder, account.folder);
    saveSetting(Setting::MailCaCertificate, account.caFile);
}

QDate lastMailFetch()
{
    return QDate::fromString(savedSetting(Setting::MailLastFetched).toString(), Qt::ISODate);
}

void saveLastMailFetch(const QDate &day)
{
    saveSetting(Setting::MailLastFetched, day.toString(Qt::ISODate));
}

void readMailPassword(const MailAccount &account, QObject *context,
                      const std::function<void(const QString &, const QString &)> &done)
{
    readKeychainSecret(QLatin1String(service), account.key(), QStringLiteral("尚未保存邮箱密码"), QStringLiteral("邮箱密码"),
                       context, done);
}

void storeMailPassword(const MailAccount &account, const QString &password, QObject *context,
                       const std::function<void(const QString &)> &done)
{
    storeKeychainSecret(QLatin1String(service), account.key(), password, QStringLiteral("邮箱密码"), context, done);
}
