/*
 * Finds a process's direct children by reading the stat file of each numbered folder in /proc.
 */
#include "tests/support/childprocesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

QList<qint64> childProcesses(const QByteArray &name, qint64 parent)
{
    QList<qint64> children;
    const QByteArray self = QByteArray::number(parent ? parent : QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and the open; it is then passed over.
        if (!pid.at(0).isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so fields count from its end.
        const QByteArray line = stat.readAll();
        const QByteArray processName = line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1);
        // For "42 (my app) S 7 ..." the rest is "S 7 ...", whose field 1 is the parent, 7. Linux
        // keeps 15 bytes of a name, so a longer one finds nothing.
        if (processName.startsWith(name) && line.mid(line.lastIndexOf(')') + 2).split(' ').value(1) == self)
            children.append(pid.toLongLong());
    }
    return children;
}
