/*
 * Keeps the choice of ledger in QSettings and its password in the system's secret store, found
 * again by a key built from the connection. Reading and storing the password run as jobs that
 * answer later through done; useChosenLedgerNow waits for such an answer in an event loop of its
 * own.
 */
#include "ledger/sharedledgersettings.h"

#include "ledger/ledger.h"

#include <QEventLoop>

#include <QSettings>

#include <qt6keychain/keychain.h>

namespace {

// Part of how a stored password is found: with another name here, passwords stored before are no
// longer found.
const char service[] = "Tavrel shared ledger";

// One password for each server, database and user.
QString secretKey(const SharedLedgerSettings &settings)
{
    // User li on host db, port 5432, database books gives "li@db:5432/books". After a change to
    // any of the four, the password is looked for under a new key; the certificate plays no part.
    return QStringLiteral("%1@%2:%3/%4").arg(settings.user, settings.host).arg(settings.port).arg(settings.database);
}

QString storeProblem(const QKeychain::Job &job)
{
    return QStringLiteral("系统的密钥存储不可用，密码只在本次运行中使用：%1").arg(job.errorString());
}

} // namespace

SharedLedgerChoice sharedLedgerChoice()
{
    // Where nothing was saved, the local ledger is chosen and the texts are empty. The password
    // stays empty here and comes from readLedgerPassword.
    const QSettings settings;
    SharedLedgerChoice choice;
    choice.chosen = settings.value(QStringLiteral("ledger/shared"), false).toBool();
    choice.settings.host = settings.value(QStringLiteral("ledger/host")).toString();
    choice.settings.port = settings.value(QStringLiteral("ledger/port"), 5432).toInt();
    choice.settings.database = settings.value(QStringLiteral("ledger/database")).toString();
    choice.settings.user = settings.value(QStringLiteral("ledger/user")).toString();
    choice.settings.caCertificate = settings.value(QStringLiteral("ledger/caCertificate")).toString();
    return choice;
}

// Leaves out the password even if the settings passed in hold one.
void saveSharedLedgerChoice(const SharedLedgerChoice &choice)
{
    QSettings settings;
    settings.setValue(QStringLiteral("ledger/shared"), choice.chosen);
    settings.setValue(QStringLiteral("ledger/host"), choice.settings.host);
    settings.setValue(QStringLiteral("ledger/port"), choice.settings.port);
    settings.setValue(QStringLiteral("ledger/database"), choice.settings.database);
    settings.setValue(QStringLiteral("ledger/user"), choice.settings.user);
    settings.setValue(QStringLiteral("ledger/caCertificate"), choice.settings.caCertificate);
}

void readLedgerPassword(const SharedLedgerSettings &settings, QObject *context,
                        const std::function<void(const QString &, const QString &)> &done)
{
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(service));
    // The job deletes itself once finished, so its result has to be read inside the handler. If
    // context is destroyed first, done is not called.
    job->setAutoDelete(true);
    job->setKey(secretKey(settings));
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job *finished) {
        const auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
        // A missing entry has its own text, so that a password never saved is not reported as a
        // failing store.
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
        // An empty text tells done that the password was stored.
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
    // The loop is also the context, so the handler, which refers to these locals, is disconnected
    // when they go.
    QEventLoop loop;
    SharedLedgerSettings settings = choice.settings;
    // The reason is not passed on: without a password the shared ledger is still selected, with an
    // empty one.
    readLedgerPassword(settings, &loop, [&](const QString &password, const QString &) {
        settings.password = password;
        loop.quit();
    });
    loop.exec();
    ledger.useShared(settings);
}
