/*
 * Splits a mailbox between two stores: its address fields go one by one to the program's settings,
 * its password to the keychain under the account's key(). Reading and storing a password answer
 * through a callback, which one function turns into a wait. An account named on a command line
 * comes from a URL or is matched against the saved one.
 */
#include "mailbox/mailsettings.h"

#include "savedfiles/keychainsecrets.h"
#include "settings/programsettings.h"

#include <QEventLoop>


namespace {

// Passwords are looked up by this text together with the account's key(): changing it loses sight
// of those already kept.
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
    // Text that is no ISO date, as an empty setting is, gives a null QDate.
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

QString mailPasswordNow(const MailAccount &account)
{
    // The loop is the callback's context as well as the wait. The answer has to come while exec()
    // runs, since a quit() before it has no effect.
    QEventLoop loop;
    QString kept;
    readMailPassword(account, &loop, [&](const QString &password, const QString &) {
        kept = password;
        loop.quit();
    });
    loop.exec();
    return kept;
}

std::optional<MailAccount> mailAccountNamed(const QString &name, QString *error)
{
    if (name.contains(QStringLiteral("://")))
        return mailAccountOfUrl(name, error);
    const MailAccount saved = savedMailAccount();
    // The whole text is compared rather than split at an @, as a user name may hold one: user a@b
    // on host c is named a@b@c.
    if (!saved.host.isEmpty() && name == QStringLiteral("%1@%2").arg(saved.user, saved.host))
        return saved;
    *error = saved.host.isEmpty()
                     ? QStringLiteral("窗口中没有保存邮箱：请给出 imaps://用户名@服务器[:端口]/文件夹")
                     : QStringLiteral("窗口中保存的邮箱是 %1@%2，不是 %3").arg(saved.user, saved.host, name);
    return std::nullopt;
}

void storeMailPassword(const MailAccount &account, const QString &password, QObject *context,
                       const std::function<void(const QString &)> &done)
{
    storeKeychainSecret(QLatin1String(service), account.key(), password, QStringLiteral("邮箱密码"), context, done);
}
