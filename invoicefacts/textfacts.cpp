#include "invoicefacts/textfacts.h"

#include "invoicefacts/buyercheck.h"
#include "invoicefacts/capitalamount.h"
#include "invoicefacts/factfields.h"
#include "invoicefacts/ocrlabels.h"
#include "invoicefacts/readingchecks.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Runs whose middles lie closer than this share of the taller one's height are on one line.
constexpr double sameLineShare = 0.5;
// Single characters closer than this share of their height are letters of one word, as
// converters that write each character apart give them.
constexpr double letterGapShare = 0.6;
// Chinese text is written without spaces: characters of runs this close (a name drawn a
// character a text object, in whatever runs a converter makes) are one word.
constexpr double ideographGapShare = 1.0;
// Single characters spaced out evenly are one word up to gaps of this share of their
// height, their pitches differing by at most this share: wider, or uneven, is a column apart.
constexpr double widestLetterGapShare = 4.0;
constexpr double evenPitchTolerance = 0.15;
// A label's value read by OCR stands within this share of the label's height after it.
constexpr double labelReachShare = 8.0;

bool isIdeograph(QChar character)
{
    return character.unicode() >= 0x4e00 && character.unicode() <= 0x9fff;
}

// The first capture of the pattern anywhere in the lines, or nothing.
QString firstCapture(const QStringList &lines, const QRegularExpression &pattern, int group = 1)
{
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            return match.captured(group);
    }
    return {};
}

// Labels are matched with any spacing between their characters ("合 计").
QString spaced(const QString &label)
{
    QStringList characters;
    for (const QChar character : label)
        characters.append(QRegularExpression::escape(QString(character)));
    return characters.join(QStringLiteral("\\s*"));
}

QRegularExpression labelled(const QString &label, const QString &value)
{
    return QRegularExpression(spaced(label) + QStringLiteral("\\s*[:：]?\\s*") + value);
}

const QString amountText = QStringLiteral("(-?\\s*[¥￥]?\\s*-?\\s*[\\d,]+\\.\\d{2})");

QString invoiceType(const QStringList &lines)
{
    static const QRegularExpression title(QStringLiteral(
            "((?:电子发票|增值税\\S*?发票|\\S*通行费\\S*?发票)(?:\\s*[（(][^）)]{1,20}[）)])?|\\S*电子客票|\\S*行程单)"));
    return firstCapture(lines, title).remove(QRegularExpression(QStringLiteral("\\s")));
}

QString issueDate(const QStringList &lines, const QString &label = QStringLiteral("开票日期"))
{
    // The date's parts may come in runs of their own, apart.
    const QRegularExpression chinese = labelled(
            label, QStringLiteral("(\\d(?:\\s?\\d){3})\\s*年\\s*(\\d(?:\\s?\\d)?)\\s*月\\s*(\\d(?:\\s?\\d)?)\\s*日"));
    const QRegularExpression dashed =
            labelled(label, QStringLiteral("(\\d{4})\\s*[-/.]\\s*(\\d{1,2})\\s*[-/.]\\s*(\\d{1,2})"));
    const auto number = [](const QRegularExpressionMatch &match, int group) {
        return match.captured(group).remove(QLatin1Char(' ')).toInt();
    };
    for (const QRegularExpression *pattern : {&chinese, &dashed}) {
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = pattern->match(line);
            const QDate day = match.hasMatch() ? QDate(number(match, 1), number(match, 2), number(match, 3)) : QDate();
            if (day.isValid())
                return day.toString(Qt::ISODate);
        }
    }
    return {};
}

