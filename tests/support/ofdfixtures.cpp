/*
 * Builds small OFD packages in memory: XML parts held as text, pictures drawn by png and a seal
 * wrapped in DER, zipped by package. invoiceParts gives the base set, a map from entry name to
 * bytes; pageParts and typicalInvoice change a copy, dropping the template, the annotation and the
 * reference to the signatures and putting in a page of their own. They edit the XML by replacing
 * exact strings, so a string reworded in a constant has to be reworded there too, or the
 * replacement does nothing. jbig2Square stands apart and writes a JBIG2 image by hand.
 */
#include "tests/support/ofdfixtures.h"

#include "tests/support/fixtures.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QtEndian>
#include <QImage>

namespace {

// The round picture is a disc about (30, 30) on a transparent ground, which needs the alpha of
// ARGB32. The comparison is strict, so its middle row runs from x = 3 to 57.
QByteArray png(const QColor &colour, bool round)
{
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(round ? Qt::transparent : colour);
    if (round) {
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 60; ++x) {
                if ((x - 30) * (x - 30) + (y - 30) * (y - 30) < 28 * 28)
                    image.setPixelColor(x, y, colour);
            }
        }
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A length under 128 is a single byte. A longer one starts with 0x80 plus the count of length
// bytes, then has the length, highest byte first, which is why the loop prepends: 300 becomes 82
// 01 2C.
QByteArray derLength(qsizetype length)
{
    if (length < 0x80)
        return QByteArray(1, char(length));
    QByteArray bytes;
    for (qsizetype rest = length; rest > 0; rest >>= 8)
        bytes.prepend(char(rest & 0xff));
    return char(0x80 | bytes.size()) + bytes;
}

// Wraps content that is already encoded, so nested values are built from the inside out and an
// outer length counts finished inner bytes.
QByteArray der(char tag, const QByteArray &content)
{
    return tag + derLength(content.size()) + content;
}

const char ofdXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ofd:OFD xmlns:ofd="http://www.ofdspec.org/2016" Version="1.1" DocType="OFD">
  <ofd:DocBody>
    <ofd:DocInfo><ofd:DocID>tavrel-test</ofd:DocID></ofd:DocInfo>
    <ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>
    <ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>
  </ofd:DocBody>
</ofd:OFD>)";

// IDs tie the parts together: 2 is the template that pageXml asks for, 1 the page that the
// annotation and the stamp refer to. typicalInvoice enlarges the page by replacing the text of the
// box.
const char documentXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ofd:Document xmlns:ofd="http://www.ofdspec.org/2016">
  <ofd:CommonData>
    <ofd:MaxUnitID>100</ofd:MaxUnitID>
    <ofd:PageArea><ofd:PhysicalBox>0 0 100 60</ofd:PhysicalBox></ofd:PageArea>
    <ofd:PublicRes>PublicRes.xml</ofd:PublicRes>
    <ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>
    <ofd:TemplatePage ID="2" BaseLoc="Tpls/Tpl_0/Content.xml"/>
  </ofd:CommonData>
  <ofd:Pages><ofd:Page ID="1" BaseLoc="Pages/Page_0/Content.xml"/></ofd:Pages>
  <ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>
</ofd:Document>)";

// Parameter 5 builds on 4: it takes over the line width and the red stroke and adds a green fill.
// The font is named without a file, so a reader has to find a face itself.
const char publicResXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ofd:Res xmlns:ofd="http://www.ofdspec.org/2016" BaseLoc="Res">
  <ofd:Fonts><ofd:Font ID="3" FontName="宋体" FamilyName="宋体"/></ofd:Fonts>
  <ofd:DrawParams>
    <ofd:DrawParam ID="4" LineWidth="1"><ofd:StrokeColor Value="255 0 0"/></ofd:DrawParam>
    <ofd:DrawParam ID="5" Relative="4"><ofd:FillColor Value="0 160 0"/></ofd:DrawParam>
  </ofd:DrawParams>
</ofd:Res>)";

const char documentResXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ofd:Res xmlns:ofd="http://www.ofdspec.org/2016" BaseLoc="Res">
  <ofd:MultiMedias>
    <ofd:MultiMedia ID="6" Type="Image" Format="PNG"><ofd:MediaFile>blue.png</ofd:MediaFile></ofd:MultiMedia>
  </ofd:MultiMedias>
</ofd:Res>)";

