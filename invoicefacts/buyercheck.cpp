#include "invoicefacts/buyercheck.h"

#include "invoicefacts/factfields.h"

#include <QRegularExpression>

#include <array>

namespace {

// The characters of a unified social credit code (no I, O, S, V or Z), each worth its index.
constexpr QLatin1StringView creditCodeCharacters("0123456789ABCDEFGHJKLMNPQRTUWXY");

bool hasCreditCodeCheck(const QString &code)
{
    static constexpr std::array<int, 17> weights{1, 3, 9, 27, 19, 26, 16, 17, 20, 29, 25, 13, 8, 24, 10, 30, 28};
    int sum = 0;
    for (int index = 0; index < 17; ++index) {
        const qsizetype value = creditCodeCharacters.indexOf(code.at(index));
        if (value < 0)
            return false;
        sum += int(value) * weights[index];
    }
    const int check = (31 - sum % 31) % 31;
    return code.at(17) == creditCodeCharacters.at(check);
}

bool isPerson(const QString &comparable)
{
    return comparable.startsWith(QStringLiteral("个人"));
}

} // namespace

OwnBuyer ownBuyerOfArgument(const QString &argument)
{
    // A comma in a company's name ("Example, Inc.") stays in it: only letters and digits
    // after the last comma are a tax ID, typed full-width or not.
    static const QRegularExpression taxIdAtEnd(QStringLiteral("[,，]\\s*([0-9A-Za-z]*)\\s*$"));
    const QRegularExpressionMatch match = taxIdAtEnd.match(halfWidthForms(argument));
    const QString name = match.hasMatch() ? argument.left(match.capturedStart()) : argument;
    return {plainFactText(name).trimmed().left(maxFactLength), match.captured(1).toUpper().left(maxFactLength)};
}

QString comparableName(const QString &name)
{
    // Without a regular expression: the list asks for every row it paints.
    QString comparable = name.normalized(QString::NormalizationForm_KC).toUpper();
    comparable.removeIf([](QChar character) { return character.isSpace(); });
    return comparable;
}

bool isTaxId(const QString &text)
{
    if (text.size() == 18)
        return hasCreditCodeCheck(text);
    static const QRegularExpression olderNumber(QStringLiteral("^[0-9A-Z]{15,20}$"));
    return olderNumber.match(text).hasMatch();
}

QString buyerMismatch(const InvoiceFacts &facts, const OwnBuyer &buyer)
{
    const QString stated = comparableName(facts.buyer);
    const QString own = comparableName(buyer.name);
    const QString statedId = comparableName(facts.buyerTaxId);
    const QString ownId = comparableName(buyer.taxId);
    const bool ownIsCompany = (!own.isEmpty() && !isPerson(own)) || !ownId.isEmpty();
    if (isPerson(stated) && ownIsCompany)
        return QStringLiteral("抬头为个人，不是%1").arg(buyer.name.isEmpty() ? QStringLiteral("单位") : buyer.name);
    if (!own.isEmpty() && !stated.isEmpty() && stated != own)
        return QStringLiteral("购买方为%1，不是%2").arg(facts.buyer, buyer.name);
    if (!ownId.isEmpty() && !statedId.isEmpty() && statedId != ownId)
        return QStringLiteral("购买方纳税人识别号为 %1，不是 %2").arg(facts.buyerTaxId, buyer.taxId);
    return {};
}
