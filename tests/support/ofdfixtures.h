#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// OFD packages for the tests and the benchmark, written here with QuaZip.
namespace OfdFixtures {

// A 100 x 60 mm invoice page. On it, in millimetres:
// - a background template: a red frame of 1 mm lines around (5, 5, 90, 50);
// - a green-filled path built of M, L, B, Q, A and C commands over (10, 10)-(30, 25);
// - "发票发票" in 宋体 (not embedded), 8 mm, black, at x 40 .. 80, baseline 20, spaced
//   with DeltaX in the "g" shorthand;
// - a blue PNG picture over (60, 35, 20, 10);
// - a watermark annotation: a grey filled square over (10, 40, 10, 10);
// - a seal: a red PNG stamp over (80, 40, 15, 15), carried in the signature's DER.
QByteArray invoice();

// An invoice as they usually come, like Fixtures::invoice(number): 240 x 140 mm, a
// title, a ruled table, five lines of Chinese text and a red oval seal with its text.
QByteArray typicalInvoice(int number = 1);

// The parts of invoice(), for tests that damage one of them.
QMap<QString, QByteArray> invoiceParts();

// A ZIP package of the given entries. With a name codec, names are written in it and
// without the UTF-8 flag, as Chinese zip tools write them.
QByteArray package(const QMap<QString, QByteArray> &entries, const char *nameCodec = nullptr);

// The parts of invoice() with only its page left, the page's layers replaced by content
// (the XML inside <ofd:Content>) and resources (XML inside <ofd:Res BaseLoc="Res">) added
// to its public resources: one construct at a time. Its font 3 is 宋体.
QMap<QString, QByteArray> pageParts(const QByteArray &content, const QByteArray &resources = {});

// A 16 x 16 JBIG2 file, MMR-coded: white, with a black square over pixels 4 to 11 of
// each side.
QByteArray jbig2Square();

// A DER SEQUENCE of an IA5String naming the type and an OCTET STRING of the picture, as
// the seal's picture is carried inside a signed value.
QByteArray signedValueWithPicture(const QByteArray &picture);

} // namespace OfdFixtures
