#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// One window for each user's settings and display: a start while the window runs hands
// its files to that window, which raises itself, and ends. The window listens on a local
// socket only its user may reach; a socket left by a killed window is removed, and starts
// at the same moment take turns, so that one of them becomes the window.
class WindowHandOff : public QObject
{
    Q_OBJECT

public:
    explicit WindowHandOff(QObject *parent = nullptr);

    // Hands paths (absolute) to the running window and returns false, the caller to end;
    // or, where none runs, starts listening for later starts and returns true.
    bool becomeTheWindow(const QStringList &paths);

    // The socket's name: the same for every start with these settings on this display.
    static QString serverName();

signals:
    // A later start handed these over; none to only raise the window.
    void pathsHandedOver(const QStringList &paths);

private:
    bool handToRunningWindow(const QStringList &paths);
    void receive(QLocalSocket *socket);

    QLocalServer server;
};
