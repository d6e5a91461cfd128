#pragma once

#include "invoicefacts/textfacts.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The threads the models may run on: one in a render worker, where the workers are the
// parallel part; a process that reads alone may give them more.
void setTextLineThreads(int threads);

// Reads the lines of text on a page with a pair of neural models: a detector that marks
// where text is and a recogniser that reads each line it found (PP-OCR's Chinese models,
// rewritten at build time for OpenCV's DNN module). Each line comes back whole, its box
// in the page's pixels.
class TextLineReader
{
public:
    ~TextLineReader();

    // The models in folder (detector.onnx, recogniser-WIDTH.onnx, keys.txt); nothing when
    // any of them is missing or does not load.
    static std::unique_ptr<TextLineReader> load(const QString &folder);
    // Where the program keeps its models: the folder TAVREL_OCR_MODELS names where it is
    // set; else beside the program where it carries them (the build folder, Windows), else
    // in its shared data folder.
    static QString installedModelFolder();

    // Nothing when the page cannot be read (no memory) or has more lines than mostLines
    // (a picture of noise, not print); an empty list for a page without text.
    std::optional<QList<PageText>> readLines(const QImage &page, int mostLines);

    // The text of one picture of a single line, as it stands; for checking the models.
    QString readLine(const QImage &line);

private:
    struct Models;
    explicit TextLineReader(std::unique_ptr<Models> models);

    std::unique_ptr<Models> models;
};
