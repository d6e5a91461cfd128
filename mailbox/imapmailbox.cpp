/*
 * Asks an IMAP server for folders, UIDs and messages and parses its raw answers. Each request goes
 * through run, which sets up a new libcurl handle, collects the answer in a Transfer up to a byte
 * limit, and records the outcome in lastError and tooLarge; a caller reads these before the next
 * call replaces them. An empty optional, or false from fetch, means failure. The calls block, and
 * another thread can end one early through the cancelled flag, which the progress callback polls.
 * UIDs hold only under the UIDVALIDITY they were read with.
 */
#include "mailbox/imapmailbox.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <curl/curl.h>

#include <memory>

namespace {

constexpr long connectSeconds = 15;
// A server that sends nothing for this long has stalled: the call ends, and what is left
// is fetched next time.
constexpr long stallSeconds = 30;
// Caps the whole call even while data still flows, unlike the stall limit.
constexpr long callSeconds = 300;

// State shared by the two libcurl callbacks during one transfer; it has to outlive
// curl_easy_perform.
struct Transfer
{
    QByteArray received;
    qint64 mostBytes = 0;
    const std::atomic<bool> *cancelled = nullptr;
    bool tooLarge = false;
};

// libcurl calls this for each piece as it arrives, so the limit is tested against the sum, before
// the piece is kept. Returning fewer bytes than were offered makes libcurl stop with
// CURLE_WRITE_ERROR; tooLarge lets run tell this cause from others.
size_t takeBytes(char *data, size_t size, size_t count, void *context)
{
    auto *transfer = static_cast<Transfer *>(context);
    const size_t bytes = size * count;
    if (transfer->received.size() + qint64(bytes) > transfer->mostBytes) {
        transfer->tooLarge = true;
        return 0; // ends the transfer
    }
    transfer->received.append(data, qsizetype(bytes));
    return bytes;
}

int progressed(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Any value but 0 ends the transfer with CURLE_ABORTED_BY_CALLBACK, which problemOf words as
    // cancelled.
    return static_cast<Transfer *>(context)->cancelled->load() ? 1 : 0;
}

void initialiseCurl()
{
    // A static local is initialised once, even when several threads build mailboxes at the same
    // time.
    [[maybe_unused]] static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

// What went wrong, in the user's words, with what the library said after it.
QString problemOf(CURLcode code, const char *said, bool tooLarge)
{
    const QString detail = QString::fromUtf8(*said ? said : curl_easy_strerror(code));
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("邮箱的用户名或密码不正确");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("邮件服务器的证书无法验证，未连接：%1").arg(detail);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("邮件服务器不支持加密连接（STARTTLS），未以明文连接");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("无法与邮件服务器建立加密连接：%1").arg(detail);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("邮件服务器无响应，已超时；其余邮件下次再收");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("已取消");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("无法连接邮件服务器：%1").arg(detail);
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
        // A write error without tooLarge gets the general message below.
        if (tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return QStringLiteral("邮件超过 %1 MB，未收取").arg(ImapMailbox::maxMessageBytes >> 20);
        break;
    default:
        break;
    }
    return QStringLiteral("收取邮件失败：%1").arg(detail);
}

} // namespace

ImapMailbox::ImapMailbox(const MailAccount &account, const QString &password, const std::atomic<bool> &cancelled)
    : account(account)
    , password(password)
    , cancelled(cancelled)
{
    initialiseCurl();
}

std::optional<QByteArray> ImapMailbox::run(const QString &url, const QByteArray &command, qint64 mostBytes)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        lastError = QStringLiteral("收取邮件失败：内存不足");
        return std::nullopt;
    }
    Transfer transfer;
    transfer.mostBytes = mostBytes;
    transfer.cancelled = &cancelled;
    char said[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    const QByteArray user = account.user.toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray authority = QFile::encodeName(account.caFile);
    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "imap,imaps");
    curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, secret.constData());
    // STARTTLS or nothing: never a login in clear text.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!authority.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, authority.constData());
    // Without a command, libcurl picks one from the URL: a listing for the server's, a fetch for
    // one with a UID.
    if (!command.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, command.constData());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, callSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    // This refuses a message whose size is announced beforehand; takeBytes enforces the same limit
    // on what really arrives.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(mostBytes));
    // Keeps libcurl from using signals for its timeouts, which does not work well with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, said);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &takeBytes);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progressed);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // Progress is off by default; without this line progressed is never called and cancelling has
    // no effect.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(handle);
    tooLarge = code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && transfer.tooLarge);
    if (code != CURLE_OK) {
        lastError = problemOf(code, said, transfer.tooLarge);
        return std::nullopt;
    }
    lastError.clear();
    return transfer.received;
}

