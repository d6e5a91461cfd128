#pragma once

#include "invoicefacts/textfacts.h"

#include <QImage>
#include <QList>

#include <optional>

// How much OCR may do on a page, counted in work rather than time: the pieces of text the
// engine recognises, a line each with its LSTM models. An invoice takes 10 to 60; a
// picture of mostly noise is given up on at the same point however busy the machine is,
// so that the same picture always gives the same words.
inline constexpr int defaultOcrLineBudget = 200;

// Whether the page looks like paper with print on it, judged from a small copy: mostly
// light, with some dark ink (the sheet in a photo, not the table it lies on). A photograph
// of anything else, or a page of one colour, is not worth reading: OCR would spend
// seconds finding nothing.
bool looksPrinted(const QImage &page);

// The words of a page picture, read by OCR (Tesseract, with its Simplified Chinese and
// English models) from a grey copy scaled to what OCR reads best (a photo's sheet
// flattened, its light evened, seals lifted), with their boxes in the pixels of the page
// it read. Nothing when OCR cannot run here (no models), or when it did not
// finish within its budget. The models are loaded once per process, on first use.
std::optional<QList<PageText>> ocrPageText(const QImage &page, int lineBudget = defaultOcrLineBudget);
