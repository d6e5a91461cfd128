/*
 * Handles an invoice's facts by field: names them, gives their values as text, takes in what a
 * user types and lays it over what was read from a file. Two lookup helpers turn a field into the
 * struct member holding it, one for amounts and one for texts, and isAmountField chooses between
 * them. Typed text goes through setFactText, which brings it to its stored form or refuses it and
 * leaves the facts alone. Typed values stay in a list of their own and are applied to a copy of
 * the facts read, so taking one away brings back the value read.
 */
#include "invoicefacts/factfields.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Any field without a case here gives the total, even a text field, so callers ask isAmountField
// first.
std::optional<qint64> InvoiceFacts::*amountMember(FactField field)
{
    switch (field) {
    case FactField::Amount:
        return &InvoiceFacts::amount;
    case FactField::Tax:
        return &InvoiceFacts::tax;
    default:
        return &InvoiceFacts::total;
    }
}

// Any field without a case gives the buyer. A text field added to the enum needs its own case, or
// setting it would overwrite the buyer's name.
QString InvoiceFacts::*textMember(FactField field)
{
    switch (field) {
    case FactField::Type:
        return &InvoiceFacts::type;
    case FactField::Code:
        return &InvoiceFacts::code;
    case FactField::Number:
        return &InvoiceFacts::number;
    case FactField::IssueDate:
        return &InvoiceFacts::issueDate;
    case FactField::Seller:
        return &InvoiceFacts::seller;
    default:
        return &InvoiceFacts::buyer;
    }
}

QString halfWidth(const QString &text)
{
    return halfWidthForms(text).trimmed();
}

// A typed amount: digits with at most two decimals, a sign and ¥ in front; thousands
// separators only in groups of three, as the table shows amounts, so that "1,5" is not
// taken for fifteen.

std::optional<qint64> typedAmount(const QString &typed)
{
    // Both forms allow up to 15 digits before the point, the grouped one as one to three digits
    // and up to four groups. The sign stands before the ¥: "-¥6.06" matches, "¥-6.06" does not.
    // The limit on size is left to parseAmount.
    static const QRegularExpression pattern(
            QStringLiteral("^[-+]?[¥￥]?(?:\\d{1,15}|\\d{1,3}(?:,\\d{3}){1,4})(\\.\\d{1,2})?$"));
    QString text = halfWidth(typed);
    if (text.endsWith(QStringLiteral("元")))
        text = text.chopped(1).trimmed();
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return parseAmount(text.remove(QLatin1Char('+')));
}

