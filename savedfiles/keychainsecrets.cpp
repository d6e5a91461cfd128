/*
 * Runs each keychain access as an asynchronous QtKeychain job: the call returns once the job is
 * started, and done is called later from its finished signal, or not at all if context is
 * destroyed first.
 */
#include "savedfiles/keychainsecrets.h"

#include <qt6keychain/keychain.h>

namespace {

QString storeProblem(const QKeychain::Job &job, const QString &what)
{
    // Both values go in with one arg call, so a "%2" inside what stays plain text.
    return QStringLiteral("系统的密钥存储不可用，%1只在本次运行中使用：%2").arg(what, job.errorString());
}

} // namespace

void readKeychainSecret(const QString &service, const QString &key, const QString &notKept, const QString &what,
                        QObject *context, const std::function<void(const QString &, const QString &)> &done)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, context, [done, notKept, what](QKeychain::Job *finished) {
        const auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
        // A stored empty secret gives done two empty strings: only an empty problem tells success.
        if (read->error() == QKeychain::NoError)
            done(read->textData(), {});
        else
            done({}, read->error() == QKeychain::EntryNotFound ? notKept : storeProblem(*read, what));
    });
    job->start();
}

void storeKeychainSecret(const QString &service, const QString &key, const QString &secret, const QString &what,
                         QObject *context, const std::function<void(const QString &)> &done)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(secret);
    // Captured by value, since the caller's references may be gone when the job finishes.
    QObject::connect(job, &QKeychain::Job::finished, context, [done, what](QKeychain::Job *finished) {
        done(finished->error() == QKeychain::NoError ? QString() : storeProblem(*finished, what));
    });
    job->start();
}
