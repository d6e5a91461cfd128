#pragma once

#include <QByteArray>
#include <QList>

// Assembles a small PDF from hand-written objects, numbering them from 1 and
// computing the cross-reference table, so fixtures can describe exactly the
// structure a test needs (broken pages, non-embedded fonts, encryption).
class RawPdf
{
public:
    // Adds an object body (without "n 0 obj"/"endobj") and returns its number.
    int add(const QByteArray &body);
    // Adds an object whose body is a dictionary followed by a stream.
    int addStream(const QByteArray &dictionaryEntries, const QByteArray &data);
    // Reserves a number for an object whose body is set later with set().
    int reserve();
    void set(int number, const QByteArray &body);

    // The whole file; trailerEntries are added to the trailer dictionary
    // beside /Size and /Root (the catalog is expected to be object 1).
    QByteArray bytes(const QByteArray &trailerEntries = {}) const;

private:
    QList<QByteArray> objects;
};

// Object reference "n 0 R".
QByteArray ref(int number);
