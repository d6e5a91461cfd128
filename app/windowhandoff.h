#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <optional>

class QLocalSocket;

// One window for each user's settings and display: a start while the window runs hands
// its files to that window, which raises itself, and ends. The socket and the lock that
// lets starts at the same moment take turns live in a folder only the user may enter
// (XDG_RUNTIME_DIR, else a folder of the user's own, checked before use); where there is
// none to trust, each start opens its own window. A socket left by a killed window is
// removed and a stale lock taken over. Each later start is read under limits (its size,
// its paths, its time, how many at once), answered once its paths are taken, and
// dropped when it misbehaves; the window goes on listening.
class WindowHandOff : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maxMessageBytes = 64 * 1024;
    static constexpr int maxPaths = 2000;
    static constexpr int maxConnections = 8;
    static constexpr int connectionDeadlineMs = 5000;

    explicit WindowHandOff(QObject *parent = nullptr);

    // Hands paths (absolute) to the running window and returns false, the caller to end;
    // or, where none runs, starts listening for later starts and returns true.
    bool becomeTheWindow(const QStringList &paths);

    // Where the socket is: the same for every start with these settings on this display;
    // empty where there is no folder to trust.
    static QString serverName();

    // A start's message: the paths, framed by their size.
    static QByteArray message(const QStringList &paths);
    // The paths of a message's body (without its size); nothing for anything else.
    static std::optional<QStringList> pathsOf(const QByteArray &body);

signals:
    // A later start handed these over; none to only raise the window.
    void pathsHandedOver(const QStringList &paths);

private:
    // Whether the window at name took the paths; reached, whether one took the connection.
    static bool handToRunningWindow(const QString &name, const QStringList &paths, bool &reached);
    void receive(QLocalSocket *socket);
    void readFrom(QLocalSocket *socket);

    QLocalServer server;
    int connections = 0;
};