// A name labelled 购买方名称 or 销售方名称 (roll invoices print the seller first) is that
// party's. Otherwise buyer first, then seller: both layouts in use print the buyer above
// or left of the seller. A party's name always has its colon; the goods table's heading
// (项目名称, 服务名称) has none, and is no party.
void partyNames(const QStringList &lines, InvoiceFacts &facts)
{
    // A name ends where the next label begins, when OCR runs the two together.
    static const QRegularExpression name(
            QStringLiteral("(购买方|销售方)?(?<![项目务])") + spaced(QStringLiteral("名称"))
            + QStringLiteral("\\s*[:：]\\s*([^\\s:：]+?)(?=(?:名\\s*称|纳税人识别号|统一社会信用代码)\\s*[:：]|[\\s:：]|$)"));
    QStringList names;
    QString buyer, seller;
    for (const QString &line : lines) {
        QRegularExpressionMatchIterator matches = name.globalMatch(line);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            QString &party = match.captured(1) == QStringLiteral("购买方") ? buyer
                             : match.captured(1) == QStringLiteral("销售方") ? seller
                                                                              : names.emplace_back();
            if (party.isEmpty())
                party = match.captured(2);
        }
    }
    if (!buyer.isEmpty() || !seller.isEmpty()) {
        facts.buyer = buyer.isEmpty() ? names.value(0) : buyer;
        facts.seller = seller.isEmpty() ? names.value(0) : seller;
    } else if (names.size() >= 2) {
        facts.buyer = names.at(0);
        facts.seller = names.at(1);
    }
}

// The buyer's tax ID: the value of the first of the two parties' 纳税人识别号 labels. A
// person's invoice prints the label empty, so a label without a value still counts, and
// the seller's ID is never taken for the buyer's.
QString buyerTaxId(const QStringList &lines)
{
    static const QRegularExpression label(QStringLiteral("(?:") + spaced(QStringLiteral("纳税人识别号")) + QLatin1Char('|')
                                          + spaced(QStringLiteral("统一社会信用代码")) + QStringLiteral(")")
                                          + QStringLiteral("(?:\\s*/\\s*") + spaced(QStringLiteral("纳税人识别号"))
                                          + QStringLiteral(")?\\s*[:：]\\s*([0-9A-Z](?:\\s?[0-9A-Z]){14,19})?"));
    QStringList values;
    for (const QString &line : lines) {
        QRegularExpressionMatchIterator matches = label.globalMatch(line);
        while (matches.hasNext())
            values.append(matches.next().captured(1).remove(QLatin1Char(' ')));
    }
    if (values.size() < 2 || !isTaxId(values.first()))
        return {};
    return values.first();
}

std::optional<qint64> amountIn(const QRegularExpressionMatch &match, int group)
{
    return parseAmount(match.captured(group).remove(QLatin1Char(' ')));
}

// The goods lines above the 合计 row, each ending in its amount, its rate and its tax
// ("100.00 6% 6.00"; "***" for no tax): their sums where each line could be read.
std::optional<std::pair<qint64, qint64>> itemSums(const QStringList &lines)
{
    static const QRegularExpression item(QStringLiteral("(-?[\\d,]+\\.\\d{2})\\s+(?:\\d{1,2}(?:\\.\\d+)?\\s*%|免税|不征税|\\*+)\\s+")
                                         + QStringLiteral("(-?[\\d,]+\\.\\d{2}|\\*+)\\s*$"));
    std::optional<qint64> amount = 0, tax = 0;
    bool anyItem = false;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = item.match(line);
        if (!match.hasMatch())
            continue;
        const std::optional<qint64> lineAmount = amountIn(match, 1);
        const std::optional<qint64> lineTax = match.captured(2).startsWith(QLatin1Char('*')) ? 0 : amountIn(match, 2);
        if (!lineAmount || !lineTax)
            return std::nullopt;
        amount = addedAmount(amount, *lineAmount);
        tax = addedAmount(tax, *lineTax);
        anyItem = true;
    }
    if (!anyItem || !amount || !tax)
        return std::nullopt;
    return std::pair(*amount, *tax);
}

