#include "app/processsetup.h"
#include "app/qttranslations.h"
#include "app/windowhandoff.h"
#include "cli/commandline.h"
#include "cli/commandlinemerge.h"
#include "helperprograms/popplerenvironment.h"
#include "session/sessionkeeper.h"
#include "ui/mainwindow.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <iostream>

namespace {

QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    return arguments;
}

// An unknown option is named, with the nearest one and a pointer to --help: the whole
// help after it would push the one line that matters out of sight.
int tellUsageError(const CommandLine &command)
{
    std::cerr << command.error.toStdString() << "\n";
    if (!command.unknownOption)
        std::cerr << "\n" << commandLineHelp().toStdString();
    return UsageError;
}

} // namespace

int main(int argc, char **argv)
{
    // Where the user's settings are kept, and what --version says.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
    // --help and --version are answered before the window's application exists, which
    // needs a display; the rest is read once it has taken Qt's own options (-platform …).
    const CommandLine early = readCommandLine(argumentsOf(argc, argv));
    if (early.action == CommandLine::ShowHelp) {
        std::cout << commandLineHelp().toStdString();
        return 0;
    }
    if (early.action == CommandLine::ShowVersion) {
        std::cout << "tavrel " << TAVREL_VERSION << std::endl;
        return 0;
    }
    // An option unknown here may be one of Qt's own (-platform …), which only the
    // application takes; any other mistake is told before a display is needed.
    if (early.action == CommandLine::UsageError && !early.mayBeQtOption)
        return tellUsageError(early);

    // A merge without the window needs no display: it draws offscreen, wherever it runs.
    const bool merging = asksForMerge(argumentsOf(argc, argv));
    if (merging)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareProcess();
    QApplication application(argc, argv);
    const CommandLine command = readCommandLine(QCoreApplication::arguments());
    if (command.action == CommandLine::UsageError)
        return tellUsageError(command);
    // What the merge refuses (an output over one of the invoices) it says in a line of its
    // own: the whole help after it would push that line out of sight.
    if (command.action == CommandLine::Merge)
        return runCommandLineMerge(command.files, command.merge);
    // A window that runs already takes the files, named as this start's folder sees them.
    QStringList files;
    for (const QString &file : command.files)
        files.append(QFileInfo(file).absoluteFilePath());
    WindowHandOff handOff;
    if (!handOff.becomeTheWindow(files))
        return 0;
    // The window's start-up line, with what this process inherited: the window sets its
    // own value only as it is built. A merge or a start that hands its files over is a
    // command, whose output says nothing of the sort.
    writeInheritedPopplerDataLine(std::cout);

    installChineseQtTranslations(application);
    // The program's state outlives the window that shows it.
    Workspace workspace;
    MainWindow window(workspace);
    // What the user built is there again, however the last window ended.
    window.keepSession(SessionKeeper::defaultPath());
    if (const QString why = handOff.whyAWindowOfItsOwn(); !why.isEmpty())
        window.tellStartedApart(why);
    window.show();
    QObject::connect(&handOff, &WindowHandOff::pathsHandedOver, &window, [&window](const QStringList &paths) {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.raise();
        window.activateWindow();
        window.openPaths(paths);
    });
    if (!files.isEmpty())
        QTimer::singleShot(0, &window, [&window, files] { window.openPaths(files); });
    return application.exec();
}
