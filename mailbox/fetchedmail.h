#pragma once

#include "mailbox/mailaccount.h"

#include <QSet>
#include <QString>

// The messages fetched from each mailbox before, by UID under the folder's UIDVALIDITY, in
// a small store of the user's own (fetched-mail.sqlite in the data folder, 0600), kept when
// the list is emptied: a second fetch takes only new mail, and a message whose attachments
// were all refused is not fetched again. Used on one thread.
class FetchedMail
{
public:
    explicit FetchedMail(const QString &path = defaultPath());
    ~FetchedMail();
    FetchedMail(const FetchedMail &) = delete;
    FetchedMail &operator=(const FetchedMail &) = delete;

    static QString defaultPath();

    // Why the store cannot be used; empty where it can.
    QString problem() const { return openProblem; }
    QSet<quint32> uids(const MailAccount &account, quint32 uidValidity) const;
    // Notes the message as fetched, with why its attachments were refused where they were.
    bool remember(const MailAccount &account, quint32 uidValidity, quint32 uid, const QString &refusal = {});

private:
    const QString connectionName;
    QString openProblem;
};