// 合计 ¥100.00 ¥6.00: the amount before tax, then the tax; *** for the tax of a tax-exempt
// invoice. A 合计 row printed empty is made from the goods lines where they add up to
// the total.
void totals(const QStringList &lines, InvoiceFacts &facts)
{
    static const QRegularExpression total =
            QRegularExpression(QStringLiteral("[（(《〈]\\s*小\\s*写\\s*[）)》〉]\\s*[:：]?\\s*") + amountText);
    facts.total = parseAmount(firstCapture(lines, total).remove(QLatin1Char(' ')));
    // Where （小写） is not found (OCR misread it), the last amount of the 价税合计 line.
    static const QRegularExpression totalLine(spaced(QStringLiteral("价税合计")) + QStringLiteral(".*\\s") + amountText
                                              + QStringLiteral("\\s*$"));
    if (!facts.total)
        facts.total = parseAmount(firstCapture(lines, totalLine).remove(QLatin1Char(' ')));

    static const QRegularExpression sumRow(QStringLiteral("^\\s*") + spaced(QStringLiteral("合计")) + QStringLiteral("\\s*")
                                           + amountText + QStringLiteral("\\s*(?:") + amountText
                                           + QStringLiteral("|(\\*{3,}))"));
    static const QRegularExpression emptySumRow(QStringLiteral("^\\s*") + spaced(QStringLiteral("合计")) + QStringLiteral("\\s*$"));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QRegularExpressionMatch match = sumRow.match(lines.at(index));
        if (match.hasMatch()) {
            facts.amount = amountIn(match, 1);
            const bool taxExempt = !match.captured(3).isEmpty();
            facts.tax = taxExempt ? std::optional<qint64>(0) : amountIn(match, 2);
            if (taxExempt && !facts.total)
                facts.total = facts.amount;
            return;
        }
        if (facts.total && emptySumRow.match(lines.at(index)).hasMatch()) {
            const auto sums = itemSums(lines.mid(0, index));
            if (sums && addedAmount(sums->first, sums->second) == facts.total) {
                facts.amount = sums->first;
                facts.tax = sums->second;
            }
            return;
        }
    }
}

// Whether the single character at index stands in a row of single characters set at an
// even pitch, whatever each one's width: text spaced out one character at a time, however
// widely, as converters from OFD draw names and amounts (a digit is narrower than a
// Chinese character, its pitch the same). The row ends at a wider step (the next label
// or column).
bool isEvenLetterGap(const QList<PageText> &line, qsizetype index)
{
    const auto single = [&line](qsizetype at) { return at >= 0 && at < line.size() && line.at(at).text.trimmed().size() == 1; };
    const auto pitchBefore = [&line](qsizetype at) { return line.at(at).box.left() - line.at(at - 1).box.left(); };
    if (index < 1 || !single(index - 1) || !single(index))
        return false;
    const double height = qMax(line.at(index - 1).box.height(), line.at(index).box.height());
    if (line.at(index).box.left() - line.at(index - 1).box.right() > widestLetterGapShare * height)
        return false;
    const double pitch = pitchBefore(index);
    const auto even = [pitch](double other) { return qAbs(pitch - other) <= evenPitchTolerance * qMax(pitch, other); };
    return (single(index - 2) && even(pitchBefore(index - 1))) || (single(index + 1) && even(pitchBefore(index + 1)));
}

// A line's runs, left to right, apart; single characters close together (each letter a
// run of its own) or evenly spaced, and Chinese characters close together, make one word.
QString joinedRuns(const QList<PageText> &line)
{
    QString joined;
    for (qsizetype index = 0; index < line.size(); ++index) {
        const PageText &text = line.at(index);
        const PageText *previous = index > 0 ? &line.at(index - 1) : nullptr;
        const QString run = text.text.trimmed();
        const double gap = previous ? text.box.left() - previous->box.right() : 0;
        const double height = previous ? qMax(previous->box.height(), text.box.height()) : 0;
        const QString previousRun = previous ? previous->text.trimmed() : QString();
        const bool letters = previous && previousRun.size() == 1 && run.size() == 1
                             && (gap < letterGapShare * height || isEvenLetterGap(line, index));
        const bool ideographs = previous && !previousRun.isEmpty() && !run.isEmpty() && isIdeograph(previousRun.back())
                && isIdeograph(run.front()) && gap < ideographGapShare * height;
        if (previous && !letters && !ideographs)
            joined += QLatin1Char(' ');
        joined += run;
    }
    return joined;
}

// The amount after a label, in yuan or CNY; before is what must come before the label.
std::optional<qint64> amountAfter(const QStringList &lines, const QString &label, const QString &before = {})
{
    const QRegularExpression pattern(before + spaced(label) + QStringLiteral("\\s*[:：]?\\s*(?:CNY)?\\s*") + amountText);
    return parseAmount(firstCapture(lines, pattern).remove(QLatin1Char(' ')));
}

