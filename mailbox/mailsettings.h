#pragma once

#include "mailbox/mailaccount.h"

#include <QDate>
#include <QObject>

#include <functional>

// The mailbox the window fetches from, as the user set it: where it is in the settings, its
// password only in the system's keychain, never in the settings file.
MailAccount savedMailAccount();
void saveMailAccount(const MailAccount &account);
// The day mail was last fetched; null before the first fetch.
QDate lastMailFetch();
void saveLastMailFetch(const QDate &day);

// The password kept for account, given to done on context's thread: empty, with the
// reason, where there is none or no keychain.
void readMailPassword(const MailAccount &account, QObject *context,
                      const std::function<void(const QString &password, const QString &problem)> &done);
// The same, waited for (as the command line must); empty where there is none.
QString mailPasswordNow(const MailAccount &account);
// The account a command line names: a URL (see mailAccountOfUrl), or the one saved in the
// window by its user and server, USER@HOST; nothing, with why, for neither.
std::optional<MailAccount> mailAccountNamed(const QString &name, QString *error);
// Keeps the password in the keychain; done is told the reason where it could not.
void storeMailPassword(const MailAccount &account, const QString &password, QObject *context,
                       const std::function<void(const QString &problem)> &done);
