#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Passwords kept in the system's secret store (QtKeychain), never in a settings file: one
// for each key of a service ("Tavrel shared ledger", "Tavrel mailbox").

// The secret kept under key, given to done on context's thread: empty, with the reason,
// where there is none (notKept) or no secret store (what, in the user's words, is used
// only in this run then).
void readKeychainSecret(const QString &service, const QString &key, const QString &notKept, const QString &what,
                        QObject *context, const std::function<void(const QString &secret, const QString &problem)> &done);
// Keeps secret under key; done is told the reason where it could not.
void storeKeychainSecret(const QString &service, const QString &key, const QString &secret, const QString &what,
                         QObject *context, const std::function<void(const QString &problem)> &done);