// An air itinerary's: 填开日期 for the date, 合计 (CNY) for the total, 增值税税额 for the
// tax; the passenger and the fare's parts (票价, 燃油附加费, 民航发展基金), which make up
// the rest of the total, go to its details.
void itineraryFacts(const QStringList &lines, InvoiceFacts &facts)
{
    if (facts.issueDate.isEmpty())
        facts.issueDate = issueDate(lines, QStringLiteral("填开日期"));
    facts.total = amountAfter(lines, QStringLiteral("合计"), QStringLiteral("^\\s*"));
    facts.tax = amountAfter(lines, QStringLiteral("增值税税额"));
    facts.amount.reset();

    QStringList details;
    static const QRegularExpression passenger = labelled(QStringLiteral("旅客姓名"), QStringLiteral("([^\\s:：]+)"));
    if (const QString name = firstCapture(lines, passenger); !name.isEmpty())
        details.append(QStringLiteral("旅客 ") + name);
    for (const QString &label : {QStringLiteral("票价"), QStringLiteral("燃油附加费"), QStringLiteral("民航发展基金")}) {
        if (const std::optional<qint64> fen = amountAfter(lines, label))
            details.append(label + QLatin1Char(' ') + formatAmount(*fen));
    }
    facts.details = details.join(QStringLiteral("；"));
}

InvoiceFacts factsFromLines(const QStringList &lines)
{
    InvoiceFacts facts;
    facts.type = invoiceType(lines);
    static const QRegularExpression number = labelled(QStringLiteral("发票号码"), QStringLiteral("(\\d{8,20})"));
    static const QRegularExpression code = labelled(QStringLiteral("发票代码"), QStringLiteral("(\\d{10,12})"));
    facts.number = firstCapture(lines, number);
    facts.code = firstCapture(lines, code);
    facts.issueDate = issueDate(lines);
    partyNames(lines, facts);
    facts.buyerTaxId = buyerTaxId(lines);
    totals(lines, facts);
    if (facts.type.endsWith(QStringLiteral("行程单")) || facts.type.endsWith(QStringLiteral("行程单）")))
        itineraryFacts(lines, facts);
    else if (facts.type.contains(QStringLiteral("铁路电子客票")) && !facts.total)
        facts.total = amountAfter(lines, QStringLiteral("票价")); // tax included
    return facts;
}

} // namespace

bool hasReadableText(const QList<PageText> &texts)
{
    constexpr int enough = 8;
    int readable = 0;
    for (const PageText &text : texts) {
        for (const QChar character : text.text) {
            if (character.isLetterOrNumber() && character.category() != QChar::Other_PrivateUse
                && character != QChar::ReplacementCharacter && ++readable >= enough)
                return true;
        }
    }
    return false;
}

bool hasReadableWords(const QList<PageText> &texts)
{
    static const QRegularExpression token(QStringLiteral("\\S+"));
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    static const QRegularExpression word(QStringLiteral(
            "^[(\"'«]*(?:[A-Za-zÀ-ÖØ-öø-ÿ][a-zß-öø-ÿ]*|[A-ZÀ-ÖØ-Þ]+)[)\"'».,:;!?]*$"));
    static const QRegularExpression vowel(QStringLiteral("[aeiouyAEIOUYÀ-ÆÈ-ÏÒ-ÖØ-Ýà-æè-ïò-öø-ýÿ]"));
    constexpr int enoughWords = 3;
    constexpr double leastWordShare = 0.6;
    int lettered = 0, words = 0;
    for (const PageText &text : texts) {
        QRegularExpressionMatchIterator tokens = token.globalMatch(text.text);
        while (tokens.hasNext()) {
            const QString candidate = tokens.next().captured();
            if (!candidate.contains(letter))
                continue;
            ++lettered;
            // Abbreviations (Nr., St.) may lack a vowel; longer words do not.
            words += word.match(candidate).hasMatch() && (candidate.size() <= 3 || candidate.contains(vowel));
        }
    }
    return words >= enoughWords && words >= leastWordShare * lettered;
}

bool hasUsableText(const QList<PageText> &texts)
{
    if (!hasReadableText(texts))
        return false;
    if (!hasChineseText(texts))
        return hasReadableWords(texts);
    static const QRegularExpression label(QStringLiteral("发票|合计|号码|日期|名称|金额|税额|客票|行程单"));
    if (std::any_of(texts.cbegin(), texts.cend(), [](const PageText &text) { return label.match(text.text).hasMatch(); }))
        return true;
    // Labels split into runs of a character each are found in the page's lines.
    return label.match(pageLines(texts).join(QLatin1Char('\n')).remove(QLatin1Char(' '))).hasMatch();
}