// A date as people type it, as yyyy-MM-dd: 2010-11-18, 2010年11月18日, 2010/11/18,
// 2010.11.18 (the month and day with or without their zeros), 20101118; empty for no date.
QString typedDate(const QString &typed)
{
    static const QRegularExpression separated(
            QStringLiteral("^(\\d{4})\\s*(?:[-/.]|年)\\s*(\\d{1,2})\\s*(?:[-/.]|月)\\s*(\\d{1,2})\\s*日?$"));
    // Without separators the month and day need both their digits: 2010118 could be 18 January or
    // 8 November, so it is no date.
    static const QRegularExpression joined(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString text = halfWidth(typed);
    QRegularExpressionMatch match = separated.match(text);
    if (!match.hasMatch())
        match = joined.match(text);
    if (!match.hasMatch())
        return {};
    // The patterns check the shape alone. 2023-02-30 matches but is no valid QDate, so it comes
    // back empty and setFactText refuses it.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

bool isDigits(const QString &text)
{
    // True for empty text as well. QChar::isDigit would also let through the digits of other
    // scripts.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace

QString halfWidthForms(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded) {
        // The full-width forms lie 0xFEE0 above their ASCII ones: ５ is 0xFF15 and becomes 0x35,
        // "5". The sign ￥ (0xFFE5) is outside this range and stays, which is why typedAmount's
        // pattern lists it beside ¥.
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(c.unicode() - 0xFEE0);
        else if (c.unicode() == 0x3000)
            c = QLatin1Char(' ');
        else if (c == QChar(0x3002)) // 。 for a decimal point
            c = QLatin1Char('.');
    }
    return folded;
}

QString factFieldName(FactField field)
{
    switch (field) {
    case FactField::Type:
        return QStringLiteral("发票类型");
    case FactField::Code:
        return QStringLiteral("发票代码");
    case FactField::Number:
        return QStringLiteral("发票号码");
    case FactField::IssueDate:
        return QStringLiteral("开票日期");
    case FactField::Seller:
        return QStringLiteral("销售方");
    case FactField::Buyer:
        return QStringLiteral("购买方");
    case FactField::Amount:
        return QStringLiteral("金额");
    case FactField::Tax:
        return QStringLiteral("税额");
    case FactField::Total:
        return QStringLiteral("价税合计");
    }
    return {};
}

QList<FactField> allFactFields()
{
    return {FactField::Type,   FactField::Code,  FactField::Number, FactField::IssueDate, FactField::Seller,
            FactField::Buyer,  FactField::Amount, FactField::Tax,   FactField::Total};
}

bool isAmountField(FactField field)
{
    return field == FactField::Amount || field == FactField::Tax || field == FactField::Total;
}

QString factText(const InvoiceFacts &facts, FactField field)
{
    if (!isAmountField(field))
        return facts.*textMember(field);
    const std::optional<qint64> &fen = facts.*amountMember(field);
    return fen ? plainAmount(*fen) : QString();
}

bool hasFact(const InvoiceFacts &facts, FactField field)
{
    // An amount of zero is a known value; only an unset one counts as missing.
    return isAmountField(field) ? bool(facts.*amountMember(field)) : !(facts.*textMember(field)).isEmpty();
}

std::optional<qint64> factAmount(const InvoiceFacts &facts, FactField field)
{
    return isAmountField(field) ? facts.*amountMember(field) : std::nullopt;
}

bool setFactText(InvoiceFacts &facts, FactField field, const QString &typed)
{
    QString text = plainFactText(typed).trimmed();
    if (isAmountField(field)) {
        const std::optional<qint64> fen = typedAmount(text);
        // Empty text and a refused one both give no amount. Only the empty one may go on and clear
        // the field.
        if (!text.isEmpty() && !fen)
            return false;
        facts.*amountMember(field) = fen;
        return true;
    }
    // Names and the type keep their full-width characters as typed.
    if (field == FactField::Code || field == FactField::Number)
        text = halfWidth(text);
    // An empty date skips the parsing, so an empty result inside this block can only mean a
    // refusal.
    if (field == FactField::IssueDate && !text.isEmpty()) {
        text = typedDate(text);
        if (text.isEmpty())
            return false;
    }
    // Text that is too long is refused, not cut. A date is already in its stored form here, and a
    // code with a space or letter inside fails isDigits.
    const bool fits = text.size() <= maxFactLength
                      && (text.isEmpty() || field == FactField::IssueDate
                          || ((field == FactField::Code || field == FactField::Number) && isDigits(text))
                          || (field != FactField::IssueDate && field != FactField::Code && field != FactField::Number));
    if (fits)
        facts.*textMember(field) = text;
    return fits;
}

QString factFieldExpectation(FactField field)
{
    switch (field) {
    case FactField::Amount:
    case FactField::Tax:
    case FactField::Total:
        return QStringLiteral("请输入金额，如 1234.50，最多两位小数；红字发票为负数");
    case FactField::IssueDate:
        return QStringLiteral("请输入日期，如 2024-03-15、2024年3月15日、2024/3/15 或 20240315");
    case FactField::Code:
    case FactField::Number:
        return QStringLiteral("请输入数字");
    default:
        return QStringLiteral("最多 %1 个字").arg(maxFactLength);
    }
}

InvoiceFacts factsWithTyped(const InvoiceFacts &read, const TypedFacts &typed)
{
    InvoiceFacts facts = read;
    bool partTyped = false, totalTyped = false;
    for (const auto &[field, text] : typed) {
        // A text that is refused changes nothing, so the value read stays. Where a field is listed
        // twice, the later valid entry wins.
        setFactText(facts, field, text);
        partTyped = partTyped || field == FactField::Amount || field == FactField::Tax;
        totalTyped = totalTyped || field == FactField::Total;
    }
    // With 100.00 and 13.00 read and a tax of 6.00 typed, the total becomes 106.00 instead of
    // keeping the 113.00 read. A total the user typed is left as it is, even where the parts do
    // not add up to it.
    if (partTyped && !totalTyped && facts.amount && facts.tax)
        facts.total = addedAmount(facts.amount, *facts.tax);
    // Runs last, so that a missing figure is worked out from the typed values, not from those they
    // replaced.
    facts.completeFigures();
    return facts;
}

// An empty string is an answer too: the user cleared the field. That differs from nothing, where
// the value read holds.
std::optional<QString> typedFact(const TypedFacts &typed, FactField field)
{
    for (const auto &[typedField, text] : typed) {
        if (typedField == field)
            return text;
    }
    return std::nullopt;
}

TypedFacts withTypedFact(TypedFacts typed, FactField field, const std::optional<QString> &text)
{
    // The old entry goes first, so a field stands in the list at most once and typedFact, which
    // takes the first match, finds the newest.
    typed.erase(std::remove_if(typed.begin(), typed.end(), [field](const auto &pair) { return pair.first == field; }),
                typed.end());
    if (text)
        typed.append({field, *text});
    return typed;
}

QString shortInvoiceType(const QString &type)
{
    const auto has = [&type](const char *part) { return type.contains(QString::fromUtf8(part)); };
    // The kinds up to 通行费 are tested before 普通发票, since a title may hold both: 增值税电子普通发票（通行费） is
    // to be 通行费发票, not 电子普票.
    if (has("铁路"))
        return QStringLiteral("铁路客票");
    if (has("行程单"))
        return QStringLiteral("行程单");
    if (has("出租"))
        return QStringLiteral("出租车票");
    if (has("定额"))
        return QStringLiteral("定额发票");
    if (has("通行费"))
        return QStringLiteral("通行费发票");
    const bool special = has("专用发票");
    if (!special && !has("普通发票"))
        return type;
    // The fully digital invoices are titled 电子发票（…）; the older e-invoices 增值税电子….
    const QString form = type.startsWith(QStringLiteral("电子发票")) ? QStringLiteral("数电")
                         : has("电子")                               ? QStringLiteral("电子")
                         : has("卷票")                               ? QStringLiteral("卷式")
                                                                   : QString();
    // 增值税专用发票 has no form and gives plain 专票; 增值税普通发票（卷票） gives 卷式普票. 电子发票 is tested before 电子,
    // which it contains, or 数电 would never be reached.
    return form + (special ? QStringLiteral("专票") : QStringLiteral("普票"));
}
