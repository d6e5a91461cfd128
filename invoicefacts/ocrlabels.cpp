#include "invoicefacts/ocrlabels.h"

#include "invoicefacts/buyercheck.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The labels a line may hold, and the characters OCR reads in place of theirs.
const QStringList &labels()
{
    static const QStringList all{QStringLiteral("发票号码"), QStringLiteral("发票代码"), QStringLiteral("开票日期"),
                                 QStringLiteral("纳税人识别号"), QStringLiteral("统一社会信用代码"), QStringLiteral("价税合计"),
                                 QStringLiteral("校验码")};
    return all;
}

bool looksAlike(QChar printed, QChar read)
{
    static const QHash<QChar, QString> confusions{
            {u'发', QStringLiteral("支友")}, {u'票', QStringLiteral("条果栗")}, {u'号', QStringLiteral("弓亏")},
            {u'码', QStringLiteral("玛吗妈")}, {u'代', QStringLiteral("伐化")}, {u'开', QStringLiteral("升")},
            {u'期', QStringLiteral("斯朗")}, {u'识', QStringLiteral("织职")}, {u'别', QStringLiteral("利剐")},
            {u'税', QStringLiteral("锐说")}, {u'合', QStringLiteral("含台")}, {u'计', QStringLiteral("汁讦")},
            {u'校', QStringLiteral("较")}, {u'验', QStringLiteral("脸险")}};
    return printed == read || confusions.value(printed).contains(read);
}

// How many characters of the window at index differ from the label beyond what OCR takes
// for them; -1 where it is the label already.
int misreadings(const QString &line, qsizetype index, const QString &label)
{
    int unlike = 0;
    bool exact = true;
    for (qsizetype at = 0; at < label.size(); ++at) {
        const QChar read = line.at(index + at);
        exact = exact && read == label.at(at);
        unlike += !looksAlike(label.at(at), read);
    }
    return exact ? -1 : unlike;
}

// A label is followed by its colon, or (a number's) by its digits.
bool isFollowedByAValue(const QString &line, qsizetype end)
{
    static const QRegularExpression value(QStringLiteral("^\\s*(?:[:：]|\\d)"));
    return value.match(QStringView(line).mid(end)).hasMatch();
}

QString withLabelPutRight(QString line, const QString &label)
{
    // One character off in a long label; in a short one, only what OCR takes for it.
    const int allowed = label.size() >= 6 ? 1 : 0;
    for (qsizetype index = 0; index + label.size() <= line.size(); ++index) {
        const int unlike = misreadings(line, index, label);
        if (unlike < 0 || unlike > allowed || !isFollowedByAValue(line, index + label.size()))
            continue;
        line.replace(index, label.size(), label);
        index += label.size() - 1;
    }
    return line;
}

// The characters OCR reads in place of the capitals' own.
QChar capitalAsPrinted(QChar read)
{
    static const QHash<QChar, QChar> misread{{u'壶', u'壹'}, {u'参', u'叁'}, {u'律', u'肆'}, {u'玫', u'玖'},
                                             {u'伯', u'佰'}, {u'仠', u'仟'}, {u'陸', u'陆'}, {u'貳', u'贰'},
                                             {u'拐', u'捌'}};
    return misread.value(read, read);
}

QString withCapitalsPutRight(QString line)
{
    static const QRegularExpression capitals(
            QStringLiteral("大写[)）]?\\s*[:：]?\\s*(?:[(（]负数[)）])?([零壹贰叁肆伍陆柒捌玖拾佰仟万亿元圆国角分整壶参律玫伯仠陸貳拐]+)"));
    const QRegularExpressionMatch match = capitals.match(line);
    if (!match.hasMatch())
        return line;
    for (qsizetype at = match.capturedStart(1); at < match.capturedEnd(1); ++at)
        line[at] = capitalAsPrinted(line.at(at));
    return line;
}

} // namespace

QString withLabelsPutRight(const QString &line)
{
    QString result = line;
    for (const QString &label : labels())
        result = withLabelPutRight(result, label);
    // 名称 read with its first character a sign or a digit (%称, 2称).
    static const QRegularExpression name(QStringLiteral("(?<![\\p{Han}])[%％2]\\s*称(?=\\s*[:：])"));
    result.replace(name, QStringLiteral("名称"));
    // A roll invoice's 销售方名称 and 购买方名称, their first character misread or lost.
    static const QRegularExpression sellerFirst(QStringLiteral("[肖消捎](?=售方名称)"));
    static const QRegularExpression buyerFirst(QStringLiteral("[构沟钩](?=买方名称)"));
    static const QRegularExpression sellerLost(QStringLiteral("(?<!销)售方(?=名称)"));
    static const QRegularExpression buyerLost(QStringLiteral("(?<!购)买方(?=名称)"));
    result.replace(sellerFirst, QStringLiteral("销")).replace(buyerFirst, QStringLiteral("购"));
    result.replace(sellerLost, QStringLiteral("销售方")).replace(buyerLost, QStringLiteral("购买方"));
    // A title's closing bracket, lost at the end of its line: 增值税普通发票（卷票.
    static const QRegularExpression openTitle(QStringLiteral("(发票\\s*[（(][^）)（(]{1,20}?)\\s*$"));
    result.replace(openTitle, QStringLiteral("\\1）"));
    // The capitals after 大写, their characters read as others that look like them.
    result = withCapitalsPutRight(result);
    // The capitals' 元, read as 国 or printed 圆.
    static const QRegularExpression yuan(QStringLiteral("(?<=[零壹贰叁肆伍陆柒捌玖拾佰仟万亿])[国圆](?=[零壹贰叁肆伍陆柒捌玖角分整])"));
    result.replace(yuan, QStringLiteral("元"));
    return result;
}

QString creditCodeAsRead(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9A-Z]{18}$"));
    if (!shape.match(text).hasMatch() || isTaxId(text))
        return text;
    QString repaired = text;
    static const QHash<QChar, QChar> misread{{u'I', u'1'}, {u'O', u'0'}, {u'S', u'5'}, {u'V', u'Y'}, {u'Z', u'2'}};
    for (QChar &character : repaired)
        character = misread.value(character, character);
    return isTaxId(repaired) ? repaired : text;
}

QString nameCutAtLabels(const QString &name)
{
    static const QRegularExpression label(QStringLiteral("(?:订单号|备注|密码区|开户行|地址|电话|纳税人)"));
    QString cut = name;
    if (const QRegularExpressionMatch match = label.match(cut, 2); match.hasMatch())
        cut.truncate(match.capturedStart());
    // 密码区 beside the buyer, its first character read into the name.
    static const QRegularExpression afterCompany(QStringLiteral("(?<=公司)密$"));
    cut.remove(afterCompany);
    return cut;
}