namespace {

// The total in Chinese capitals after 大写, as capitalAmount writes it, where it is read to
// its end (整, 角 or 分); a red-letter invoice's （负数） before it makes it negative. Some
// invoices print 整 after 角 too.
QString totalInCapitals(const QStringList &lines)
{
    static const QRegularExpression capitals(
            QStringLiteral("大写[)）]?[:：]?([(（]负数[)）])?([负零壹贰叁肆伍陆柒捌玖拾佰仟万亿元角分整]+)"));
    const QRegularExpressionMatch match = capitals.match(lines.join(QString()).remove(QLatin1Char(' ')));
    QString found = match.captured(2);
    if (found.endsWith(QStringLiteral("角整")) || found.endsWith(QStringLiteral("分整")))
        found.chop(1);
    if (!found.endsWith(QChar(u'整')) && !found.endsWith(QChar(u'角')) && !found.endsWith(QChar(u'分')))
        return {};
    return match.hasCaptured(1) && !found.startsWith(QChar(u'负')) ? QChar(u'负') + found : found;
}

bool isOnLineAfter(const PageText &text, const PageText &label)
{
    const double height = label.box.height();
    return qAbs(text.box.center().y() - label.box.center().y()) < sameLineShare * height
           && text.box.left() >= label.box.right() - height && text.box.left() - label.box.right() < labelReachShare * height;
}

// The text just below a label: starting under it, at most a line's height down, itself no label.
qsizetype valueBelow(const QList<PageText> &words, const PageText &label)
{
    const double height = label.box.height();
    qsizetype below = -1;
    for (qsizetype index = 0; index < words.size(); ++index) {
        const PageText &text = words.at(index);
        const double drop = text.box.top() - label.box.bottom();
        if (drop < -sameLineShare * height || drop > height || text.box.left() < label.box.left() - height
            || text.box.left() > label.box.right() || text.text.contains(QLatin1Char(':')) || text.text.contains(QChar(u'：')))
            continue;
        if (below < 0 || text.box.top() < words.at(below).box.top())
            below = index;
    }
    return below;
}

// A label that OCR read with nothing after it on its line (a form that prints the value in
// the box below, or a line the detector broke in two) takes the text just below it.
QList<PageText> withValuesBelowLabels(QList<PageText> words)
{
    static const QRegularExpression bareLabel(QStringLiteral("(发票号码|发票代码|开票日期|名\\s*称|校验码)\\s*[:：]\\s*$"));
    for (qsizetype index = 0; index < words.size(); ++index) {
        const PageText &label = words.at(index);
        if (!bareLabel.match(label.text).hasMatch()
            || std::any_of(words.cbegin(), words.cend(), [&label](const PageText &text) { return isOnLineAfter(text, label); }))
            continue;
        const qsizetype below = valueBelow(words, label);
        if (below < 0)
            continue;
        words[index].text += words.at(below).text.trimmed();
        words.removeAt(below);
        if (below < index)
            --index;
    }
    return words;
}

// The values of the tax ID's labels with OCR's misread letters put right, where the code's
// check character then agrees.
QString withCreditCodesPutRight(const QString &line)
{
    static const QRegularExpression code(QStringLiteral("(?<=识别号|信用代码)([:：]\\s*)([0-9A-Z]{18})(?![0-9A-Z])"));
    QString result = line;
    QRegularExpressionMatchIterator matches = code.globalMatch(line);
    qsizetype shift = 0;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString repaired = creditCodeAsRead(match.captured(2));
        result.replace(match.capturedStart(2) + shift, 18, repaired);
        shift += repaired.size() - 18;
    }
    return result;
}

