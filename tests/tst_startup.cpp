#include "app/windowhandoff.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs the real program, as a user's shell would, and reads its console line.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void reportsInheritedPopplerData_data();
    void reportsInheritedPopplerData();
    void answersItsCommandLine_data();
    void answersItsCommandLine();
    void laterStartHandsItsFilesToTheWindow_data();
    void laterStartHandsItsFilesToTheWindow();
    void socketOfAKilledWindowIsTakenOver();
    void startsAtOnceEndWithOneWindow();
};

namespace {

// The program as the window's user starts it, on Qt's offscreen platform.
QProcessEnvironment programEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// This process stands for the window: with the program's settings, its socket's name is the
// program's.
void actAsTheProgram()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
}

} // namespace

void StartupTest::reportsInheritedPopplerData_data()
{
    QTest::addColumn<bool>("inherited");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expectedOutput");

    QTest::newRow("absent: says it is not set") << false << QString() << QByteArray("POPPLER_DATA is not set!\n");
    QTest::newRow("set: shows the inherited value, not the program's own")
            << true << QStringLiteral("D:/data") << QByteArray("POPPLER_DATA=D:/data\n");
    QTest::newRow("empty: shows nothing after the equals sign") << true << QString() << QByteArray("POPPLER_DATA=\n");
}

void StartupTest::reportsInheritedPopplerData()
{
    QFETCH(bool, inherited);
    QFETCH(QString, value);
    QFETCH(QByteArray, expectedOutput);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("POPPLER_DATA"));
    if (inherited)
        environment.insert(QStringLiteral("POPPLER_DATA"), value);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_EXECUTABLE), {});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.bytesAvailable() > 0 || program.state() != QProcess::Running, 10000);
    // Give the window time to be built: anything it wrote would show up here too.
    QTest::qWait(500);
    QCOMPARE(program.state(), QProcess::Running); // the window is open
    program.kill();
    program.waitForFinished();
    QCOMPARE(program.readAllStandardOutput(), expectedOutput);
}

void StartupTest::answersItsCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("outputStart");
    QTest::addColumn<QByteArray>("errorStart");

    QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("tavrel " TAVREL_VERSION "\n") << QByteArray();
    QTest::newRow("-v") << QStringList{"-v"} << 0 << QByteArray("tavrel " TAVREL_VERSION "\n") << QByteArray();
    QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("用法：tavrel [选项] [FILE_OR_FOLDER...]")
                            << QByteArray();
    QTest::newRow("an unknown option: a usage error") << QStringList{"--pages=5"} << 2 << QByteArray()
                                                       << QByteArray("未知的选项：pages");
    QTest::newRow("a merge's option without a merge") << QStringList{"--per-sheet=3", "a.pdf"} << 2 << QByteArray()
                                                       << QByteArray("--per-sheet");
    QTest::newRow("a merge of five per sheet, without a display")
            << QStringList{"--output", "out.pdf", "--per-sheet", "5", "a.pdf"} << 2 << QByteArray()
            << QByteArray("用法：");
}

// Answered without a display, as a command-line program would.
void StartupTest::answersItsCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, outputStart);
    QFETCH(QByteArray, errorStart);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_EXECUTABLE), arguments);
    QVERIFY(program.waitForFinished(10'000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QByteArray output = program.readAllStandardOutput();
    const QByteArray error = program.readAllStandardError();
    if (!outputStart.isEmpty())
        QVERIFY2(output.startsWith(outputStart), output.constData());
    if (!errorStart.isEmpty())
        QVERIFY2(error.contains(errorStart), error.constData());
}

void StartupTest::laterStartHandsItsFilesToTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("handedOver"); // relative to the start's folder

    QTest::newRow("files, relative and absolute, and a folder")
            << QStringList{"a.pdf", "sub", "/tmp/b.ofd"} << QStringList{"a.pdf", "sub", "/tmp/b.ofd"};
    QTest::newRow("none: the window is only raised") << QStringList{} << QStringList{};
}

void StartupTest::laterStartHandsItsFilesToTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, handedOver);
    actAsTheProgram();
    WindowHandOff window;
    QVERIFY(window.becomeTheWindow({}));
    QSignalSpy handed(&window, &WindowHandOff::pathsHandedOver);

    QTemporaryDir folder;
    QProcess laterStart;
    laterStart.setProcessEnvironment(programEnvironment());
    laterStart.setWorkingDirectory(folder.path());
    laterStart.start(QStringLiteral(TAVREL_EXECUTABLE), arguments);
    QVERIFY(laterStart.waitForFinished(10'000));
    QCOMPARE(laterStart.exitCode(), 0);

    QTRY_COMPARE(handed.size(), 1);
    QStringList expected;
    for (const QString &path : handedOver)
        expected.append(QDir(folder.path()).absoluteFilePath(path));
    QCOMPARE(handed.at(0).at(0).toStringList(), expected);
}

void StartupTest::socketOfAKilledWindowIsTakenOver()
{
    actAsTheProgram();
    QProcess killed;
    killed.setProcessEnvironment(programEnvironment());
    killed.start(QStringLiteral(TAVREL_EXECUTABLE), {});
    QVERIFY(killed.waitForStarted());
    // Once it listens, a later start finds it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(QDir::tempPath()).filePath(WindowHandOff::serverName())), 10'000);
    killed.kill();
    killed.waitForFinished();
    QVERIFY(QFileInfo::exists(QDir(QDir::tempPath()).filePath(WindowHandOff::serverName()))); // left behind

    WindowHandOff window;
    QVERIFY(window.becomeTheWindow({}));
}

void StartupTest::startsAtOnceEndWithOneWindow()
{
    QProcess first;
    QProcess second;
    for (QProcess *start : {&first, &second}) {
        start->setProcessEnvironment(programEnvironment());
        start->start(QStringLiteral(TAVREL_EXECUTABLE), {});
    }
    // One hands over to the other and ends; the other is the window.
    QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning, 10'000);
    QTest::qWait(500);
    QProcess &ended = first.state() == QProcess::NotRunning ? first : second;
    QProcess &window = &ended == &first ? second : first;
    QCOMPARE(ended.exitCode(), 0);
    QCOMPARE(window.state(), QProcess::Running);
    window.kill();
    window.waitForFinished();
}

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
