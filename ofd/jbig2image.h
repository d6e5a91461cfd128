#pragma once

#include <QByteArray>
#include <QImage>

// The first page of a JBIG2 picture (a file with its header, or a bare stream of
// segments as OFD and PDF embed them), black on white; null when it does not decode or
// is larger than maxPixels.
QImage decodeJbig2(const QByteArray &bytes, qint64 maxPixels);

// Whether bytes start as a JBIG2 file does.
bool isJbig2File(const QByteArray &bytes);