// An old paper railway ticket (the red or the blue 火车票) prints no labels: its train
// ("G1234次"), its stations ("北京南站"), its day ("2019年06月12日") and its fare, large
// ("¥24.0元"), tell it.
void paperRailwayTicket(const QStringList &lines, InvoiceFacts &facts)
{
    static const QRegularExpression train(QStringLiteral("(?<![0-9A-Z])([GDCZTKYL]?\\d{1,4})\\s*次"));
    static const QRegularExpression fare(QStringLiteral("[¥￥]\\s*(\\d{1,5}(?:\\.\\d{1,2})?)\\s*元"));
    static const QRegularExpression day(QStringLiteral("(\\d{4})\\s*年\\s*(\\d{1,2})\\s*月\\s*(\\d{1,2})\\s*日"));
    static const QRegularExpression station(QStringLiteral("([\\x{4e00}-\\x{9fff}]{2,6})站"));
    const QString trainNumber = firstCapture(lines, train);
    const QString fareText = firstCapture(lines, fare);
    if (trainNumber.isEmpty() || fareText.isEmpty())
        return;
    const QString yuan = fareText.section(QLatin1Char('.'), 0, 0);
    const QString fen = (fareText.section(QLatin1Char('.'), 1) + QStringLiteral("00")).left(2);
    facts.type = QStringLiteral("火车票");
    facts.total = yuan.toLongLong() * 100 + fen.toLongLong();
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = day.match(line);
        const QDate date = match.hasMatch() ? QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt())
                                            : QDate();
        if (date.isValid()) {
            facts.issueDate = date.toString(Qt::ISODate);
            break;
        }
    }
    QStringList stations;
    for (const QString &line : lines) {
        QRegularExpressionMatchIterator matches = station.globalMatch(line);
        while (matches.hasNext() && stations.size() < 2)
            stations.append(matches.next().captured(1) + QStringLiteral("站"));
    }
    QStringList details{QStringLiteral("车次 ") + trainNumber};
    if (stations.size() == 2)
        details.append(stations.join(QStringLiteral("—")));
    facts.details = details.join(QStringLiteral("；"));
}

void witness(ReadingChecks &checks, FactField field, FactWitness witness)
{
    checks.read[field].witnesses.append(witness);
}

void leaveOut(ReadingChecks &checks, FactField field, const QString &read, const QString &why)
{
    checks.read.remove(field);
    checks.leftOut.insert(field, QStringLiteral("%1读作 %2，%3，未采用").arg(factFieldName(field), read, why));
}

// A code and number of their kind's length and region; a date that can be an invoice's.
void checkCodeNumberAndDate(OcrTextFacts &read, const QDate &today)
{
    InvoiceFacts &facts = read.facts;
    ReadingChecks &checks = read.checks;
    if (!facts.number.isEmpty() && facts.number.size() != 8 && facts.number.size() != 20) {
        leaveOut(checks, FactField::Number, facts.number, QStringLiteral("位数不对"));
        facts.number.clear();
    }
    if (!facts.code.isEmpty() && !codeHasRealRegion(facts.code)) {
        leaveOut(checks, FactField::Code, facts.code, QStringLiteral("不是发票代码的写法"));
        facts.code.clear();
    }
    const QDate issued = QDate::fromString(facts.issueDate, Qt::ISODate);
    if (issued.isValid() && (issued > today || issued.year() < 2000)) {
        leaveOut(checks, FactField::IssueDate, facts.issueDate,
                 issued > today ? QStringLiteral("晚于今天") : QStringLiteral("早于2000年"));
        facts.issueDate.clear();
    }
    const int year = facts.issueDate.isEmpty() ? today.year() : issued.year();
    if (!facts.code.isEmpty() && yearOfCode(facts.code) <= year) {
        witness(checks, FactField::Code, FactWitness::CodeRegion);
        if (!facts.issueDate.isEmpty())
            witness(checks, FactField::IssueDate, FactWitness::CodeRegion);
    }
    if (numberHasRealRegion(facts.number) && !facts.issueDate.isEmpty() && yearOfNumber(facts.number) == issued.year()) {
        witness(checks, FactField::Number, FactWitness::NumberYear);
        witness(checks, FactField::IssueDate, FactWitness::NumberYear);
    }
}

