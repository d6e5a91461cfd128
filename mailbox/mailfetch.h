#pragma once

#include "mailbox/fetchedmail.h"
#include "mailbox/mailaccount.h"

#include <QDate>
#include <QList>
#include <QStringList>

#include <atomic>
#include <functional>

// What one fetch took from a mailbox: the new messages, each saved as an .eml file to be
// added as a dropped one is, and why it stopped early where it did.
struct FetchedMessages
{
    QStringList files;
    QList<quint32> uids; // of each file
    quint32 uidValidity = 0;
    QString problem;     // why fetching stopped; empty where every new message was fetched
    qsizetype left = 0;  // new messages not fetched: the next fetch takes them
    // Messages refused as they are (past the size limit), with why: told once, and not
    // fetched again.
    QList<std::pair<quint32, QString>> refused{};
};

// Which messages of the span a fetch takes: those not fetched before, or all of them, as
// the user asks for to have again what was refused or removed.
enum class FetchWhich { New, All };

// Fetches the messages of the account's folder that arrived on or after since and that
// store has not seen under the folder's UIDVALIDITY (or all of them), found by a search on
// the server, into folder; progress is told after each. Stops once cancelled is set.
FetchedMessages fetchNewMail(const MailAccount &account, const QString &password, const QDate &since,
                             const QString &folder, const FetchedMail &store, const std::atomic<bool> &cancelled,
                             const std::function<void(qsizetype done, qsizetype total)> &progress = {},
                             FetchWhich which = FetchWhich::New);
