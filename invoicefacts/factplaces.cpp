#include "invoicefacts/factplaces.h"

#include "invoicefacts/factfields.h"

#include <QDate>
#include <QImage>
#include <QTransform>

namespace {

// The longest run of one line looked through for a value: a spaced-out name or figure
// is printed a character a run.
constexpr int longestRunOfALine = 40;

QString withoutSpaces(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(QChar(0x3000));
    text.remove(QLatin1Char('\t'));
    return text;
}

// How a fact's value can stand on a page.
QStringList spellings(const InvoiceFacts &facts, FactField field)
{
    if (const std::optional<qint64> fen = factAmount(facts, field)) {
        QString grouped = formatAmount(*fen);
        grouped.remove(QChar(u'¥'));
        return {plainAmount(*fen), grouped};
    }
    if (field == FactField::IssueDate) {
        const QDate date = QDate::fromString(facts.issueDate, Qt::ISODate);
        if (!date.isValid())
            return {};
        return {date.toString(QStringLiteral("yyyy年MM月dd日")), date.toString(QStringLiteral("yyyy年M月d日")),
                facts.issueDate, date.toString(QStringLiteral("yyyyMMdd")), date.toString(QStringLiteral("yyyy/MM/dd"))};
    }
    const QString text = withoutSpaces(factText(facts, field));
    return text.isEmpty() ? QStringList() : QStringList{text};
}

// Whether spelling stands in text as a value of its own: a figure not inside a longer one.
bool standsIn(const QString &text, const QString &spelling, bool figure)
{
    const auto partOfFigure = [](QChar character) {
        return character.isDigit() || character == QLatin1Char('.') || character == QLatin1Char(',');
    };
    for (qsizetype at = text.indexOf(spelling); at >= 0; at = text.indexOf(spelling, at + 1)) {
        const qsizetype end = at + spelling.size();
        if (!figure || ((at == 0 || !partOfFigure(text.at(at - 1))) && (end == text.size() || !partOfFigure(text.at(end)))))
            return true;
    }
    return false;
}

bool onOneLine(const QRectF &a, const QRectF &b)
{
    return std::abs(a.center().y() - b.center().y()) < std::max(a.height(), b.height()) / 2;
}

bool spells(const QString &text, const QStringList &spellings, bool figure)
{
    return std::any_of(spellings.cbegin(), spellings.cend(),
                       [&](const QString &spelling) { return standsIn(text, spelling, figure); });
}

// The first runs of one line, fewest first, that spell the value together; runs are the
// page's texts without their spaces.
std::optional<QRectF> placeOf(const QList<PageText> &texts, const QStringList &runs, const QStringList &spellings,
                              bool figure)
{
    qsizetype longest = 0;
    for (const QString &spelling : spellings)
        longest = std::max(longest, spelling.size());
    // A label and its value; no more is joined, however many runs a page has.
    const qsizetype longestJoined = 2 * longest + longestRunOfALine;
    for (qsizetype first = 0; first < texts.size(); ++first) {
        QString joined;
        for (qsizetype last = first; last < texts.size() && last < first + longestRunOfALine; ++last) {
            if (last > first && !onOneLine(texts.at(first).box, texts.at(last).box))
                break;
            joined += runs.at(last);
            if (joined.size() > longestJoined && last > first)
                break;
            if (!spells(joined, spellings, figure))
                continue;
            // The runs before the value, a label's, are left out.
            qsizetype start = first;
            QString rest = joined;
            while (start < last) {
                const QString shorter = rest.mid(runs.at(start).size());
                if (!spells(shorter, spellings, figure))
                    break;
                rest = shorter;
                ++start;
            }
            QRectF box;
            for (qsizetype run = start; run <= last; ++run)
                box |= texts.at(run).box;
            return box;
        }
    }
    return std::nullopt;
}

} // namespace

FactPlaces placesOfFacts(const InvoiceFacts &facts, const QList<PageText> &texts, qreal scale, const QSize &pageSize)
{
    const QRectF page(QPointF(0, 0), QSizeF(pageSize));
    QStringList runs;
    runs.reserve(texts.size());
    for (const PageText &text : texts)
        runs.append(withoutSpaces(text.text));
    FactPlaces places;
    for (const FactField field : allFactFields()) {
        const QStringList values = spellings(facts, field);
        if (values.isEmpty())
            continue;
        const bool figure = isAmountField(field) || field == FactField::Code || field == FactField::Number;
        if (const std::optional<QRectF> box = placeOf(texts, runs, values, figure)) {
            // A text run may stand anywhere a file puts it, off the page too.
            const QRectF onPage = QRectF(box->topLeft() * scale, box->size() * scale).intersected(page);
            if (!onPage.isEmpty())
                places.insert(field, onPage.toAlignedRect());
        }
    }
    return places;
}

QRect turnedPlace(const QRect &place, const QSize &pageSize, int quarterTurns)
{
    const QTransform turn = QImage::trueMatrix(QTransform().rotate(90 * quarterTurns), pageSize.width(), pageSize.height());
    return turn.mapRect(QRectF(place)).toAlignedRect();
}

void scoreReadings(ReadingChecks &checks, const FactPlaces &places, const QList<PageText> &texts)
{
    constexpr int sureScore = 95;
    for (auto reading = checks.read.begin(); reading != checks.read.end(); ++reading) {
        const QRect place = places.value(reading.key());
        double least = 2;
        for (const PageText &text : texts) {
            if (text.confidence >= 0 && !place.isEmpty() && text.box.intersects(QRectF(place)))
                least = std::min(least, text.confidence);
        }
        if (least > 1)
            continue;
        reading->score = qint8(qRound(least * 100));
        const bool hasForm = reading.key() == FactField::Code || reading.key() == FactField::Number
                             || reading.key() == FactField::IssueDate;
        if (hasForm && reading->score >= sureScore)
            reading->witnesses.append(FactWitness::SureReading);
    }
}