// The figures as amount plus tax, the rate and the capitals vouch for them: a total that
// disagrees with amount plus tax, or with the capitals, is misread; one misread (a seal
// stamped over it, a dot-matrix print) is the amount and tax added up where the capitals
// name that sum.
void checkFigures(OcrTextFacts &read, const QStringList &lines)
{
    InvoiceFacts &facts = read.facts;
    ReadingChecks &checks = read.checks;
    const std::optional<qint64> sum = facts.amount && facts.tax ? addedAmount(facts.amount, *facts.tax) : std::nullopt;
    const QString inCapitals = totalInCapitals(lines);
    if (facts.total && sum && sum != facts.total) {
        leaveOut(checks, FactField::Total, formatAmount(*facts.total), QStringLiteral("不等于金额加税额"));
        facts.total.reset();
    }
    if (facts.total && !inCapitals.isEmpty() && capitalAmount(*facts.total) != inCapitals) {
        leaveOut(checks, FactField::Total, formatAmount(*facts.total), QStringLiteral("与大写金额不符"));
        facts.total.reset();
    }
    const bool sumInCapitals = sum && !inCapitals.isEmpty() && capitalAmount(*sum) == inCapitals;
    if (!facts.total && sumInCapitals) {
        facts.total = sum;
        checks.leftOut.remove(FactField::Total);
    }
    if (facts.total && !inCapitals.isEmpty())
        witness(checks, FactField::Total, FactWitness::Capitals);
    if (facts.total && sum == facts.total) {
        for (const FactField field : {FactField::Amount, FactField::Tax, FactField::Total})
            witness(checks, field, FactWitness::Sum);
    }
    const std::optional<int> rate = printedTaxRate(lines);
    if (facts.amount && facts.tax && rate && taxMatchesRate(*facts.amount, *facts.tax, *rate)) {
        witness(checks, FactField::Amount, FactWitness::Rate);
        witness(checks, FactField::Tax, FactWitness::Rate);
    }
}

// A party's name as OCR reads it is taken only in the shape of a Chinese company's or
// person's name: Chinese characters, a few others at most, its brackets full-width as
// Chinese names print them.
void checkNames(OcrTextFacts &read)
{
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    for (const FactField field : {FactField::Seller, FactField::Buyer}) {
        QString &name = field == FactField::Seller ? read.facts.seller : read.facts.buyer;
        name = nameCutAtLabels(name);
        name.replace(QLatin1Char('('), QStringLiteral("（")).replace(QLatin1Char(')'), QStringLiteral("）"));
        const qsizetype chineseCount = name.count(chinese);
        if (chineseCount < 2 || chineseCount < 0.8 * name.size())
            name.clear();
        if (hasNameShape(name))
            witness(read.checks, field, FactWitness::NameShape);
    }
}

// Checks what OCR read by each fact's own rules: leaves out what breaks them, saying why,
// and notes what vouches for the rest. Every fact read is in checks.read, witnessed or not.
void checkOcrFacts(OcrTextFacts &read, const QStringList &lines, const QDate &today)
{
    checkCodeNumberAndDate(read, today);
    checkFigures(read, lines);
    checkNames(read);
    for (const FactField field : allFactFields()) {
        if (field != FactField::Type && hasFact(read.facts, field))
            read.checks.read[field];
        else
            read.checks.read.remove(field);
    }
}

} // namespace

OcrTextFacts checkedFactsFromOcrText(const QList<PageText> &words, const QDate &today)
{
    // OCR sets Chinese words apart that the page prints together (no space stands between
    // two Chinese characters), and reads ¥ as Y, ± or $ and a colon as a semicolon.
    static const QRegularExpression spaceInChinese(
            QStringLiteral("(?<=[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}])\\s+(?=[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}])"));
    static const QRegularExpression yuanAsY(QStringLiteral("(?:(?<![A-Za-z])[Yy]|[±$])(?=\\s?-?\\d)"));
    static const QRegularExpression semicolon(QStringLiteral("[;；]"));
    // and brackets as angle or lenticular ones.
    static const QRegularExpression opening(QStringLiteral("[〈《【]"));
    static const QRegularExpression closing(QStringLiteral("[〉》】]"));
    // and a seal stamped over the 合计 row, its words between the amount and the tax.
    static const QRegularExpression sealInSumRow(QStringLiteral(
            "^(\\s*合\\s*计\\s*[¥￥]?\\s*[\\d,]+\\.\\d{2})\\s*[\\x{4e00}-\\x{9fff}]+\\s*(?=[¥￥]?\\s*[\\d,]+\\.\\d{2})"));
    QStringList lines = pageLines(withValuesBelowLabels(words));
    for (QString &line : lines) {
        line.remove(spaceInChinese);
        line.replace(yuanAsY, QStringLiteral("¥"));
        line.replace(semicolon, QStringLiteral("："));
        line.replace(opening, QStringLiteral("（"));
        line.replace(closing, QStringLiteral("）"));
        line = withCreditCodesPutRight(withLabelsPutRight(line));
        line.replace(sealInSumRow, QStringLiteral("\\1 "));
    }
    OcrTextFacts read{factsFromLines(lines), {}};
    InvoiceFacts &facts = read.facts;
    facts.type.replace(QLatin1Char('('), QStringLiteral("（")).replace(QLatin1Char(')'), QStringLiteral("）"));
    // A kind of invoice read is one of the kinds there are, not a character off one.
    static const QStringList kinds{
            "增值税专用发票", "增值税普通发票", "增值税电子专用发票", "增值税电子普通发票", "增值税普通发票（卷票）",
            "增值税普通发票（折叠票）", "增值税电子普通发票（通行费）", "电子发票（增值税专用发票）", "电子发票（普通发票）",
            "电子发票（铁路电子客票）", "电子发票（航空运输电子客票行程单）"};
    if (!kinds.contains(facts.type))
        facts.type.clear();
    if (facts.type.isEmpty() && !facts.total)
        paperRailwayTicket(lines, facts);
    checkOcrFacts(read, lines, today);
    return read;
}

