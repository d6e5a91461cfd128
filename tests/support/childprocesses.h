#pragma once

#include <QByteArray>
#include <QList>

// The processes that parent (this one when 0) has started whose name begins with name
// (Linux; none elsewhere): the render workers, for the tests and the benchmark to look at.
QList<qint64> childProcesses(const QByteArray &name = {}, qint64 parent = 0);
