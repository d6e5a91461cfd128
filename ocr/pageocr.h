#pragma once

#include "invoicefacts/textfacts.h"

#include <QImage>
#include <QList>

#include <chrono>
#include <optional>

// The words of a page picture, read by OCR (Tesseract, with its Simplified Chinese and
// English models) from a grey copy scaled to what OCR reads best, with their boxes in
// the picture's pixels. Nothing when OCR cannot run here (no models), or when it did not
// finish within budget. The models are loaded once per process, on first use.
std::optional<QList<PageText>> ocrPageText(const QImage &page, std::chrono::milliseconds budget);
