#include "invoicefacts/factfields.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>

namespace {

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

// A typed amount: digits with at most two decimals, a sign and ¥ in front; thousands
// separators only in groups of three, as the table shows amounts, so that "1,5" is not
// taken for fifteen.
std::optional<qint64> typedAmount(const QString &text)
{
    static const QRegularExpression pattern(
            QStringLiteral("^[-+]?[¥￥]?(?:\\d{1,15}|\\d{1,3}(?:,\\d{3}){1,4})(\\.\\d{1,2})?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return parseAmount(QString(text).remove(QLatin1Char('+')));
}

bool isTypedDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return pattern.match(text).hasMatch() && QDate::fromString(text, Qt::ISODate).isValid();
}

bool isDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace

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
    return isAmountField(field) ? bool(facts.*amountMember(field)) : !(facts.*textMember(field)).isEmpty();
}

std::optional<qint64> factAmount(const InvoiceFacts &facts, FactField field)
{
    return isAmountField(field) ? facts.*amountMember(field) : std::nullopt;
}

bool setFactText(InvoiceFacts &facts, FactField field, const QString &typed)
{
    const QString text = plainFactText(typed).trimmed();
    if (isAmountField(field)) {
        const std::optional<qint64> fen = typedAmount(text);
        if (!text.isEmpty() && !fen)
            return false;
        facts.*amountMember(field) = fen;
        return true;
    }
    const bool fits = text.size() <= maxFactLength
                      && (text.isEmpty() || (field == FactField::IssueDate && isTypedDate(text))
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
        return QStringLiteral("请输入日期，格式为 yyyy-MM-dd，如 2024-03-15");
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
        setFactText(facts, field, text);
        partTyped = partTyped || field == FactField::Amount || field == FactField::Tax;
        totalTyped = totalTyped || field == FactField::Total;
    }
    if (partTyped && !totalTyped && facts.amount && facts.tax)
        facts.total = addedAmount(facts.amount, *facts.tax);
    facts.completeFigures();
    return facts;
}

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
    typed.erase(std::remove_if(typed.begin(), typed.end(), [field](const auto &pair) { return pair.first == field; }),
                typed.end());
    if (text)
        typed.append({field, *text});
    return typed;
}
