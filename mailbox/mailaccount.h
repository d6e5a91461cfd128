#pragma once

#include <QString>

#include <optional>

// A mailbox to fetch invoices from over IMAP, always over TLS: implicit (imaps, port 993)
// or by STARTTLS (imap, port 143), never in clear text.
struct MailAccount
{
    enum class Security { ImplicitTls, StartTls };

    QString host;
    int port = 993;
    Security security = Security::ImplicitTls;
    QString user;
    QString folder = QStringLiteral("INBOX");
    QString caFile{}; // a certificate authority to trust besides the system's, for a company's own server

    // What tells this mailbox's fetched messages from another's: user, server and folder.
    QString key() const;
    // The server's address as libcurl takes it, with the folder or without.
    QString serverUrl() const;
    QString folderUrl() const;
};

// A folder's name as IMAP writes it (modified UTF-7): "发票" is "&U9F5PA-".
QByteArray imapFolderName(const QString &folder);
// The name IMAP wrote, as a user reads it; the text as it is where it is not modified UTF-7.
QString folderOfImapName(const QByteArray &name);

// The account of a URL imaps://USER@HOST[:PORT]/FOLDER (imap:// for STARTTLS); nothing,
// with why, for another form, or one that carries a password: a password is never written
// in a command or an address, where other users and logs see it.
std::optional<MailAccount> mailAccountOfUrl(const QString &url, QString *error);
