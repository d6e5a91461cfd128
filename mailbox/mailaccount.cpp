#include "mailbox/mailaccount.h"

#include <QUrl>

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
    return serverUrl() + QString::fromLatin1(QUrl::toPercentEncoding(folder));
}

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
    const QString folder = url.path().mid(1);
    if (!folder.isEmpty())
        account.folder = folder;
    return account;
}
