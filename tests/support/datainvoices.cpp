/*
 * Builds made-up invoices in memory for tests: a railway ticket as XBRL, the same kind of ticket
 * as a one-page PDF that can carry an attachment, and an e-invoice as XML. The PDF's page is drawn
 * from railwayTicketText(), so its lines and their places are set in one spot, and the caller
 * chooses the bytes attached to it. The values are fixed apart from the arguments, which go into
 * the XML unescaped and so must already be valid there.
 */
#include "tests/support/datainvoices.h"

#include "tests/support/rawpdf.h"

namespace Fixtures {

QByteArray railwayXbrl(const QByteArray &number)
{
    // The figures agree with each other, 242.20 + 21.80 = 264.00, and the date and the fare are
    // those printed by railwayTicketText(). The number is the caller's and matches the printed one
    // only if the same is passed.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xbrli:xbrl xmlns:xbrli=\"http://www.xbrl.org/2003/instance\" xmlns:rai=\"http://example.invalid/rai\">\n"
           "<rai:ElectronicInvoiceRailwayETicketNumber contextRef=\"c\">" + number + "</rai:ElectronicInvoiceRailwayETicketNumber>\n"
           "<rai:DateOfIssue contextRef=\"c\">2025-06-18</rai:DateOfIssue>\n"
           "<rai:Fare contextRef=\"c\" unitRef=\"CNY\">264.00</rai:Fare>\n"
           "<rai:TotalAmountExcludingTax contextRef=\"c\" unitRef=\"CNY\">242.20</rai:TotalAmountExcludingTax>\n"
           "<rai:TaxAmount contextRef=\"c\" unitRef=\"CNY\">21.80</rai:TaxAmount>\n"
           "<rai:NameOfPurchaser contextRef=\"c\">深圳市甲乙科技有限公司</rai:NameOfPurchaser>\n"
           "<rai:UnifiedSocialCreditCodeOfPurchaser contextRef=\"c\">91440300MA5DXXXX2Y</rai:UnifiedSocialCreditCodeOfPurchaser>\n"
           "<rai:TypeOfVoucher contextRef=\"c\">电子发票（铁路电子客票）</rai:TypeOfVoucher>\n"
           "</xbrli:xbrl>\n";
}

QList<Placed> railwayTicketText()
{
    // Places are in millimetres from the page's top left corner; ticketContents() turns them into
    // PDF points.
    return {{60, 12, QStringLiteral("电子发票（铁路电子客票）")},
            {20, 30, QStringLiteral("发票号码：25119110001000999999")},
            {20, 40, QStringLiteral("开票日期：2025年06月18日")},
            {20, 60, QStringLiteral("票价：￥264.00")}};
}

namespace {

// About 2.835, so the page of 210 by 120 mm becomes 595.276 by 340.157 points.
constexpr double pointsPerMillimetre = 72 / 25.4;
constexpr double ticketHeightMillimetres = 120;

// Text shown with a font whose codes are UCS-2 (UniGB-UCS2-H): four hex digits a character.
QByteArray ucs2Hex(const QString &text)
{
    QByteArray hex;
    // The padding matters for characters below U+1000: "2" is 32 in hex and must be written 0032,
    // or the codes after it would be read out of step. A character outside the basic plane would
    // come out as two surrogates, which UCS-2 does not know.
    for (const QChar character : text)
        hex += QByteArray::number(character.unicode(), 16).rightJustified(4, '0');
    return '<' + hex + '>';
}

QByteArray ticketContents()
{
    // The frame is given in points, not millimetres, and ends at 575 by 320, inside the page.
    QByteArray contents = "0.2 0.4 0.8 RG 2 w 20 20 555 300 re S\n";
    const QByteArray size = QByteArray::number(railwayTicketEm * pointsPerMillimetre);
    for (const Placed &line : railwayTicketText()) {
        // The runs' y is their top; a baseline lies 0.88 em below it.
        const double baseline = ticketHeightMillimetres - line.y - 0.88 * railwayTicketEm;
        // PDF measures y upwards from the bottom edge, hence the subtraction from the height
        // above. Each line has its own BT and ET, so its Td counts from the page's origin and not
        // from the line before.
        contents += "BT /F1 " + size + " Tf " + QByteArray::number(line.x * pointsPerMillimetre) + ' '
                    + QByteArray::number(baseline * pointsPerMillimetre) + " Td " + ucs2Hex(line.text) + " Tj ET\n";
    }
    return contents;
}

// SimSun by name only, as the railway's tickets carry it: the reader finds a Song face.
int songFaceNamedOnly(RawPdf &pdf)
{
    // No FontFile entry, so no glyphs travel with the PDF.
    const int descriptor = pdf.add("<< /Type /FontDescriptor /FontName /SimSun /Flags 6 /FontBBox [0 -141 1000 859] "
                                   "/ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 859 /StemV 80 >>");
    // With /DW and no /W array every character advances a full em, digits and Latin letters
    // included.
    const int cidFont = pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun "
                                "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
                                "/FontDescriptor " + ref(descriptor) + " /DW 1000 >>");
    return pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /UniGB-UCS2-H /DescendantFonts ["
                   + ref(cidFont) + "] >>");
}

} // namespace

