/*
 * Turns the argument words into a CommandLine that says what to do, and produces the matching help
 * text. Parsing and help both build their parser through describe(), so they know the same
 * options. Parsing first takes the print queue out of the words, then settles parser errors, help
 * and version, and only then reads the merge settings. Problems travel back as message strings in
 * which empty means no error, and nothing here prints or exits: the caller acts on the returned
 * action.
 */
#include "cli/commandline.h"

#include "invoicefacts/invoicefacts.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>

namespace {

// These names are shared by registration, lookup and messages. A new option needs an entry in
// describe() and in nearestOption(); one that only makes sense with a merge also needs a line in
// readMerge() and a place in mergeOnly.
const QString outputOption = QStringLiteral("output");
const QString printOption = QStringLiteral("print");
const QString perSheetOption = QStringLiteral("per-sheet");
const QString listOption = QStringLiteral("list");
const QString keepRepeatsOption = QStringLiteral("keep-repeats");
const QString summaryOption = QStringLiteral("summary");
const QString trimOption = QStringLiteral("trim");
const QString byKindOption = QStringLiteral("by-kind");
const QString buyerOption = QStringLiteral("buyer");
const QString pasteSheetOption = QStringLiteral("paste-sheet");
const QString mailOption = QStringLiteral("mail");
const QString sinceOption = QStringLiteral("since");
const QString mailCaOption = QStringLiteral("mail-ca");
const QString mailAgainOption = QStringLiteral("mail-again");
const QString reachOption = QStringLiteral("reach");
const QString helpOption = QStringLiteral("help");
const QString versionOption = QStringLiteral("version");

void describe(QCommandLineParser &parser)
{
    // An option given a value name below takes a value, and one without is a plain flag. For an
    // absent option value() returns its default, which only --per-sheet has, or else an empty
    // string.
    parser.setApplicationDescription(QStringLiteral(
            "合并电子发票，每张A4纸打印两到四张。\n"
            "不带选项时打开窗口并添加所给的文件；带 --output 或 --print 时不打开窗口，直接合并。\n"
            "退出状态：0 全部写入；3 已写入，但有文件无法加载、图片未能识别或台账未能记录；"
            "2 选项有误；1 未写入任何文件。\n"
            "没有选项可指定的几项（粘贴单的抬头、页边距、按票种分页时票据每页几张）取自窗口中保存的设置。"));
    // Qt's own help and version options describe themselves in English.
    parser.addOptions({
            {{QStringLiteral("h"), helpOption}, QStringLiteral("显示本帮助。")},
            {{QStringLiteral("v"), versionOption}, QStringLiteral("显示版本。")},
            {outputOption, QStringLiteral("不打开窗口，把合并结果写入 PDF 文件 OUT.pdf。"), QStringLiteral("OUT.pdf")},
            {printOption, QStringLiteral("不打开窗口，直接打印到默认打印机；--print=QUEUE 打印到指定队列。")},
            {perSheetOption, QStringLiteral("每页几张发票：2、3 或 4（默认 2）。"), QStringLiteral("N"), QStringLiteral("2")},
            {listOption, QStringLiteral("同时导出发票清单（.xlsx 为 Excel 工作簿，否则为 CSV）。"), QStringLiteral("LIST")},
            {keepRepeatsOption, QStringLiteral("保留重复的发票（默认跳过）。")},
            {summaryOption, QStringLiteral("在发票前附汇总单。")},
            {trimOption, QStringLiteral("自动裁剪每张发票的白边。")},
            {byKindOption, QStringLiteral("按票种分页：发票按每页张数，车票等票据另起一页，每页张数同窗口中的设置（默认四张）。")},
            {pasteSheetOption, QStringLiteral("排成报销粘贴单：装订线、报销人等抬头、每页张数与金额、签字栏，每页至多三张发票或六张票据。")},
            {buyerOption, QStringLiteral("核对抬头：购买方名称，可加逗号和纳税人识别号；抬头不符的发票会被指出，并在清单和汇总单中标出。"),
             QStringLiteral("NAME[,TAXID]")},
            {mailOption, QStringLiteral("同时收取邮箱中新邮件所附的发票：imaps://用户名@服务器[:端口]/文件夹（imap:// 表示 STARTTLS，"
                                        "从不以明文连接），或窗口中保存的邮箱（用户名@服务器）；密码取自环境变量 TAVREL_MAIL_PASSWORD，"
                                        "或窗口保存在系统密钥存储中的密码。已收取过的邮件不再收取。"),
             QStringLiteral("ACCOUNT")},
            {sinceOption, QStringLiteral("只收取此日期（YYYY-MM-DD）以来的邮件，默认本月初以来。"), QStringLiteral("YYYY-MM-DD")},
            {mailCaOption, QStringLiteral("信任此证书颁发机构签发的邮件服务器证书（如公司自己的邮件服务器）。"), QStringLiteral("FILE")},
            {mailAgainOption, QStringLiteral("重新收取范围内的全部邮件，包括收取过的和曾拒收的。")},
            {reachOption, QStringLiteral("凑票：只合并价税合计之和最接近而不超过报销额度 AMOUNT（元）的发票，优先张数少、日期早的，"
                                         "不取已交过的；并说明选中了哪些、合计多少。"),
             QStringLiteral("AMOUNT")},
    });
    // Named in 参数 as the usage line names it.
    parser.addPositionalArgument(QStringLiteral("FILE_OR_FOLDER..."), QStringLiteral("要添加的发票文件或文件夹"),
                                 QStringLiteral("[FILE_OR_FOLDER...]"));
}

// How many single-character edits make one word the other.
int editDistance(const QString &a, const QString &b)
{
    // Only two rows of the edit table are kept: before each pass previous[j] is the cost of
    // turning the first i - 1 characters of a into the first j of b. The first row is 0, 1, 2…,
    // since an empty start needs j insertions, so an empty a costs b.size().
    QList<int> previous(b.size() + 1);
    std::iota(previous.begin(), previous.end(), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        QList<int> current(b.size() + 1);
        current[0] = int(i);
        // The cheapest of dropping a character of a, inserting one of b, or replacing one by the
        // other, which is free when they are equal.
        for (qsizetype j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        previous = current;
    }
    return previous.back();
}

// The option the user most likely meant: the one the word begins, else the nearest by a
// few edits; empty where none is near.
QString nearestOption(const QString &name)
{
    // Order matters here: the first option wins both when several begin with the word and when
    // several are equally near. "mai" therefore suggests mail, not mail-ca.
    const QStringList options{outputOption, printOption, perSheetOption, listOption, keepRepeatsOption, summaryOption,
                              trimOption, byKindOption, pasteSheetOption, buyerOption, mailOption, sinceOption,
                              mailCaOption, mailAgainOption, reachOption, helpOption, versionOption};
    // Beginnings are tried first because a shortened name can be many edits away: "sum" is four
    // from "summary". A single letter is too little to go by, and an empty name would begin every
    // option.
    for (const QString &option : options) {
        if (name.size() >= 2 && option.startsWith(name))
            return option;
    }
    QString nearest;
    int distance = 3; // farther than two edits is another word
    for (const QString &option : options) {
        // Strictly smaller, so a tie keeps the earlier option. For "trin", print is taken at two
        // edits and then gives way to trim at one.
        if (const int edits = editDistance(name, option); edits < distance) {
            distance = edits;
            nearest = option;
        }
    }
    return nearest;
}

// The option as it was typed, with its dashes: the parser keeps its name only.
QString typedOption(const QString &name, const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // Cutting at the equals sign lets "--lst=a.csv" match the name "lst" and keeps the value
        // out of the message.
        const QString bare = argument.section(QLatin1Char('='), 0, 0);
        if (bare == QLatin1String("--") + name || bare == QLatin1String("-") + name)
            return bare;
    }
    // Reached when no word matches whole, as with single letters run together: "-xy" is read as x
    // and y, so the x is shown as "-x".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The parser's own errors, which it words in English.
QString parserErrorInChinese(const QCommandLineParser &parser, const QStringList &arguments)
{
    const QStringList unknown = parser.unknownOptionNames();
    // Unknown options come before the parser's error text, and only the first of them is reported.
    if (!unknown.isEmpty()) {
        const QString nearest = nearestOption(unknown.first());
        const QString suggestion = nearest.isEmpty() ? QString() : QStringLiteral("是否想用 --%1？").arg(nearest);
        return QStringLiteral("未知的选项：%1。%2运行 tavrel --help 查看全部选项。")
                .arg(typedOption(unknown.first(), arguments), suggestion);
    }
    const QString text = parser.errorText();
    // This must match Qt's English sentence exactly. Any other error text falls through and is
    // returned as the parser worded it.
    static const QRegularExpression missingValue(QStringLiteral("^Missing value after '(.*)'\\.$"));
    if (const QRegularExpressionMatch match = missingValue.match(text); match.hasMatch())
        return QStringLiteral("选项 %1 需要一个值。").arg(match.captured(1));
    return text;
}

// --print takes its queue only joined to it (--print=QUEUE): a word after it is a file.
QStringList withoutPrintQueue(const QStringList &arguments, QString *queue)
{
    QStringList rest;
    for (const QString &argument : arguments) {
        // The parser knows --print as a flag and would reject a joined value, so the queue is cut
        // off here and the bare flag passed on: "--print=Office" yields the queue "Office" and the
        // word "--print". With several, the last queue wins; with none, *queue is left untouched.
        if (argument.startsWith(QStringLiteral("--print="))) {
            *queue = argument.mid(int(qstrlen("--print=")));
            rest.append(QStringLiteral("--print"));
        } else {
            rest.append(argument);
        }
    }
    return rest;
}

// The merge the options ask for, or the usage error in them.
QString readMerge(const QCommandLineParser &parser, MergeRequest &merge)
{
    // Returns at the first problem found, so after an error merge is only partly filled and must
    // not be used. An empty result means success.
    merge.output = parser.value(outputOption);
    merge.print = parser.isSet(printOption);
    merge.listPath = parser.value(listOption);
    merge.keepRepeats = parser.isSet(keepRepeatsOption);
    merge.summary = parser.isSet(summaryOption);
    merge.trim = parser.isSet(trimOption);
    merge.byKind = parser.isSet(byKindOption);
    merge.pasteSheet = parser.isSet(pasteSheetOption);
    bool number = false;
    // Without the option this reads the default "2" and passes. Text that is no number leaves the
    // flag false.
    merge.invoicesPerSheet = parser.value(perSheetOption).toInt(&number);
    if (!number || merge.invoicesPerSheet < 2 || merge.invoicesPerSheet > 4)
        return QStringLiteral("--per-sheet 只能是 2、3 或 4。");
    // An empty output is normal when only --print was given, so it is an error only if --output
    // itself was set.
    if (parser.isSet(outputOption) && merge.output.isEmpty())
        return QStringLiteral("--output 需要一个文件名。");
    if (parser.isSet(buyerOption)) {
        merge.buyer = ownBuyerOfArgument(parser.value(buyerOption));
        if (merge.buyer.name.isEmpty())
            return QStringLiteral("--buyer 需要购买方名称。");
        // The tax number is optional and is checked only when one was given.
        if (!merge.buyer.taxId.isEmpty() && !isTaxId(merge.buyer.taxId))
            return QStringLiteral("--buyer 的纳税人识别号不正确：%1").arg(merge.buyer.taxId);
    }
    merge.mailAccount = parser.value(mailOption);
    merge.mailAuthority = parser.value(mailCaOption);
    merge.mailAgain = parser.isSet(mailAgainOption);
    const QDate today = QDate::currentDate();
    // The default is the first of the current month: on 17 March it is 1 March.
    merge.mailSince = QDate(today.year(), today.month(), 1);
    if (parser.isSet(sinceOption)) {
        // A date that does not exist, such as 2026-02-30, comes out invalid and is refused just
        // like malformed text.
        merge.mailSince = QDate::fromString(parser.value(sinceOption), Qt::ISODate);
        if (!merge.mailSince.isValid())
            return QStringLiteral("--since 应为日期 YYYY-MM-DD：%1").arg(parser.value(sinceOption));
    }
    if (parser.isSet(reachOption)) {
        // Spaces are dropped first, so "3 000" is read as 3000. Zero and negative amounts are
        // refused along with unreadable ones.
        const std::optional<qint64> fen = parseAmount(parser.value(reachOption).remove(QLatin1Char(' ')));
        if (!fen || *fen <= 0)
            return QStringLiteral("--reach 应为报销额度（元），如 3000 或 3000.50：%1").arg(parser.value(reachOption));
        merge.reachFen = *fen;
    }
    // These three only qualify a mail fetch. The test is on the account text, so an empty --mail
    // value counts as no mail here and in the next check.
    if ((parser.isSet(sinceOption) || parser.isSet(mailCaOption) || merge.mailAgain) && merge.mailAccount.isEmpty())
        return QStringLiteral("--since、--mail-ca 和 --mail-again 只能与 --mail 一起使用。");
    if (parser.positionalArguments().isEmpty() && merge.mailAccount.isEmpty())
        return QStringLiteral("没有指定要合并的文件或文件夹。");
    return {};
}

} // namespace

// A plain test on the words that needs no parser. The equals sign in the prefixes keeps longer
// names such as "--outputs" from counting.
bool asksForMerge(const QStringList &arguments)
{
    return std::any_of(arguments.cbegin(), arguments.cend(), [](const QString &argument) {
        return argument == QLatin1String("--output") || argument.startsWith(QLatin1String("--output="))
               || argument == QLatin1String("--print") || argument.startsWith(QLatin1String("--print="));
    });
}

// The first argument must be the program's name: the parser skips it, and so does the search for
// Qt options below.
CommandLine readCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    CommandLine command;
    QString queue;
    if (!parser.parse(withoutPrintQueue(arguments, &queue))) {
        command.action = CommandLine::UsageError;
        command.error = parserErrorInChinese(parser, arguments);
        command.unknownOption = !parser.unknownOptionNames().isEmpty();
        // Qt's own options (-platform …) are written with one dash.
        command.mayBeQtOption = !parser.unknownOptionNames().isEmpty()
                                && std::any_of(arguments.cbegin() + 1, arguments.cend(), [](const QString &argument) {
                                       // "-platform" qualifies, while "-x" and "--foo" do not. One
                                       // such word anywhere is enough, even if it is not the
                                       // unknown one.
                                       return argument.size() > 2 && argument.startsWith(QLatin1Char('-'))
                                              && !argument.startsWith(QLatin1String("--"));
                                   });
        return command;
    }
    // Help, then version, are answered before the merge rules, so "--help --summary" shows help
    // instead of complaining that --summary needs a merge. Parser errors still come first.
    if (parser.isSet(helpOption)) {
        command.action = CommandLine::ShowHelp;
        return command;
    }
    if (parser.isSet(versionOption)) {
        command.action = CommandLine::ShowVersion;
        return command;
    }
    command.files = parser.positionalArguments();
    const bool merging = parser.isSet(outputOption) || parser.isSet(printOption);
    const QStringList mergeOnly{perSheetOption, listOption, keepRepeatsOption, summaryOption, trimOption, byKindOption,
                                pasteSheetOption, buyerOption, mailOption, sinceOption, mailCaOption, mailAgainOption,
                                reachOption};
    if (!merging) {
        // The option reported is the first in this list, not the first typed.
        for (const QString &option : mergeOnly) {
            if (parser.isSet(option)) {
                command.action = CommandLine::UsageError;
                command.error = QStringLiteral("--%1 只能与 --output 或 --print 一起使用。").arg(option);
                return command;
            }
        }
        // With no merge asked for, the action keeps the initial value CommandLine gives it, and
        // the files are already filled in.
        return command;
    }
    // Set here because the parser never saw the queue; it stays empty for a bare --print.
    command.merge.queue = queue;
    command.error = readMerge(parser, command.merge);
    command.action = command.error.isEmpty() ? CommandLine::Merge : CommandLine::UsageError;
    return command;
}

QString commandLineHelp()
{
    // No arguments are parsed, since the help text needs only the registered options. The
    // replacements look for Qt's literal English headings, and one that does not match is left as
    // it is.
    QCommandLineParser parser;
    describe(parser);
    // Without an application object the parser can neither know the program's name nor
    // translate its headings.
    return parser.helpText()
            .replace(QStringLiteral("<executable_name>"), QStringLiteral("tavrel"))
            .replace(QStringLiteral("Usage: "), QStringLiteral("用法："))
            .replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\n选项：\n"))
            .replace(QStringLiteral("\nArguments:\n"), QStringLiteral("\n参数：\n"))
            .replace(QStringLiteral("[options]"), QStringLiteral("[选项]"));
}
