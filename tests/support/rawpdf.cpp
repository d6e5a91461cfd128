/*
 * Collects object bodies in a list and serialises them as a complete PDF. An object's number is
 * its list position plus one, so objects must never be removed or reordered once a reference to
 * them is written.
 */
#include "tests/support/rawpdf.h"

int RawPdf::add(const QByteArray &body)
{
    objects.append(body);
    return int(objects.size());
}

int RawPdf::addStream(const QByteArray &dictionaryEntries, const QByteArray &data)
{
    return add("<< " + dictionaryEntries + " /Length " + QByteArray::number(data.size())
               + " >>\nstream\n" + data + "\nendstream");
}

// Holds the place with an empty body, letting earlier objects refer to one that is written later.
int RawPdf::reserve()
{
    return add({});
}

void RawPdf::set(int number, const QByteArray &body)
{
    objects[number - 1] = body;
}

QByteArray RawPdf::bytes(const QByteArray &trailerEntries) const
{
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended: the header is 15 bytes, so object 1 is listed as
        // 0000000015.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xrefOffset = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R "
           + trailerEntries + " >>\nstartxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return pdf;
}

QByteArray ref(int number)
{
    return QByteArray::number(number) + " 0 R";
}
