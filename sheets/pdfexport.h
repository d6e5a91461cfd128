#pragma once

#include "sheets/sheetpainter.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

// The file name proposed for an export made at the given local time.
QString proposedPdfFileName(const QDateTime &time);

// Writes the sheets of images, two to an A4 portrait page, to a PDF file at path.
// False when the file could not be written completely; then no file of ours is left
// there (a file that could not even be opened is left untouched).
bool writeSheetsPdf(const QString &path, const QList<QImage> &images,
                    ImageDrawing drawing = ImageDrawing::OwnResolution);
