#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <optional>

class QLocalSocket;
class QTimer;

// One window for each user's settings and display: a start while the window runs hands
// its files to that window, which raises itself, and ends. The socket and the lock that
// lets starts at the same moment take turns live in a folder only the user may enter
// (XDG_RUNTIME_DIR, else a folder of the user's own, checked before use); where there is
// none to trust, each start opens its own window. A socket left by a killed window is
// removed and a stale lock taken over. A start with many paths (a month's folder opened
// with the program) sends them in parts, which the window takes as one batch. Each later
// start is read under limits (the size of each part, its paths, its time, how many at
// once), answered once its paths are taken, and dropped when it misbehaves; the window
// goes on listening.
class WindowHandOff : public QObject
{
    Q_OBJECT

public:
    // Of one part of a start's message.
    static constexpr qint64 maxMessageBytes = 64 * 1024;
    // Of a whole start, in all its parts.
    static constexpr int maxPaths = 100'000;
    static constexpr int maxConnections = 8;
    // For each part to arrive.
    static constexpr int connectionDeadlineMs = 5000;

    explicit WindowHandOff(QObject *parent = nullptr);

    // Hands paths (absolute) to the running window and returns false, the caller to end;
    // or, where none runs, starts listening for later starts and returns true.
    bool becomeTheWindow(const QStringList &paths);
    // Why this start is a window of its own although another may run, in the user's words;
    // empty where it is the only one.
    QString whyAWindowOfItsOwn() const { return ownWindowReason; }

    // Where the socket is: the same for every start with these settings on this display;
    // empty where there is no folder to trust.
    static QString serverName();

    // A start's message: the paths in parts, each framed by its size and saying whether
    // more follow.
    static QByteArray message(const QStringList &paths);
    struct Part
    {
        QStringList paths;
        bool more = false; // another part follows
    };
    // A part of a message, its body without its size; nothing for anything else.
    static std::optional<Part> partOf(const QByteArray &body);

signals:
    // A later start handed these over; none to only raise the window.
    void pathsHandedOver(const QStringList &paths);

private:
    // Whether the window at name took the paths; reached, whether one took the connection.
    static bool handToRunningWindow(const QString &name, const QStringList &paths, bool &reached);
    void receive(QLocalSocket *socket);
    // Takes the parts that have come; received holds the paths of those before.
    void readFrom(QLocalSocket *socket, QTimer &deadline, QStringList &received);
    void handOn(QLocalSocket *socket, const QStringList &paths);

    QLocalServer server;
    int connections = 0;
    QString ownWindowReason;
};
