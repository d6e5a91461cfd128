/*
 * Turns an argument list into an action with its files or error text, and builds the matching
 * help. Both functions set up a fresh parser through the same helper, so the options accepted and
 * those described stay in step.
 */
#include "app/commandline.h"

#include <QCommandLineParser>

namespace {

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("合并电子发票，每张A4纸打印两到四张。"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("要添加的发票文件或文件夹"),
                                 QStringLiteral("[FILE_OR_FOLDER...]"));
}

} // namespace

CommandLine readCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    CommandLine command;
    // parse() only returns false on a mistake, where process() would print and exit. Failure is
    // tested first, so --help beside an unknown option gives UsageError.
    if (!parser.parse(arguments)) {
        command.action = CommandLine::UsageError;
        command.error = parser.errorText();
    } else if (parser.isSet(QStringLiteral("help"))) {
        command.action = CommandLine::ShowHelp;
    } else if (parser.isSet(QStringLiteral("version"))) {
        command.action = CommandLine::ShowVersion;
    } else {
        // action keeps its default, ShowWindow; files stays empty when no paths were given.
        command.files = parser.positionalArguments();
    }
    return command;
}

QString commandLineHelp()
{
    QCommandLineParser parser;
    describe(parser);
    // Without an application object the parser cannot know the program's name.
    return parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("tavrel"));
}
