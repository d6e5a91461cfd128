#pragma once

#include <QImage>
#include <QString>

// Whether the file holds a picture that the program reads (JPEG, PNG, BMP, TIFF, WebP),
// by its content.
bool isInvoicePicture(const QString &path);

// A photo or scan of a paper invoice as an invoice page: upright as the camera's
// orientation tag says, on white where it is transparent, in RGB32, the first page of a
// multi-page TIFF. A picture larger than the pixel budget is decoded scaled down to it,
// never whole. Null when the file is damaged or holds no picture.
QImage readInvoicePicture(const QString &path);
