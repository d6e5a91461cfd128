#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <iosfwd>

// Writes the one start-up line about the POPPLER_DATA that this process inherited.
void writeInheritedPopplerDataLine(std::ostream &out);

// The variables that point the PDF library at its data and fonts, in the order in
// which they are set, for a program installed in applicationDir.
QList<QPair<QByteArray, QString>> popplerEnvironmentFor(const QString &applicationDir);

// Sets those variables in this process, overwriting inherited values; text that is not
// ASCII reaches them as UTF-8.
void setPopplerEnvironmentFor(const QString &applicationDir);

// The same for the running executable's directory. Needs the application object.
void setupPopplerEnvironment();
