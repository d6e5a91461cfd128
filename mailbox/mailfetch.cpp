/*
 * Runs a whole fetch through one ImapMailbox: the folder's UIDVALIDITY, then the search by date,
 * then a download per message. A failure in the first two steps ends the fetch with no files; a
 * later one keeps what is already saved. A message refused as too large is noted and passed over.
 */
#include "mailbox/mailfetch.h"

#include "mailbox/imapmailbox.h"


FetchedMessages fetchNewMail(const MailAccount &account, const QString &password, const QDate &since,
                             const QString &folder, const FetchedMail &store, const std::atomic<bool> &cancelled,
                             const std::function<void(qsizetype done, qsizetype total)> &progress, FetchWhich which)
{
    FetchedMessages fetched;
    ImapMailbox mailbox(account, password, cancelled);
    const std::optional<quint32> validity = mailbox.uidValidity();
    if (!validity) {
        fetched.problem = mailbox.error();
        return fetched;
    }
    fetched.uidValidity = *validity;
    const std::optional<QList<quint32>> found = mailbox.uidsSince(since);
    if (!found) {
        fetched.problem = mailbox.error();
        return fetched;
    }
    // A UID means something only under its UIDVALIDITY, so that is asked for first. With
    // FetchWhich::All the set stays empty and what was found is all fresh.
    const QSet<quint32> before = which == FetchWhich::New ? store.uids(account, *validity) : QSet<quint32>();
    QList<quint32> fresh;
    for (const quint32 uid : *found) {
        if (!before.contains(uid))
            fresh.append(uid);
    }
    for (qsizetype index = 0; index < fresh.size(); ++index) {
        const quint32 uid = fresh.at(index);
        const QString path = QStringLiteral("%1/mail-%2.eml").arg(folder).arg(uid);
        const bool taken = !cancelled && mailbox.fetch(uid, path);
        if (taken) {
            fetched.files.append(path);
            fetched.uids.append(uid);
        } else if (!cancelled && mailbox.refusedAsTooLarge()) {
            fetched.refused.append({uid, mailbox.error()});
        } else {
            fetched.problem = cancelled ? QStringLiteral("已取消") : mailbox.error();
            // The message at index was not taken and counts as left: stopping at index 2 of 5
            // leaves 3.
            fetched.left = fresh.size() - index;
            break;
        }
        if (progress)
            progress(index + 1, fresh.size());
    }
    return fetched;
}
