#pragma once

#include "rendering/loadfailure.h"

#include <QImage>
#include <QString>

// Whether the file holds a picture that the program reads (JPEG, PNG, BMP, TIFF, WebP),
// by its content.
bool isInvoicePicture(const QString &path);

// A photo or scan of a paper invoice as an invoice page: upright as the camera's
// orientation tag says (in JPEG, TIFF, PNG and WebP), on white where it is transparent,
// in RGB32, the first page of a multi-page TIFF. A picture larger than the pixel budget
// is scaled down to it: while decoding where the format allows, else within a memory
// limit of its own. Null, with the failure, when the file is damaged, cut short (no pixel
// the file does not describe reaches a page) or holds no picture.
QImage readInvoicePicture(const QString &path, LoadFailure *failure = nullptr);
