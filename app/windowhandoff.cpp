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
    // Starts at the same moment take turns: the first listens, the next finds it. A lock
    // whose owner is gone is taken over; one that stays held is left to its owner.
    QLockFile turn(QDir(handOffFolder()).filePath(QFileInfo(name).fileName() + QStringLiteral(".lock")));
    turn.setStaleLockTime(answerMs * 5);
    if (!turn.tryLock(answerMs * 5))
        return true;
    bool reached = false;
    if (handToRunningWindow(name, paths, reached))
        return false;
    // A window that took the start but did not answer is there, only busy: this start
    // is a window of its own rather than take that one's socket away.
    if (reached)
        return true;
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
    if (!socket.waitForBytesWritten(answerMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(acknowledgementMs))
            return false;
    }
    return socket.read(1) == QByteArray(1, acknowledgement);
}

QByteArray WindowHandOff::message(const QStringList &paths)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint32(paths.size());
    for (const QString &path : paths)
        out << path;
    QByteArray framed(sizeBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), framed.data());
    return framed + body;
}

std::optional<QStringList> WindowHandOff::pathsOf(const QByteArray &body)
{
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 count = 0;
    in >> count;
    // Counted before anything is made for them: a list reads its count and reserves it.
    if (in.status() != QDataStream::Ok || count > quint32(maxPaths))
        return std::nullopt;
    QStringList paths;
    for (quint32 index = 0; index < count; ++index) {
        QString path;
        in >> path;
        paths.append(path);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return paths;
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
    // A start says all it has at once: one that holds on is dropped.
    QTimer::singleShot(connectionDeadlineMs, socket, [socket] { socket->abort(); });
    socket->setReadBufferSize(sizeBytes + maxMessageBytes);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    readFrom(socket);
}

void WindowHandOff::readFrom(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < sizeBytes)
        return;
    const quint32 size = sizeOf(socket->peek(sizeBytes));
    if (size > quint32(maxMessageBytes)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < sizeBytes + qint64(size))
        return;
    socket->read(sizeBytes);
    const std::optional<QStringList> paths = pathsOf(socket->read(size));
    if (!paths) {
        socket->abort();
        return;
    }
    socket->write(QByteArray(1, acknowledgement));
    socket->disconnectFromServer();
    // Adding shows progress and may ask about repeats: event loops of their own, in which
    // this socket's deferred deletion would run while its handler has yet to return. The
    // paths are handed on once the handler is over.
    QMetaObject::invokeMethod(
            this, [this, handed = *paths] { emit pathsHandedOver(handed); }, Qt::QueuedConnection);
}