QByteArray railwayTicketPdf(const QByteArray &attachment, bool deflated)
{
    RawPdf pdf;
    // The catalog and the page tree get their numbers first and their contents last: the page
    // names its parent, the parent lists the page, and the catalog needs the attachment's names.
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int font = songFaceNamedOnly(pdf);
    const int contents = pdf.addStream({}, ticketContents());
    const QByteArray width = QByteArray::number(210 * pointsPerMillimetre);
    const QByteArray height = QByteArray::number(ticketHeightMillimetres * pointsPerMillimetre);
    const int page = pdf.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 " + width + ' ' + height
                             + "] /Contents " + ref(contents) + " /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    QByteArray names;
    // Without an attachment the catalog has no /Names entry and deflated makes no difference.
    if (!attachment.isEmpty()) {
        // Deflated, its dictionary says nothing of the size it inflates to.
        const int data = deflated ? pdf.addStream("/Type /EmbeddedFile /Filter /FlateDecode", qCompress(attachment, 9).mid(4))
                                  : pdf.addStream("/Type /EmbeddedFile", attachment);
        const int spec = pdf.add("<< /Type /Filespec /F (rai_issuer_001.xml) /UF (rai_issuer_001.xml) /EF << /F " + ref(data) + " >> >>");
        names = " /Names << /EmbeddedFiles << /Names [(rai_issuer_001.xml) " + ref(spec) + "] >> >>";
    }
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + names + " >>");
    return pdf.bytes();
}

// The supervision block's number and time differ from the header's EIid and from RequestTime, so a
// result shows which of them was read. Likewise the item's TotaltaxIncludedAmount of 9999.99 is
// not the invoice's total, 1000.00 + 130.00 = 1130.00. The prologue goes between the XML
// declaration and the root element, where a document type declaration may stand.
QByteArray einvoiceXml(const QByteArray &labelCode, bool withSupervision, const QByteArray &prologue)
{
    const QByteArray supervision = withSupervision ? "<TaxSupervisionInfo><InvoiceNumber>25442000000123456789</InvoiceNumber>"
                                                     "<IssueTime>2025-11-20 10:11:12</IssueTime></TaxSupervisionInfo>"
                                                   : QByteArray();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prologue
           + "<EInvoice><Header><EIid>25442000000123450000</EIid><InherentLabel><GeneralOrSpecialVAT><LabelCode>"
           + labelCode
           + "</LabelCode></GeneralOrSpecialVAT></InherentLabel></Header>"
             "<EInvoiceData><SellerInformation><SellerIdNum>91310000MA1XXXXX3Z</SellerIdNum>"
             "<SellerName>上海庚辛贸易有限公司</SellerName></SellerInformation>"
             "<BuyerInformation><BuyerIdNum>91110000MA0XXXXX4W</BuyerIdNum><BuyerName>北京戊己有限公司</BuyerName></BuyerInformation>"
             "<BasicInformation><TotalAmWithoutTax>1000.00</TotalAmWithoutTax><TotalTaxAm>130.00</TotalTaxAm>"
             "<TotalTax-includedAmount>1130.00</TotalTax-includedAmount>"
             "<TotalTax-includedAmountInChinese>壹仟壹佰叁拾圆整</TotalTax-includedAmountInChinese>"
             "<RequestTime>2025-11-19 09:00:00</RequestTime></BasicInformation>"
             "<IssuItemInformation><ItemName>*办公用品*打印纸</ItemName><MeaUnits>箱</MeaUnits><Quantity>10</Quantity>"
             "<UnPrice>100</UnPrice><Amount>1000.00</Amount><TaxRate>0.13</TaxRate><ComTaxAm>130.00</ComTaxAm>"
             "<TotaltaxIncludedAmount>9999.99</TotaltaxIncludedAmount></IssuItemInformation>"
             "</EInvoiceData>"
           + supervision + "</EInvoice>";
}

} // namespace Fixtures
