/*
 * Keeps, words and stores how sure each OCR reading is, and supplies the form checks that decide
 * it. checkedFactsFromOcrText in textfacts.cpp calls these checks and fills ReadingChecks with the
 * witnesses they yield and the readings it left out. The region and year checks share one parser
 * of a code's layout, so a code it can't place has neither region nor year. The two stream
 * operators mirror each other field by field and must be changed together.
 */
#include "invoicefacts/readingchecks.h"

#include "invoicefacts/factfields.h"

#include <QDataStream>
#include <QRegularExpression>
#include <QSet>

namespace {

// The first two digits of the regions that give invoices out: provinces, autonomous
// regions and the cities under the state.
bool isProvince(QStringView digits)
{
    static const QSet<int> provinces{11, 12, 13, 14, 15, 21, 22, 23, 31, 32, 33, 34, 35, 36, 37, 41,
                                     42, 43, 44, 45, 46, 50, 51, 52, 53, 54, 61, 62, 63, 64, 65};
    bool ok = false;
    const int province = digits.toInt(&ok);
    return ok && provinces.contains(province);
}

bool allDigits(const QString &text)
{
    // An empty text has to be refused by itself, since all_of holds for an empty range; the bound
    // of 128 keeps out full-width digits, which isDigit accepts.
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

// Where the region and the year stand in a code: 10 digits give them first, 12 after the
// digit of the tax office.
std::optional<std::pair<qsizetype, qsizetype>> regionAndYearAt(const QString &code)
{
    if (!allDigits(code))
        return std::nullopt;
    // In 1100194130 the region is 11 and the year 19; in the 12-digit 011001900104 both stand one
    // place further on, again 11 and 19.
    if (code.size() == 10)
        return std::pair<qsizetype, qsizetype>(0, 4);
    if (code.size() == 12 && (code.front() == QLatin1Char('0') || code.front() == QLatin1Char('1')))
        return std::pair<qsizetype, qsizetype>(1, 5);
    return std::nullopt;
}

} // namespace

ReadingChecks ReadingChecks::forFieldsMissingFrom(const InvoiceFacts &facts) const
{
    // Pass the facts as they were before OCR's values were added: a field already filled counts as
    // present, and its checks are dropped here.
    ReadingChecks kept;
    for (auto field = read.cbegin(); field != read.cend(); ++field) {
        if (!hasFact(facts, field.key()))
            kept.read.insert(field.key(), field.value());
    }
    for (auto field = leftOut.cbegin(); field != leftOut.cend(); ++field) {
        if (!hasFact(facts, field.key()))
            kept.leftOut.insert(field.key(), field.value());
    }
    return kept;
}

QDataStream &operator<<(QDataStream &out, const ReadingChecks &checks)
{
    out << qint32(checks.read.size());
    for (auto field = checks.read.cbegin(); field != checks.read.cend(); ++field) {
        // Fields and witnesses are stored by their enum numbers, so reordering either enum changes
        // what data already written means.
        out << qint32(field.key()) << field->score << qint32(field->witnesses.size());
        for (const FactWitness witness : field->witnesses)
            out << quint8(witness);
    }
    out << qint32(checks.leftOut.size());
    for (auto field = checks.leftOut.cbegin(); field != checks.leftOut.cend(); ++field)
        out << qint32(field.key()) << field.value();
    return out;
}

QDataStream &operator>>(QDataStream &in, ReadingChecks &checks)
{
    checks = {};
    // Field numbers are accepted from 0 to one below this count, which relies on FactField running
    // from 0 without gaps.
    const qsizetype fieldCount = allFactFields().size();
    const auto refuse = [&in]() -> QDataStream & {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    };
    const auto readField = [&in, fieldCount](FactField &field) {
        qint32 value = -1;
        in >> value;
        field = FactField(value);
        return in.status() == QDataStream::Ok && value >= 0 && value < fieldCount;
    };
    qint32 count = 0;
    in >> count;
    // A map holds a field once, so a larger count can't come from the operator above; refusing it
    // here also bounds the loop.
    if (count < 0 || count > fieldCount)
        return refuse();
    for (qint32 index = 0; index < count; ++index) {
        FactField field{};
        FactReading reading;
        qint32 witnesses = 0;
        if (!readField(field))
            return refuse();
        in >> reading.score >> witnesses;
        // lastFactWitness has the value 6, so at most seven witnesses are accepted; a witness
        // added to the enum must move that constant too.
        if (reading.score < -1 || reading.score > 100 || witnesses < 0 || witnesses > int(lastFactWitness) + 1)
            return refuse();
        for (qint32 one = 0; one < witnesses; ++one) {
            quint8 witness = 0;
            in >> witness;
            if (witness > quint8(lastFactWitness))
                return refuse();
            reading.witnesses.append(FactWitness(witness));
        }
        checks.read.insert(field, reading);
    }
    in >> count;
    if (count < 0 || count > fieldCount)
        return refuse();
    for (qint32 index = 0; index < count; ++index) {
        FactField field{};
        QString why;
        if (!readField(field))
            return refuse();
        in >> why;
        // The reason quotes the value read inside a sentence, so it may be twice as long as a
        // fact.
        if (why.size() > 2 * maxFactLength)
            return refuse();
        checks.leftOut.insert(field, plainFactText(why));
    }
    return in;
}

QString witnessName(FactWitness witness)
{
    switch (witness) {
    case FactWitness::Capitals:
        return QStringLiteral("大写金额");
    case FactWitness::Sum:
        return QStringLiteral("金额加税额");
    case FactWitness::Rate:
        return QStringLiteral("税率");
    case FactWitness::CodeRegion:
        return QStringLiteral("发票代码的地区和年份");
    case FactWitness::NumberYear:
        return QStringLiteral("发票号码的地区和年份");
    case FactWitness::NameShape:
        return QStringLiteral("名称的写法");
    case FactWitness::SureReading:
        return QStringLiteral("识别把握高");
    }
    return {};
}

QString readingText(const FactReading &reading)
{
    QStringList parts;
    // A score of -1 means the models gave none, and the percentage is then left out, while 0 is
    // still shown.
    if (reading.score >= 0)
        parts.append(QStringLiteral("识别把握 %1%").arg(reading.score));
    QStringList witnesses;
    for (const FactWitness witness : reading.witnesses)
        witnesses.append(witnessName(witness));
    parts.append(witnesses.isEmpty() ? QStringLiteral("未能核实") : QStringLiteral("已核实：") + witnesses.join(QStringLiteral("、")));
    return parts.join(QStringLiteral("；"));
}

bool codeHasRealRegion(const QString &code)
{
    const auto at = regionAndYearAt(code);
    return at && isProvince(QStringView(code).mid(at->first, 2));
}

int yearOfCode(const QString &code)
{
    const auto at = regionAndYearAt(code);
    return at ? 2000 + QStringView(code).mid(at->second, 2).toInt() : 0;
}

bool numberHasRealRegion(const QString &number)
{
    // The third and fourth digits are the region and the first two the year: 2431… gives 31 and
    // 2024. An 8-digit number carries neither, so it gets false here and 0 from yearOfNumber.
    return number.size() == 20 && allDigits(number) && isProvince(QStringView(number).mid(2, 2));
}

int yearOfNumber(const QString &number)
{
    return number.size() == 20 && allDigits(number) ? 2000 + QStringView(number).left(2).toInt() : 0;
}

bool hasNameShape(const QString &name)
{
    // Only the ending counts, with one bracketed addition allowed after it, as in 公司（北京）. The
    // brackets must be full-width, which is why checkNames widens them before it asks.
    static const QRegularExpression organisation(QStringLiteral(
            "(?:公司|集团|店|厂|中心|部|所|院|局|站|社|行|馆|会|处|室|场|校|学|队|户|园|台|城|吧|坊|铺|庄|段|科|署|委|办|军)"
            "(?:（[^（）]*）)?$"));
    return name == QStringLiteral("个人") || organisation.match(name).hasMatch();
}

std::optional<int> printedTaxRate(const QStringList &lines)
{
    // The lookbehind stops 113% from being read as 13%.
    static const QRegularExpression percent(QStringLiteral("(?<!\\d)(\\d{1,2})\\s*[%％]"));
    static const QSet<int> rates{0, 1, 3, 5, 6, 9, 10, 11, 13, 16, 17};
    QSet<int> printed;
    for (const QString &line : lines) {
        QRegularExpressionMatchIterator found = percent.globalMatch(line);
        while (found.hasNext()) {
            const int rate = found.next().captured(1).toInt();
            if (rates.contains(rate))
                printed.insert(rate);
        }
    }
    // A rate repeated on several lines counts once, but 6% beside 13% gives nothing, as one rate
    // can't then explain the whole tax.
    return printed.size() == 1 ? std::optional<int>(*printed.cbegin()) : std::nullopt;
}

bool taxMatchesRate(qint64 amount, qint64 tax, int rate)
{
    // Each item line's tax is rounded to the fen: the sum may stray by some fen.
    const double expected = double(amount) * rate / 100.0;
    // Amounts are in fen: 100.00 at 6% expects 600 and allows 3 either way, so 597 to 603 pass.
    // Above 150.00 the five-thousandth part takes over, and 10000.00 allows 200 fen.
    const double allowed = std::max(3.0, double(qAbs(amount)) / 5000.0);
    return std::abs(double(tax) - expected) <= allowed;
}
