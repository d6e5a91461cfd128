#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Reads a PDF file back with the PDF library, as a viewer would.
struct PdfPages
{
    // -1 when the file does not open.
    static int count(const QString &path);
    // Size of a page in points.
    static QSizeF pageSize(const QString &path, int index);
    // A page rendered at dpi, RGB32.
    static QImage render(const QString &path, int index, double dpi);
    // The text of a page, as a reader selects it.
    static QString text(const QString &path, int index);
    struct Word
    {
        QString text;
        QRectF box; // in points, from the page's top left
        QList<QRectF> characters; // each character's box, in the order of text
    };
    // The words of a page, each where it is printed.
    static QList<Word> words(const QString &path, int index);
    // The files of the installed faces that draw the fonts the file names without embedding.
    static QStringList substituteFontFiles(const QString &path);
};
