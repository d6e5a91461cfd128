#pragma once

#include "mailbox/mailaccount.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// One mailbox on an IMAP server, through libcurl's IMAP: each call a connection of its
// own, over TLS that must verify (the system's authorities, and the account's own where
// it names one), within a deadline, and stopped once cancelled is set. Every failure is
// said in the user's words, the server's or the TLS library's reason after it.
class ImapMailbox
{
public:
    // The most one message may be; a larger one is refused before it is taken.
    static constexpr qint64 maxMessageBytes = qint64(64) << 20;

    ImapMailbox(const MailAccount &account, const QString &password, const std::atomic<bool> &cancelled);

    // The mailbox's folders, as the server lists them.
    std::optional<QStringList> folders();
    // The folder's UIDVALIDITY: the UIDs it gives mean the same messages while it stays.
    std::optional<quint32> uidValidity();
    // The UIDs of the messages that arrived on or after since, found by the server.
    std::optional<QList<quint32>> uidsSince(const QDate &since);
    // Writes the message of uid, whole, to path; false where it could not be had.
    bool fetch(quint32 uid, const QString &path);

    // Why the last call failed, and whether it was a message past the size limit, which
    // fetching again would refuse again.
    QString error() const { return lastError; }
    bool refusedAsTooLarge() const { return tooLarge; }

private:
    std::optional<QByteArray> run(const QString &url, const QByteArray &command, qint64 mostBytes);

    const MailAccount account;
    const QString password;
    const std::atomic<bool> &cancelled;
    QString lastError;
    bool tooLarge = false;
};