// A red frame from (5, 5) to (95, 55), 5 mm inside the page's edges; the colour comes from
// parameter 4.
const char templateXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ofd:Page xmlns:ofd="http://www.ofdspec.org/2016">
  <ofd:Content><ofd:Layer ID="7">
    <ofd:PathObject ID="8" Boundary="0 0 100 60" DrawParam="4">
      <ofd:AbbreviatedData>M 5 5 L 95 5 L 95 55 L 5 55 C</ofd:AbbreviatedData>
    </ofd:PathObject>
  </ofd:Layer></ofd:Content>
</ofd:Page>)";

// The green shape has lines, two kinds of curve and an arc in one path, and turns off the stroke
// its parameter inherits. In DeltaX, g 3 10 means three gaps of 10, so the four glyphs start at
// 40, 50, 60 and 70 mm across the page. The image's matrix stretches a unit square to the 20 x 10
// of its boundary.
const char pageXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ofd:Page xmlns:ofd="http://www.ofdspec.org/2016">
  <ofd:Template TemplateID="2" ZOrder="Background"/>
  <ofd:Content><ofd:Layer ID="9">
    <ofd:PathObject ID="10" Boundary="10 10 20 15" DrawParam="5" Fill="true" Stroke="false">
      <ofd:AbbreviatedData>S 0 0 L 10 0 B 14 0 20 2 20 5 Q 20 10 15 10 A 5 5 0 0 1 5 15 L 0 15 C</ofd:AbbreviatedData>
    </ofd:PathObject>
    <ofd:TextObject ID="11" Boundary="38 10 50 14" Font="3" Size="8">
      <ofd:FillColor Value="0 0 0"/>
      <ofd:TextCode X="2" Y="10" DeltaX="g 3 10">发票发票</ofd:TextCode>
    </ofd:TextObject>
    <ofd:ImageObject ID="12" Boundary="60 35 20 10" CTM="20 0 0 10 0 0" ResourceID="6"/>
  </ofd:Layer></ofd:Content>
</ofd:Page>)";

const char annotationsXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ofd:Annotations xmlns:ofd="http://www.ofdspec.org/2016">
  <ofd:Page PageID="1"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>
</ofd:Annotations>)";

// Boundaries nest: the path starts at 0 0 within the appearance, so the grey square lies from (10,
// 40) to (20, 50) on the page.
const char annotationXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ofd:PageAnnot xmlns:ofd="http://www.ofdspec.org/2016">
  <ofd:Annot ID="13" Type="Watermark">
    <ofd:Appearance Boundary="10 40 10 10">
      <ofd:PathObject ID="14" Boundary="0 0 10 10" Fill="true" Stroke="false">
        <ofd:FillColor Value="128 128 128"/>
        <ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C</ofd:AbbreviatedData>
      </ofd:PathObject>
    </ofd:Appearance>
  </ofd:Annot>
</ofd:PageAnnot>)";

const char signaturesXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ofd:Signatures xmlns:ofd="http://www.ofdspec.org/2016">
  <ofd:Signature ID="1" BaseLoc="Sign_0/Signature.xml"/>
</ofd:Signatures>)";

const char signatureXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ofd:Signature xmlns:ofd="http://www.ofdspec.org/2016">
  <ofd:SignedInfo>
    <ofd:Provider ProviderName="test"/>
    <ofd:StampAnnot ID="15" PageRef="1" Boundary="80 40 15 15"/>
  </ofd:SignedInfo>
  <ofd:SignedValue>SignedValue.dat</ofd:SignedValue>
</ofd:Signature>)";

// The gaps between the glyphs of text set at size, as writers give them: a full em for
// Chinese characters, about half of one for Latin letters and digits.
QString glyphGaps(const QString &text, double size)
{
    // One gap fewer than characters, each set by the character before it: 票12 at size 3 gives "3
    // 1.65". Text of one character or none gives an empty string.
    QStringList gaps;
    for (qsizetype index = 0; index + 1 < text.size(); ++index)
        gaps.append(QString::number(text.at(index).unicode() >= 0x2e80 ? size : size * 0.55));
    return gaps.join(QLatin1Char(' '));
}

} // namespace

