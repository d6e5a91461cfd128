#include "ledger/sharedledgersettings.h"

#include "ledger/ledger.h"
#include "settings/programsettings.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

const char service[] = "Tavrel shared ledger";

// One password for each server, database and user.
QString secretKey(const SharedLedgerSettings &settings)
{
    return QStringLiteral("%1@%2:%3/%4").arg(settings.user, settings.host).arg(settings.port).arg(settings.database);
}

QString storeProblem(const QKeychain::Job &job)
{
    return QStringLiteral("系统的密钥存储不可用，密码只在本次运行中使用：%1").arg(job.errorString());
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
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(service));
    job->setAutoDelete(true);
    job->setKey(secretKey(settings));
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job *finished) {
        const auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
        if (read->error() == QKeychain::NoError)
            done(read->textData(), {});
        else
            done({}, read->error() == QKeychain::EntryNotFound ? QStringLiteral("尚未保存共享台账的密码") : storeProblem(*read));
    });
    job->start();
}

void storeLedgerPassword(const SharedLedgerSettings &settings, const QString &password, QObject *context,
                         const std::function<void(const QString &)> &done)
{
    auto *job = new QKeychain::WritePasswordJob(QLatin1String(service));
    job->setAutoDelete(true);
    job->setKey(secretKey(settings));
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job *finished) {
        done(finished->error() == QKeychain::NoError ? QString() : storeProblem(*finished));
    });
    job->start();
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
    readLedgerPassword(settings, &loop, [&](const QString &password, const QString &) {
        settings.password = password;
        loop.quit();
    });
    loop.exec();
    ledger.useShared(settings);
}
