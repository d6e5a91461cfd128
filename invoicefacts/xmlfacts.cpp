/*
 * Turns the flat element list of an invoice's XML into facts, for two kinds of document: a railway
 * ticket's XBRL and the tax platform's EInvoice. Both entry points look values up by path ending,
 * pass them through small helpers that yield an empty result for a malformed date or number, and
 * sanitize the facts once they are filled. A ticket is recognised by having a usable number, an
 * EInvoice by its root element. Goods lines are gathered in a separate pass that depends on the
 * elements being in document order.
 */
#include "invoicefacts/xmlfacts.h"

#include <QDate>
#include <QRegularExpression>

namespace {

// A date as these files write it: 2025-03-08, 2025-03-08 10:11:12, 20250308 or
// 2025年03月08日; empty for anything that is no real date.
QString isoDate(const QString &text)
{
    // The pattern is anchored only at the start, so a time after the date is ignored. Each
    // separator is optional and one character long, which lets 20250308 and 2025年03月08日 both split
    // into 2025, 03 and 08.
    static const QRegularExpression parts(QStringLiteral("^(\\d{4})\\D?(\\d{1,2})\\D?(\\d{1,2})"));
    const QRegularExpressionMatch match = parts.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    // The pattern alone would accept 2025-02-30; QDate rejects it, and the result is then empty.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// Spaces are removed before parsing, so "1 234.50" reaches parseAmount as "1234.50".
std::optional<qint64> amountOf(const QList<XmlElement> &elements, const QString &suffix)
{
    return parseAmount(firstText(elements, suffix).remove(QLatin1Char(' ')));
}

// Gives the text back whole or not at all: one character that is no digit, or more than 40 digits,
// makes it empty. Callers use that to try another field or give up.
QString digitsOf(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,40}$"));
    return digits.match(text).hasMatch() ? text : QString();
}

// The local name at the end of a path.
QStringView nameOf(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the view starts at 0 and covers the whole path. The
    // view points into path and must not outlive it.
    return QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A rate as invoices print it: the files write 0.13 for 13%.
QString percent(const QString &rate)
{
    bool isNumber = false;
    const double value = rate.toDouble(&isNumber);
    // Only numbers from 0 up to but not including 1 are scaled: 0.13 becomes 13%, 0.015 becomes
    // 1.5% and 0 becomes 0%. "13%", words and empty text don't parse as numbers and stay as they
    // are, as does a plain 13.
    return isNumber && value >= 0 && value < 1 ? QString::number(value * 100, 'g', 4) + QLatin1Char('%') : rate;
}

QList<InvoiceLine> linesOf(const QList<XmlElement> &elements)
{
    QList<InvoiceLine> lines;
    QString linePath;
    for (const XmlElement &element : elements) {
        // An item element opens a new line, and what follows under its path belongs to that line,
        // so parents must come before their children. The slash added to linePath keeps out
        // siblings whose names merely begin the same way.
        if (nameOf(element.path) == QLatin1String("IssuItemInformation")) {
            lines.append(InvoiceLine());
            linePath = element.path + QLatin1Char('/');
            continue;
        }
        if (lines.isEmpty() || !element.path.startsWith(linePath))
            continue;
        // Pairs each element name with the member it fills, so a new column needs only a new entry
        // here.
        static const std::pair<QLatin1String, QString InvoiceLine::*> fields[] = {
                {QLatin1String("ItemName"), &InvoiceLine::name},      {QLatin1String("SpecMod"), &InvoiceLine::specification},
                {QLatin1String("MeaUnits"), &InvoiceLine::unit},      {QLatin1String("Quantity"), &InvoiceLine::quantity},
                {QLatin1String("UnPrice"), &InvoiceLine::unitPrice}, {QLatin1String("Amount"), &InvoiceLine::amount},
                {QLatin1String("TaxRate"), &InvoiceLine::taxRate},    {QLatin1String("ComTaxAm"), &InvoiceLine::tax}};
        const QStringView name = nameOf(element.path);
        for (const auto &[elementName, member] : fields) {
            if (name == elementName) {
                const QString text = plainFactText(element.text).left(maxFactLength);
                // A name that occurs twice within one line keeps its last text.
                lines.last().*member = member == &InvoiceLine::taxRate ? percent(text) : text;
            }
        }
    }
    return lines;
}

// A code other than these two leaves the type empty.
QString kindOfLabel(const QString &labelCode)
{
    if (labelCode == QLatin1String("01"))
        return QStringLiteral("电子发票（增值税专用发票）");
    if (labelCode == QLatin1String("02"))
        return QStringLiteral("电子发票（普通发票）");
    return {};
}

} // namespace

std::optional<InvoiceFacts> factsFromRailwayXbrl(const QList<XmlElement> &elements)
{
    InvoiceFacts facts;
    // The number decides whether this is a ticket at all, so it is read before anything else.
    facts.number = digitsOf(firstText(elements, QStringLiteral("ElectronicInvoiceRailwayETicketNumber")));
    if (facts.number.isEmpty())
        return std::nullopt;
    facts.issueDate = isoDate(firstText(elements, QStringLiteral("DateOfIssue")));
    facts.total = amountOf(elements, QStringLiteral("Fare"));
    facts.amount = amountOf(elements, QStringLiteral("TotalAmountExcludingTax"));
    facts.tax = amountOf(elements, QStringLiteral("TaxAmount"));
    facts.buyer = firstText(elements, QStringLiteral("NameOfPurchaser"));
    facts.type = firstText(elements, QStringLiteral("TypeOfVoucher"));
    // The fallbacks for type and seller apply only where the file gives no text, and are set
    // before sanitize so that they go through it too.
    if (facts.type.isEmpty())
        facts.type = QStringLiteral("电子发票（铁路电子客票）");
    facts.seller = firstText(elements, QStringLiteral("NameOfSeller"));
    if (facts.seller.isEmpty())
        facts.seller = QStringLiteral("中国铁路");
    facts.sanitize();
    return facts;
}

std::optional<XmlInvoice> xmlInvoiceFrom(const QList<XmlElement> &elements)
{
    if (elements.isEmpty() || elements.first().path != QLatin1String("EInvoice"))
        return std::nullopt;
    XmlInvoice invoice;
    InvoiceFacts &facts = invoice.facts;
    facts.number = digitsOf(firstText(elements, QStringLiteral("TaxSupervisionInfo/InvoiceNumber")));
    // Also reached when the first field holds something other than digits, since digitsOf empties
    // it.
    if (facts.number.isEmpty())
        facts.number = digitsOf(firstText(elements, QStringLiteral("Header/EIid")));
    facts.issueDate = isoDate(firstText(elements, QStringLiteral("TaxSupervisionInfo/IssueTime")));
    // An unreadable issue time counts as a missing one, and the request time stands in.
    if (facts.issueDate.isEmpty())
        facts.issueDate = isoDate(firstText(elements, QStringLiteral("BasicInformation/RequestTime")));
    facts.seller = firstText(elements, QStringLiteral("SellerInformation/SellerName"));
    facts.buyer = firstText(elements, QStringLiteral("BuyerInformation/BuyerName"));
    // The invoice's own sums, not a line's (whose TotaltaxIncludedAmount is the line's).
    facts.amount = amountOf(elements, QStringLiteral("BasicInformation/TotalAmWithoutTax"));
    facts.tax = amountOf(elements, QStringLiteral("BasicInformation/TotalTaxAm"));
    facts.total = amountOf(elements, QStringLiteral("BasicInformation/TotalTax-includedAmount"));
    facts.type = kindOfLabel(firstText(elements, QStringLiteral("Header/InherentLabel/GeneralOrSpecialVAT/LabelCode")));
    // Upper case makes ids that differ only in letter case equal.
    facts.buyerTaxId = firstText(elements, QStringLiteral("BuyerInformation/BuyerIdNum")).trimmed().toUpper();
    facts.sanitize();
    // This id and the total in capitals lie outside facts, where facts.sanitize() can't reach
    // them, so they are cleaned and cut to length here.
    invoice.sellerTaxId = plainFactText(firstText(elements, QStringLiteral("SellerInformation/SellerIdNum"))).left(maxFactLength);
    invoice.totalInCapitals =
            plainFactText(firstText(elements, QStringLiteral("BasicInformation/TotalTax-includedAmountInChinese"))).left(maxFactLength);
    invoice.lines = linesOf(elements);
    return invoice;
}