namespace OfdFixtures {

// The picture goes in as it is, beside the name of its format, two levels below the outer
// sequence, so a reader has to descend to reach it.
QByteArray signedValueWithPicture(const QByteArray &picture)
{
    const QByteArray pictureInfo = der(0x30, der(0x16, "png") + der(0x04, picture));
    // Some fields before the picture, as a real seal has: a version and a name.
    return der(0x30, der(0x02, QByteArray(1, 4)) + der(0x30, der(0x0c, "发票专用章") + pictureInfo));
}

// A new map on each call, so callers may change theirs. The keys are the paths that the XML parts
// refer to, and renaming one means changing the XML that names it.
QMap<QString, QByteArray> invoiceParts()
{
    return {
        {QStringLiteral("OFD.xml"), ofdXml},
        {QStringLiteral("Doc_0/Document.xml"), documentXml},
        {QStringLiteral("Doc_0/PublicRes.xml"), publicResXml},
        {QStringLiteral("Doc_0/DocumentRes.xml"), documentResXml},
        {QStringLiteral("Doc_0/Res/blue.png"), png(Qt::blue, false)},
        {QStringLiteral("Doc_0/Tpls/Tpl_0/Content.xml"), templateXml},
        {QStringLiteral("Doc_0/Pages/Page_0/Content.xml"), pageXml},
        {QStringLiteral("Doc_0/Annots/Annotations.xml"), annotationsXml},
        {QStringLiteral("Doc_0/Annots/Page_0/Annotation.xml"), annotationXml},
        {QStringLiteral("Doc_0/Signs/Signatures.xml"), signaturesXml},
        {QStringLiteral("Doc_0/Signs/Sign_0/Signature.xml"), signatureXml},
        {QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat"), signedValueWithPicture(png(Qt::red, true))},
    };
}

QByteArray package(const QMap<QString, QByteArray> &entries, const char *nameCodec)
{
    QBuffer buffer;
    QuaZip zip(&buffer);
    // Set before the first entry, because names are encoded as entries are added; null leaves the
    // library's default.
    if (nameCodec)
        zip.setFileNameCodec(nameCodec);
    zip.open(QuaZip::mdCreate);
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.key()));
        file.write(entry.value());
        file.close();
    }
    // Closing writes the zip's directory, so the buffer is read only after this.
    zip.close();
    return buffer.data();
}

// content goes inside the Content element and has to bring its own layers; resources join font 3
// and parameters 4 and 5, which stay usable, so new IDs have to differ from theirs. Both are put
// in as raw XML. The page stays 100 x 60 mm.
QMap<QString, QByteArray> pageParts(const QByteArray &content, const QByteArray &resources)
{
    QMap<QString, QByteArray> parts = invoiceParts();
    parts.remove(QStringLiteral("Doc_0/Tpls/Tpl_0/Content.xml"));
    parts.remove(QStringLiteral("Doc_0/Annots/Annotations.xml"));
    parts.remove(QStringLiteral("Doc_0/Annots/Page_0/Annotation.xml"));
    parts[QStringLiteral("OFD.xml")].replace("<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>", "");
    parts[QStringLiteral("Doc_0/PublicRes.xml")].replace("</ofd:Res>", resources + "</ofd:Res>");
    parts[QStringLiteral("Doc_0/Pages/Page_0/Content.xml")] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">"
            "<ofd:Content>" + content + "</ofd:Content></ofd:Page>";
    return parts;
}

// A 16 x 16 bitmap with a black 8 x 8 square in rows and columns 4 to 11. The codes of the rows
// take 4 + 14 + 21 + 5 + 3 = 47 bits, which one bit of padding fills up to 6 bytes.
QByteArray jbig2Square()
{
    // T.6 (MMR) codes, row by row, against the row above (white above the first):
    // "1" repeats the row above (V0 at each change), "001 1011 000101" is a horizontal
    // run pair of 4 white and 8 black, "0001 1" passes the square's end and repeats.
    QString bits;
    for (int row = 0; row < 16; ++row) {
        if (row == 4)
            bits += QStringLiteral("001" "1011" "000101" "1");
        else if (row > 4 && row < 12)
            bits += QStringLiteral("111");
        else if (row == 12)
            bits += QStringLiteral("0001" "1");
        else
            bits += QStringLiteral("1");
    }
    while (bits.size() % 8)
        bits += QLatin1Char('0');
    QByteArray mmr;
    for (qsizetype at = 0; at < bits.size(); at += 8)
        mmr.append(char(bits.mid(at, 8).toUInt(nullptr, 2)));

    const auto number = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    // Segment header: number, type, no referred segments, page 1, data length.
    const auto segment = [&](quint32 index, char type, const QByteArray &data) {
        return number(index) + type + '\0' + char(type == 51 ? 0 : 1) + number(quint32(data.size())) + data;
    };
    const QByteArray pageInformation = number(16) + number(16) + number(0) + number(0) + '\0' + QByteArray(2, '\0');
    const QByteArray regionInformation = number(16) + number(16) + number(0) + number(0) + '\0';
    const QByteArray genericRegion = regionInformation + char(1) /* MMR */ + mmr;
    // The segments are numbered in order from 0. The last two are empty, and the very last belongs
    // to no page, hence the page number 0 for its type.
    return QByteArray("\x97JB2\r\n\x1a\n", 8) + char(1) + number(1) + segment(0, 48, pageInformation)
           + segment(1, 39, genericRegion) + segment(2, 49, {}) + segment(3, 51, {});
}