std::optional<QStringList> ImapMailbox::folders()
{
    const std::optional<QByteArray> answer = run(account.serverUrl(), {}, 1 << 20);
    if (!answer)
        return std::nullopt;
    // * LIST (\HasNoChildren) "." INBOX, the name quoted where it must be.
    static const QRegularExpression listed(QStringLiteral("^\\* LIST \\([^)]*\\) (?:\"[^\"]*\"|NIL) (.+)$"));
    QStringList names;
    for (const QByteArray &line : answer->split('\n')) {
        // Trimming removes the carriage return that splitting at the newline leaves, which would
        // otherwise end up in the name.
        const QRegularExpressionMatch match = listed.match(QString::fromUtf8(line).trimmed());
        if (!match.hasMatch())
            continue;
        QString name = match.captured(1);
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        names.append(folderOfImapName(name.toLatin1()));
    }
    return names;
}

std::optional<quint32> ImapMailbox::uidValidity()
{
    // The folder's name as IMAP writes it, quoted, as STATUS takes any.
    QByteArray folder = imapFolderName(account.folder);
    // Backslashes are doubled first, or those added before quotes would be doubled too: a"b
    // becomes a\"b.
    folder.replace('\\', "\\\\").replace('"', "\\\"");
    const std::optional<QByteArray> answer =
            run(account.serverUrl(), QByteArrayLiteral("STATUS \"") + folder + "\" (UIDVALIDITY)", 1 << 16);
    if (!answer)
        return std::nullopt;
    static const QRegularExpression validity(QStringLiteral("UIDVALIDITY (\\d+)"));
    const QRegularExpressionMatch match = validity.match(QString::fromLatin1(*answer));
    // Here the call itself succeeded and left no error, so this method sets one.
    if (!match.hasMatch()) {
        lastError = QStringLiteral("邮箱中没有文件夹“%1”").arg(account.folder);
        return std::nullopt;
    }
    return match.captured(1).toUInt();
}

std::optional<QList<quint32>> ImapMailbox::uidsSince(const QDate &since)
{
    // The date as IMAP writes it, in English whatever the user's language: 1-Nov-2026.
    const QByteArray date = QLocale::c().toString(since, QStringLiteral("d-MMM-yyyy")).toLatin1();
    const std::optional<QByteArray> answer = run(account.folderUrl(), "UID SEARCH SINCE " + date, 16 << 20);
    if (!answer)
        return std::nullopt;
    QList<quint32> uids;
    for (const QByteArray &line : answer->split('\n')) {
        if (!line.startsWith("* SEARCH"))
            continue;
        // For "* SEARCH 4 9" the 8 characters of the prefix go, simplified drops the trailing
        // carriage return, and 4 and 9 remain. An answer without hits gives one empty word, which
        // toUInt rejects, so the list stays empty, which is not a failure.
        for (const QByteArray &word : line.mid(8).simplified().split(' ')) {
            bool number = false;
            const quint32 uid = word.toUInt(&number);
            if (number && uid > 0)
                uids.append(uid);
        }
    }
    return uids;
}

bool ImapMailbox::fetch(quint32 uid, const QString &path)
{
    const std::optional<QByteArray> message =
            run(account.folderUrl() + QStringLiteral("/;UID=%1").arg(uid), {}, maxMessageBytes);
    if (!message)
        return false;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // half message at path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*message) != message->size() || !file.commit()) {
        lastError = QStringLiteral("无法写入临时文件夹");
        return false;
    }
    return true;
}
