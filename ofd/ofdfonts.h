#pragma once

#include <QString>
#include <QStringList>

// The installed font families that draw text set in a font the file names but does not
// embed, best first. Chinese faces (宋体, 楷体, 黑体 and their Latin names) map to the
// installed face of their style; other names go through the system's own font
// substitution, which knows metric-compatible faces (Courier New, Times New Roman,
// Arial). A Song face always follows, for the Chinese characters a Latin face lacks.
QStringList installedFamiliesFor(const QString &fontName, const QString &familyName);
