#pragma once

#include <QByteArray>

// The picture of an electronic seal inside a signature's signed value (DER): the bytes of
// the first PNG, JPEG, BMP or OFD it carries, or nothing. Lengths are checked against
// the data, never trusted.
QByteArray sealPictureOf(const QByteArray &signedValue);
