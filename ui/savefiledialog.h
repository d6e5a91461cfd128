#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Qt's save dialog, as QFileDialog::getSaveFileName shows it, that never takes one of the
// originals: a name that is one of them is refused in the dialog, with the reason, before
// Qt asks whether to replace the file, and the user chooses again. Empty when cancelled.
// chosenFilter, where given, holds the filter to open on and gets the one chosen.
QString chooseSavePath(QWidget *parent, const QString &title, const QString &proposed, const QString &filters,
                       QString *chosenFilter, const QStringList &originals);
