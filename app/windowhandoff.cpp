#include "app/windowhandoff.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QSettings>

namespace {

constexpr int answerMs = 2000;

} // namespace

WindowHandOff::WindowHandOff(QObject *parent)
    : QObject(parent)
{
    server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server.nextPendingConnection())
            receive(socket);
    });
}

QString WindowHandOff::serverName()
{
    // The settings' file tells one user's (or one test's) windows from another's.
    const QByteArray where = QSettings().fileName().toUtf8() + '\n' + qgetenv("DISPLAY") + '\n'
                             + qgetenv("WAYLAND_DISPLAY");
    const QByteArray hash = QCryptographicHash::hash(where, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("tavrel-") + QString::fromLatin1(hash);
}

bool WindowHandOff::becomeTheWindow(const QStringList &paths)
{
    // Starts at the same moment take turns: the first listens, the next finds it.
    QLockFile turn(QDir(QDir::tempPath()).filePath(serverName() + QStringLiteral(".lock")));
    turn.setStaleLockTime(answerMs * 5);
    turn.lock();
    if (handToRunningWindow(paths))
        return false;
    // Nothing answers: a socket there was left by a window that was killed.
    QLocalServer::removeServer(serverName());
    return server.listen(serverName());
}

bool WindowHandOff::handToRunningWindow(const QStringList &paths)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(answerMs))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << paths;
    socket.write(message);
    if (!socket.waitForBytesWritten(answerMs))
        return false;
    socket.disconnectFromServer();
    return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(answerMs);
}

void WindowHandOff::receive(QLocalSocket *socket)
{
    // Read whole once the start has said everything and gone.
    const auto take = [this, socket] {
        QStringList paths;
        QDataStream in(socket->readAll());
        in >> paths;
        socket->deleteLater();
        if (in.status() == QDataStream::Ok)
            emit pathsHandedOver(paths);
    };
    if (socket->state() == QLocalSocket::UnconnectedState)
        take();
    else
        connect(socket, &QLocalSocket::disconnected, this, take);
}
