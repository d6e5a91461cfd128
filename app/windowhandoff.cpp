#include "app/windowhandoff.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QSettings>
#include <QTimer>
#include <QtEndian>

#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int answerMs = 2000;
// A window busy with a batch may take a while to get to a later start.
constexpr int acknowledgementMs = 10'000;
constexpr char acknowledgement = '\x06';
constexpr int sizeBytes = 4;

#ifdef Q_OS_UNIX
// A folder of this user's own that no one else may enter, reached without a link.
bool isPrivateFolder(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}
#endif

// Where the socket and the lock live; empty where there is no folder to trust.
QString handOffFolder()
{
#ifdef Q_OS_UNIX
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    const QString own = QDir::temp().filePath(QStringLiteral("tavrel-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700); // where it is there already, it is checked
    return isPrivateFolder(own) ? own : QString();
#else
    // Named pipes of the user's session, open to the user alone (UserAccessOption).
    return QDir::tempPath();
#endif
}

quint32 sizeOf(const QByteArray &header)
{
    return qFromBigEndian<quint32>(header.constData());
}

} // namespace

WindowHandOff::WindowHandOff(QObject *parent)
    : QObject(parent)
{
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.setMaxPendingConnections(maxConnections);
    connect(&server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server.nextPendingConnection())
            receive(socket);
    });
}

QString WindowHandOff::serverName()
{
    const QString folder = handOffFolder();
    if (folder.isEmpty())
        return {};
    // The settings' file tells one user's (or one test's) windows from another's.
    const QByteArray where = QSettings().fileName().toUtf8() + '\n' + qgetenv("DISPLAY") + '\n'
                             + qgetenv("WAYLAND_DISPLAY");
    const QByteArray hash = QCryptographicHash::hash(where, QCryptographicHash::Sha256).toHex().left(16);
#ifdef Q_OS_UNIX
    return QDir(folder).filePath(QStringLiteral("tavrel-") + QString::fromLatin1(hash));
#else
    return QStringLiteral("tavrel-") + QString::fromLatin1(hash);
#endif
}

bool WindowHandOff::becomeTheWindow(const QStringList &paths)
{
    const QString name = serverName();
    if (name.isEmpty())
        return true; // a window of its own, which later starts cannot reach
    ownWindowReason.clear();
    // Starts at the same moment take turns: the first listens, the next finds it. A lock
    // whose owner is gone is taken over; one that stays held is left to its owner.
    QLockFile turn(QDir(handOffFolder()).filePath(QFileInfo(name).fileName() + QStringLiteral(".lock")));
    turn.setStaleLockTime(answerMs * 5);
    if (!turn.tryLock(answerMs * 5)) {
        ownWindowReason = QStringLiteral("已打开的窗口没有回应，文件已在这个新窗口中打开");
        return true;
    }
    bool reached = false;
    if (handToRunningWindow(name, paths, reached))
        return false;
    // A window that took the start but did not answer is there, only busy: this start
    // is a window of its own rather than take that one's socket away.
    if (reached) {
        ownWindowReason = QStringLiteral("已打开的窗口正忙，没有及时接收文件，文件已在这个新窗口中打开");
        return true;
    }
    // Nothing answers: a socket there was left by a window that was killed.
    QLocalServer::removeServer(name);
    server.listen(name);
    return true;
}

bool WindowHandOff::handToRunningWindow(const QString &name, const QStringList &paths, bool &reached)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(answerMs))
        return false;
    reached = true;
    socket.write(message(paths));
    // A message of many parts may take several writes, each as the window reads.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(answerMs))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(acknowledgementMs))
            return false;
    }
    return socket.read(1) == QByteArray(1, acknowledgement);
}

namespace {

QByteArray framed(const QByteArray &body)
{
    QByteArray size(sizeBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), size.data());
    return size + body;
}

QByteArray partBody(const QStringList &paths, bool more)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint32(paths.size());
    for (const QString &path : paths)
        out << path;
    out << quint8(more);
    return body;
}

// What a path takes in a part: its length and its UTF-16.
qint64 streamedSize(const QString &path)
{
    return 4 + 2 * qint64(path.size());
}

} // namespace

QByteArray WindowHandOff::message(const QStringList &paths)
{
    // Count and flag, then as many paths as fit in each part.
    constexpr qint64 partOverhead = 5;
    QByteArray message;
    QStringList part;
    qint64 partSize = partOverhead;
    for (const QString &path : paths) {
        if (!part.isEmpty() && partSize + streamedSize(path) > maxMessageBytes) {
            message += framed(partBody(part, true));
            part.clear();
            partSize = partOverhead;
        }
        part.append(path);
        partSize += streamedSize(path);
    }
    return message + framed(partBody(part, false));
}

std::optional<WindowHandOff::Part> WindowHandOff::partOf(const QByteArray &body)
{
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 count = 0;
    in >> count;
    // Counted before anything is made for them: a list reads its count and reserves it.
    if (in.status() != QDataStream::Ok || count > quint32(maxPaths))
        return std::nullopt;
    Part part;
    for (quint32 index = 0; index < count; ++index) {
        QString path;
        in >> path;
        part.paths.append(path);
    }
    quint8 more = 0;
    in >> more;
    if (in.status() != QDataStream::Ok || !in.atEnd() || more > 1)
        return std::nullopt;
    part.more = more == 1;
    return part;
}

void WindowHandOff::receive(QLocalSocket *socket)
{
    if (connections >= maxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++connections;
    connect(socket, &QObject::destroyed, this, [this] { --connections; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A start says all it has at once, part after part: one that holds on is dropped.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    deadline->start(connectionDeadlineMs);
    socket->setReadBufferSize(sizeBytes + maxMessageBytes);
    auto received = std::make_shared<QStringList>();
    connect(socket, &QLocalSocket::readyRead, this,
            [this, socket, deadline, received] { readFrom(socket, *deadline, *received); });
    readFrom(socket, *deadline, *received);
}

void WindowHandOff::readFrom(QLocalSocket *socket, QTimer &deadline, QStringList &received)
{
    while (socket->bytesAvailable() >= sizeBytes) {
        const quint32 size = sizeOf(socket->peek(sizeBytes));
        if (size > quint32(maxMessageBytes)) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < sizeBytes + qint64(size))
            return;
        socket->read(sizeBytes);
        const std::optional<Part> part = partOf(socket->read(size));
        if (!part || received.size() + part->paths.size() > maxPaths) {
            socket->abort();
            return;
        }
        received += part->paths;
        deadline.start(connectionDeadlineMs);
        if (!part->more) {
            deadline.stop();
            handOn(socket, std::exchange(received, {}));
            return;
        }
    }
}

void WindowHandOff::handOn(QLocalSocket *socket, const QStringList &paths)
{
    socket->write(QByteArray(1, acknowledgement));
    socket->disconnectFromServer();
    // Adding shows progress and may ask about repeats: event loops of their own, in which
    // this socket's deferred deletion would run while its handler has yet to return. The
    // paths are handed on once the handler is over.
    QMetaObject::invokeMethod(
            this, [this, paths] { emit pathsHandedOver(paths); }, Qt::QueuedConnection);
}
