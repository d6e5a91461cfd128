/*
 * Holds what is known of one invoice, merges and completes it, and turns it into stream data and
 * amounts into text and back. Values from a second source only fill gaps, and a missing figure is
 * derived from the other two. Writing and reading go through the fields in the same fixed order,
 * so both sides must change together. Reading checks lengths, field numbers and rectangles, and
 * reports bad data through the stream's status, which the caller has to look at. Amounts are whole
 * fen, and an unknown one is an empty optional, not zero.
 */
#include "invoicefacts/invoicefacts.h"

#include <QDataStream>
#include <QRegularExpression>
#include <QtEndian>
#include <QtNumeric>

namespace {

bool isUnknown(const QString &field)
{
    return field.isEmpty();
}

// A known 0 fen counts as known, so a tax of zero is not overwritten by another source.
bool isUnknown(const std::optional<qint64> &field)
{
    return !field;
}

void fillIfEmpty(QString &field, const QString &other)
{
    if (field.isEmpty())
        field = other;
}

void fillIfEmpty(std::optional<qint64> &field, const std::optional<qint64> &other)
{
    if (!field)
        field = other;
}

// The value is written even when unknown, as 0 after a false flag, so readAmount can read both
// parts without branching.
void writeAmount(QDataStream &out, const std::optional<qint64> &amount)
{
    out << bool(amount) << amount.value_or(0);
}

// A text as QDataStream writes it (its length in bytes, then UTF-16), refused before
// anything is allocated for it when it is longer than a fact may be.
void readFact(QDataStream &in, QString &text)
{
    quint32 bytes = 0;
    in >> bytes;
    text.clear();
    // This has to come before the parity check: the null marker is an odd number and would be
    // refused there as corrupt.
    if (in.status() != QDataStream::Ok || bytes == 0xffffffff) // a null text
        return;
    // An odd count cannot be whole UTF-16 units. At 200 characters the limit is 400 bytes;
    // operator<< does not shorten texts, so facts should be sanitized before they are written.
    if (bytes % 2 != 0 || bytes > quint32(maxFactLength) * 2) {
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    QByteArray raw(qsizetype(bytes), Qt::Uninitialized);
    if (in.readRawData(raw.data(), int(bytes)) != int(bytes)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return;
    }
    // Raw bytes bypass the stream's own swapping, so its byte order is applied by hand below.
    text.resize(bytes / 2);
    if (in.byteOrder() == QDataStream::BigEndian)
        qFromBigEndian<char16_t>(raw.constData(), bytes / 2, text.data());
    else
        qFromLittleEndian<char16_t>(raw.constData(), bytes / 2, text.data());
}

void readAmount(QDataStream &in, std::optional<qint64> &amount)
{
    bool known = false;
    qint64 value = 0;
    in >> known >> value;
    amount = known ? std::optional<qint64>(value) : std::nullopt;
}

// Places refused (as corrupt data) unless they are one of a field each within a page.
void readPlaces(QDataStream &in, FactPlaces &places)
{
    // Far beyond any page this program renders, which no place of one lies outside.
    const QRect anyPage(0, 0, 1 << 16, 1 << 16);
    qint32 count = 0;
    in >> count;
    // Total is the last field, with value 8, so at most 9 places pass. A field added after it
    // would need this bound and the one below moved.
    if (count < 0 || count > qint32(FactField::Total) + 1) {
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    for (qint32 index = 0; index < count && in.status() == QDataStream::Ok; ++index) {
        qint32 field = -1;
        QRect place;
        in >> field >> place;
        if (field < 0 || field > qint32(FactField::Total) || !anyPage.contains(place)) {
            in.setStatus(QDataStream::ReadCorruptData);
            return;
        }
        places.insert(FactField(field), place);
    }
}

} // namespace

bool InvoiceFacts::isEmpty() const
{
    return type.isEmpty() && code.isEmpty() && number.isEmpty() && issueDate.isEmpty() && seller.isEmpty()
           && buyer.isEmpty() && buyerTaxId.isEmpty() && !amount && !tax && !total && details.isEmpty();
}

// The slash keeps code and number apart: "12" with "3" differs from "1" with "23". Without a code
// the result is "/" and the number.
QString InvoiceFacts::identity() const
{
    return number.isEmpty() ? QString() : code + QLatin1Char('/') + number;
}

void InvoiceFacts::fillFrom(const InvoiceFacts &other)
{
    const auto fill = [this, &other](FactField field, auto &value, const auto &otherValue) {
        // Must be noted before filling; afterwards nothing tells whether the value came from
        // other. A place is only taken along with its value, never for a value already here.
        const bool unknown = isUnknown(value);
        fillIfEmpty(value, otherValue);
        if (unknown && !isUnknown(value) && other.places.contains(field))
            places.insert(field, other.places.value(field));
    };
    fill(FactField::Type, type, other.type);
    fill(FactField::Code, code, other.code);
    fill(FactField::Number, number, other.number);
    fill(FactField::IssueDate, issueDate, other.issueDate);
    fill(FactField::Seller, seller, other.seller);
    fill(FactField::Buyer, buyer, other.buyer);
    // The tax ID and the details have no FactField, hence no place to carry over.
    fillIfEmpty(buyerTaxId, other.buyerTaxId);
    fill(FactField::Amount, amount, other.amount);
    fill(FactField::Tax, tax, other.tax);
    fill(FactField::Total, total, other.total);
    fillIfEmpty(details, other.details);
}

void InvoiceFacts::completeFigures()
{
    const auto within = [](const std::optional<qint64> &fen) {
        return !fen || (*fen >= -maxAmountFen && *fen <= maxAmountFen);
    };
    // Within the bound the figures add without wrapping; one made beyond it is not made.
    if (!within(amount) || !within(tax) || !within(total))
        return;
    const auto make = [&within](std::optional<qint64> &figure, qint64 fen) {
        if (within(fen))
            figure = fen;
    };
    // Just one branch can apply, as each needs exactly one figure missing. A total of 10600 and a
    // tax of 600 make an amount of 10000; three known figures stay as they are, even if they
    // disagree.
    if (amount && tax && !total)
        make(total, *amount + *tax);
    else if (total && tax && !amount)
        make(amount, *total - *tax);
    else if (total && amount && !tax)
        make(tax, *total - *amount);
}

void InvoiceFacts::sanitize()
{
    // Stripping comes before cutting, so removed characters do not use up the length.
    for (QString *field : {&type, &code, &number, &issueDate, &seller, &buyer, &buyerTaxId, &details})
        *field = plainFactText(*field).left(maxFactLength);
}

QString plainFactText(const QString &text)
{
    // These are format characters, not of category Other_Control, so the category test alone would
    // let them through.
    const auto isBidiControl = [](char16_t c) {
        return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f
               || c == 0x061c;
    };
    QString plain;
    plain.reserve(text.size());
    for (const QChar character : text) {
        if (character.category() != QChar::Other_Control && !isBidiControl(character.unicode()))
            plain.append(character);
    }
    return plain;
}

bool InvoiceFacts::operator==(const InvoiceFacts &other) const
{
    return type == other.type && code == other.code && number == other.number && issueDate == other.issueDate
           && seller == other.seller && buyer == other.buyer && buyerTaxId == other.buyerTaxId && amount == other.amount && tax == other.tax
           && total == other.total && details == other.details;
}

QDataStream &operator<<(QDataStream &out, const InvoiceFacts &facts)
{
    out << facts.type << facts.code << facts.number << facts.issueDate << facts.seller << facts.buyer;
    writeAmount(out, facts.amount);
    writeAmount(out, facts.tax);
    writeAmount(out, facts.total);
    out << facts.details << qint32(facts.places.size());
    for (auto place = facts.places.cbegin(); place != facts.places.cend(); ++place)
        out << qint32(place.key()) << place.value();
    // Written last so that everything before it matches the format without a tax ID.
    out << facts.buyerTaxId;
    return out;
}

// Nothing in the data names its format; older data has to go through readFacts with the right one.
QDataStream &operator>>(QDataStream &in, InvoiceFacts &facts)
{
    return readFacts(in, facts, FactsFormat::Current);
}

QDataStream &readFacts(QDataStream &in, InvoiceFacts &facts, FactsFormat format)
{
    for (QString *field : {&facts.type, &facts.code, &facts.number, &facts.issueDate, &facts.seller, &facts.buyer})
        readFact(in, *field);
    readAmount(in, facts.amount);
    readAmount(in, facts.tax);
    readAmount(in, facts.total);
    readFact(in, facts.details);
    // Older formats do not carry these, and a reused object would otherwise keep its previous
    // values.
    facts.places.clear();
    facts.buyerTaxId.clear();
    if (format != FactsFormat::WithoutPlaces)
        readPlaces(in, facts.places);
    if (format == FactsFormat::Current)
        readFact(in, facts.buyerTaxId);
    // readFact bounds the length but not the characters.
    facts.sanitize();
    return in;
}

std::optional<qint64> parseAmount(const QString &text)
{
    static const QRegularExpression amountPattern(
            QStringLiteral("^\\s*(-?)\\s*[¥￥]?\\s*(-?)\\s*(\\d{1,3}(?:,\\d{3})+|\\d{1,15})(?:\\.(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch match = amountPattern.match(text);
    if (!match.hasMatch() || (!match.captured(1).isEmpty() && !match.captured(2).isEmpty()))
        return std::nullopt;
    const QString yuanDigits = match.captured(3).remove(QLatin1Char(','));
    // The comma-grouped form matches any number of groups, so its length is only limited here.
    if (yuanDigits.size() > 15) // more than any bound below, and than qint64 holds in fen
        return std::nullopt;
    const qint64 yuan = yuanDigits.toLongLong();
    // Pads on the right: "264.5" gives "50" and 26450 fen, and no fraction gives "00".
    const QString fraction = match.captured(4).leftJustified(2, QLatin1Char('0'));
    const qint64 fen = yuan * 100 + fraction.toLongLong();
    if (fen > maxAmountFen)
        return std::nullopt;
    const bool negative = !match.captured(1).isEmpty() || !match.captured(2).isEmpty();
    return negative ? -fen : fen;
}

std::optional<qint64> addedAmount(std::optional<qint64> sum, qint64 fen)
{
    qint64 result = 0;
    // Once unknown, a sum stays unknown, so a loop can add everything and check once at the end.
    if (!sum || qAddOverflow(*sum, fen, &result))
        return std::nullopt;
    return result;
}

namespace {

// The amount without its sign; for the lowest qint64 too, which has no positive twin.
quint64 magnitudeOf(qint64 fen)
{
    // Unsigned subtraction wraps, so -5 gives 5, and the lowest value works where negating it as
    // signed would overflow.
    return fen < 0 ? 0 - quint64(fen) : quint64(fen);
}

} // namespace

QString formatAmount(qint64 fen)
{
    const quint64 magnitude = magnitudeOf(fen);
    QString yuan = QString::number(magnitude / 100);
    // Going from the right keeps the remaining positions valid: 1234567 becomes 1234,567, then
    // 1,234,567. Stopping at 0 avoids a leading comma.
    for (qsizetype at = yuan.size() - 3; at > 0; at -= 3)
        yuan.insert(at, QLatin1Char(','));
    // The sign comes from fen, as the yuan part may be zero: -5 gives "-¥0.05".
    return QStringLiteral("%1¥%2.%3").arg(fen < 0 ? QStringLiteral("-") : QString(), yuan)
            .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString plainAmount(qint64 fen)
{
    const quint64 magnitude = magnitudeOf(fen);
    return QStringLiteral("%1%2.%3").arg(fen < 0 ? QStringLiteral("-") : QString()).arg(magnitude / 100)
            .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}
