/*
 * Turns an account address into a MailAccount and a MailAccount into the URLs that libcurl opens,
 * and converts folder names between Unicode and the modified UTF-7 of IMAP. mailAccountOfUrl
 * checks what the user typed; folderUrl encodes twice, first with imapFolderName for the server
 * and then with percent signs for the URL. folderOfImapName reverses imapFolderName for names the
 * server lists.
 */
#include "mailbox/mailaccount.h"

#include <QUrl>

// The folder is left out; FetchedMail keeps it in a column of its own.
QString MailAccount::key() const
{
    return QStringLiteral("%1@%2:%3").arg(user, host).arg(port);
}

QString MailAccount::serverUrl() const
{
    QUrl url;
    url.setScheme(security == Security::ImplicitTls ? QStringLiteral("imaps") : QStringLiteral("imap"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    return url.toString(QUrl::FullyEncoded);
}

QString MailAccount::folderUrl() const
{
    // Percent-encoding also covers slashes, so a nested folder stays one path segment.
    return serverUrl() + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(imapFolderName(folder))));
}

namespace {

bool isPrintableAscii(char16_t character)
{
    return character >= 0x20 && character <= 0x7e;
}

// A run of other characters, as base64 of UTF-16 with ',' for '/' and no padding.
QByteArray shiftedRun(const QString &run)
{
    // Each UTF-16 unit goes in high byte first: 中 is 4E 2D, in base64 Ti0, so the result is &Ti0-.
    QByteArray utf16;
    for (const QChar character : run) {
        utf16.append(char(character.unicode() >> 8));
        utf16.append(char(character.unicode() & 0xff));
    }
    return '&' + utf16.toBase64(QByteArray::OmitTrailingEquals).replace('/', ',') + '-';
}

} // namespace

QByteArray imapFolderName(const QString &folder)
{
    QByteArray name;
    QString run;
    for (const QChar character : folder) {
        if (isPrintableAscii(character.unicode())) {
            // The run collected so far has to be written before the plain character to keep the
            // order: 中A& becomes &Ti0-A&-, the last & escaped because a bare one would open a run.
            if (!run.isEmpty()) {
                name += shiftedRun(run);
                run.clear();
            }
            name += character == QLatin1Char('&') ? QByteArray("&-") : QByteArray(1, char(character.unicode()));
        } else {
            run += character;
        }
    }
    if (!run.isEmpty())
        name += shiftedRun(run);
    return name;
}

QString folderOfImapName(const QByteArray &name)
{
    QString folder;
    for (qsizetype at = 0; at < name.size(); ++at) {
        if (name.at(at) != '&') {
            folder += QLatin1Char(name.at(at));
            continue;
        }
        const qsizetype end = name.indexOf('-', at + 1);
        // A run with no closing '-' cannot be decoded, so the whole name is returned as it came.
        if (end < 0)
            return QString::fromUtf8(name);
        const QByteArray utf16 = QByteArray::fromBase64(name.mid(at + 1, end - at - 1).replace(',', '/'));
        if (end == at + 1)
            folder += QLatin1Char('&');
        for (qsizetype byte = 0; byte + 1 < utf16.size(); byte += 2)
            folder += QChar(char16_t((uchar(utf16.at(byte)) << 8) | uchar(utf16.at(byte + 1))));
        at = end;
    }
    return folder;
}

// error must point to a string, as it is written without a test; on success it is left untouched.
std::optional<MailAccount> mailAccountOfUrl(const QString &text, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("imaps") && scheme != QLatin1String("imap")) || url.host().isEmpty()
        || url.userName().isEmpty()) {
        *error = QStringLiteral("邮箱地址应为 imaps://用户名@服务器[:端口]/文件夹（imap:// 表示 STARTTLS）：%1").arg(text);
        return std::nullopt;
    }
    if (!url.password().isEmpty()) {
        *error = QStringLiteral("邮箱地址中不能含密码，请用环境变量 TAVREL_MAIL_PASSWORD 给出");
        return std::nullopt;
    }
    MailAccount account;
    account.security = scheme == QLatin1String("imaps") ? MailAccount::Security::ImplicitTls : MailAccount::Security::StartTls;
    account.host = url.host();
    account.port = url.port(account.security == MailAccount::Security::ImplicitTls ? 993 : 143);
    account.user = url.userName();
    // Drops the leading slash; when nothing follows it, the account keeps its default folder.
    const QString folder = url.path().mid(1);
    if (!folder.isEmpty())
        account.folder = folder;
    return account;
}
