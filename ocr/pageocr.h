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
// light, with some dark ink, as against the paper's own brightness however dimly it was
// lit (the sheet in a photo, not the table it lies on). A photograph
// of anything else, or a page of one colour, is not worth reading: OCR would spend
// seconds finding nothing.
bool looksPrinted(const QImage &page);

// Which OCR read a page: the text-line models the program carries, or, where they are
// missing, Tesseract with the system's language models.
enum class OcrReader : quint8 {
    None,
    TextLineModels,
    Tesseract,
};

struct OcrText
{
    QList<PageText> words;
    OcrReader reader = OcrReader::None;
};

// The text of a page picture, read by OCR from the sheet in it (a photo's sheet flattened,
// seals lifted): whole lines by the text-line models (TextLineReader) where the program
// has them, else words by Tesseract (Simplified Chinese and English) from a grey copy at
// the size it reads best. Boxes are in the pixels of the page read. Nothing when no OCR
// can run here, or when it did not finish within its budget. The models are loaded once
// per process, on first use.
std::optional<OcrText> ocrPageText(const QImage &page, int lineBudget = defaultOcrLineBudget);
// The same by the reader given; nothing where it cannot run here.
std::optional<OcrText> ocrPageTextBy(OcrReader reader, const QImage &page, int lineBudget = defaultOcrLineBudget);

// Which OCR ocrPageText uses here: the models where they load, else Tesseract, else none.
OcrReader availableOcrReader();
// The same judged by the files installed alone, without loading anything: for the window,
// to say which OCR a worker that ended midway was reading with.
OcrReader installedOcrReader();