InvoiceFacts factsFromOcrText(const QList<PageText> &words)
{
    return checkedFactsFromOcrText(words).facts;
}

bool namesAnInvoice(const QList<PageText> &texts)
{
    return std::any_of(texts.cbegin(), texts.cend(),
                       [](const PageText &text) { return text.text.contains(QChar(u'票')); });
}

bool hasChineseText(const QList<PageText> &texts)
{
    return std::any_of(texts.cbegin(), texts.cend(), [](const PageText &text) {
        return std::any_of(text.text.cbegin(), text.text.cend(), isIdeograph);
    });
}

QStringList pageLines(QList<PageText> texts)
{
    std::stable_sort(texts.begin(), texts.end(),
                     [](const PageText &a, const PageText &b) { return a.box.center().y() < b.box.center().y(); });
    QList<QList<PageText>> lines;
    for (const PageText &text : std::as_const(texts)) {
        if (text.text.trimmed().isEmpty())
            continue;
        QList<PageText> *line = lines.isEmpty() ? nullptr : &lines.last();
        const bool sameLine = line
                && qAbs(line->first().box.center().y() - text.box.center().y())
                           < sameLineShare * qMax(line->first().box.height(), text.box.height());
        if (sameLine)
            line->append(text);
        else
            lines.append({text});
    }
    QStringList result;
    for (QList<PageText> &line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const PageText &a, const PageText &b) { return a.box.left() < b.box.left(); });
        result.append(joinedRuns(line));
    }
    return result;
}

InvoiceFacts factsFromTaggedFields(const QHash<QString, QString> &fields)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    const auto digitsOf = [&fields](const char *name) {
        const QString value = fields.value(QLatin1String(name)).trimmed();
        return digits.match(value).hasMatch() ? value : QString();
    };
    const auto amountOf = [&fields](const char *name) {
        return parseAmount(fields.value(QLatin1String(name)).remove(QLatin1Char(' ')));
    };
    InvoiceFacts facts;
    facts.code = digitsOf("InvoiceCode");
    facts.number = digitsOf("InvoiceNo");
    facts.issueDate = issueDate({QStringLiteral("开票日期：") + fields.value(QStringLiteral("IssueDate")).trimmed()});
    facts.seller = fields.value(QStringLiteral("SellerName")).trimmed();
    facts.buyer = fields.value(QStringLiteral("BuyerName")).trimmed();
    const QString taxId = fields.value(QStringLiteral("BuyerTaxID")).trimmed().toUpper();
    if (isTaxId(taxId))
        facts.buyerTaxId = taxId;
    facts.amount = amountOf("TaxExclusiveTotalAmount");
    facts.tax = amountOf("TaxTotalAmount");
    facts.total = amountOf("TaxInclusiveTotalAmount");
    return facts;
}

InvoiceFacts factsFromPageText(const QList<PageText> &texts)
{
    return factsFromLines(pageLines(texts));
}
