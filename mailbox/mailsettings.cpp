#include "mailbox/mailsettings.h"

#include "settings/programsettings.h"

#include <qt6keychain/keychain.h>

namespace {

const char service[] = "Tavrel mailbox";

QString keychainProblem(const QKeychain::Job &job)
{
    return QStringLiteral("系统的密钥存储不可用，邮箱密码只在本次运行中使用：%1").arg(job.errorString());
}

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
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(service));
    job->setAutoDelete(true);
    job->setKey(account.key());
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job *finished) {
        const auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
        if (read->error() == QKeychain::NoError)
            done(read->textData(), {});
        else
            done({}, read->error() == QKeychain::EntryNotFound ? QStringLiteral("尚未保存邮箱密码") : keychainProblem(*read));
    });
    job->start();
}

void storeMailPassword(const MailAccount &account, const QString &password, QObject *context,
                       const std::function<void(const QString &)> &done)
{
    auto *job = new QKeychain::WritePasswordJob(QLatin1String(service));
    job->setAutoDelete(true);
    job->setKey(account.key());
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job *finished) {
        done(finished->error() == QKeychain::NoError ? QString() : keychainProblem(*finished));
    });
    job->start();
}