QByteArray invoice()
{
    return package(invoiceParts());
}

QByteArray typicalInvoice(int number)
{
    // The content and its gaps go in last, in a single arg call, so a % in the content is not
    // taken for a placeholder. The content is not escaped and has to be free of < and &. The
    // baseline is 0.9 of the size below the top, 3.15 mm for 3.5.
    const auto text = [](int id, double x, double y, double size, const QString &content, const char *colour) {
        return QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"%2 %3 220 %4\" Font=\"3\" Size=\"%4\">"
                              "<ofd:FillColor Value=\"%5\"/><ofd:TextCode X=\"0\" Y=\"%6\" DeltaX=\"%8\">%7</ofd:TextCode>"
                              "</ofd:TextObject>")
                .arg(id).arg(x).arg(y).arg(size).arg(QLatin1String(colour)).arg(size * 0.9).arg(content, glyphGaps(content, size));
    };
    QString objects;
    // Starts above the layer's 19 and grows by one per object, so the page uses no ID twice.
    int id = 20;
    objects += text(id++, 80, 6, 7, QStringLiteral("电子发票（普通发票）"), "139 69 19");
    objects += text(id++, 170, 8, 3, QStringLiteral("发票号码：2444000000000000%1").arg(number, 4, 10, QLatin1Char('0')), "139 69 19");
    objects += text(id++, 170, 13, 3, QStringLiteral("开票日期：2026年12月13日"), "139 69 19");
    QString table = QStringLiteral("M 10 22 L 230 22 L 230 122 L 10 122 C");
    // Rules at 42, 62, 82 and 102 cut the table into five rows of 20 mm, one for each invoice
    // line; the lines start 6 mm into their rows, at 28, 48 and so on.
    for (int row = 1; row < 5; ++row)
        table += QStringLiteral(" M 10 %1 L 230 %1").arg(22 + row * 20);
    table += QStringLiteral(" M 120 22 L 120 42");
    objects += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"0 0 240 140\" LineWidth=\"0.3\">"
                              "<ofd:StrokeColor Value=\"139 69 19\"/><ofd:AbbreviatedData>%2</ofd:AbbreviatedData>"
                              "</ofd:PathObject>").arg(id++).arg(table);
    const QStringList lines = Fixtures::invoiceLines(number);
    for (qsizetype row = 0; row < lines.size(); ++row)
        objects += text(id++, 13, 28 + row * 20, 3.5, lines.at(row), "0 0 0");
    // Two half ellipses, since an arc that ends where it starts has no extent: 0.5 to 37.5 is
    // twice the radius of 18.5. The inset of 0.5 keeps half the line width of 0.8 inside the
    // boundary.
    objects += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"185 95 38 26\" LineWidth=\"0.8\">"
                              "<ofd:StrokeColor Value=\"255 0 0\"/>"
                              "<ofd:AbbreviatedData>M 0.5 13 A 18.5 12.5 0 1 1 37.5 13 A 18.5 12.5 0 1 1 0.5 13 C"
                              "</ofd:AbbreviatedData></ofd:PathObject>").arg(id++);
    objects += text(id++, 191, 106, 4, QStringLiteral("发票专用章"), "255 0 0");

    QMap<QString, QByteArray> parts = invoiceParts();
    parts.remove(QStringLiteral("Doc_0/Tpls/Tpl_0/Content.xml"));
    parts.remove(QStringLiteral("Doc_0/Annots/Annotations.xml"));
    parts.remove(QStringLiteral("Doc_0/Annots/Page_0/Annotation.xml"));
    parts[QStringLiteral("OFD.xml")].replace("<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>", "");
    parts[QStringLiteral("Doc_0/Document.xml")].replace("0 0 100 60", "0 0 240 140");
    parts[QStringLiteral("Doc_0/Pages/Page_0/Content.xml")] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">"
            "<ofd:Content><ofd:Layer ID=\"19\">" + objects.toUtf8() + "</ofd:Layer></ofd:Content></ofd:Page>";
    return package(parts);
}

} // namespace OfdFixtures
