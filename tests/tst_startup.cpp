/*
 * Runs the built program as a child process and checks its console output, its exit codes and how
 * later starts hand their files to one window. In many tests this process plays the window itself
 * through a WindowHandOff, and child starts or raw local sockets talk to it. Such a window answers
 * only while this thread's event loop runs, so waits for its answers use QTRY macros or qWait. The
 * executable has its own main because it is also started as a helper that holds a lock.
 */
#include "app/windowhandoff.h"
#include "tests/support/fixtures.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cstdio>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// Runs the real program, as a user's shell would, and reads its console line.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { Fixtures::forgetHandedInInvoices(); }
    void reportsInheritedPopplerData_data();
    void reportsInheritedPopplerData();
    void answersItsCommandLine_data();
    void answersItsCommandLine();
    void laterStartHandsItsFilesToTheWindow_data();
    void laterStartHandsItsFilesToTheWindow();
    void socketOfAKilledWindowIsTakenOver();
    void startsAtOnceEndWithOneWindow();
    void readsOnlyWellFormedMessages_data();
    void readsOnlyWellFormedMessages();
    void dropsStartsThatMisbehave_data();
    void dropsStartsThatMisbehave();
    void trustsOnlyAFolderOfItsOwn_data();
    void trustsOnlyAFolderOfItsOwn();
    void takesOverALockWhoseOwnerIsGone();
};

namespace {

// Run as a child of the test: takes the lock given and holds it until killed.
const char holdLockOption[] = "--hold-lock";

// The program as the window's user starts it, on Qt's offscreen platform.
QProcessEnvironment programEnvironment()
{
    // Starting from the inherited environment keeps variables such as XDG_RUNTIME_DIR equal on
    // both sides, so the child and this process arrive at the same socket name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// This process stands for the window: with the program's settings, its socket's name is the
// program's.
void actAsTheProgram()
{
    // Has to run before serverName() or becomeTheWindow() is called; otherwise the name is worked
    // out from the test's own settings and child starts look elsewhere.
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
    // Removed first, so that a value set by whoever runs the tests cannot reach the absent row.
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
    // Read after the program has ended and compared whole, so one extra line written while the
    // window was built fails the test.
    QCOMPARE(program.readAllStandardOutput(), expectedOutput);
}

// Exit code 0 goes with an answer on standard output, 2 with a usage error on standard error. An
// empty expectation is skipped, so these rows do not assert that the other stream stayed silent.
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
                                                       << QByteArray("未知的选项：--pages");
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
    // With these three gone, a graphical start has neither a display nor a named platform, so an
    // answer that needed one would fail here.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_EXECUTABLE), arguments);
    QVERIFY(program.waitForFinished(10'000));
    // Checked first because exitCode() only has meaning after a normal exit; an abort for lack of
    // a display would show as CrashExit.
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
    // The window answers from its event loop, which must go on meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(laterStart.state(), QProcess::NotRunning, 20'000);
    QCOMPARE(laterStart.exitCode(), 0);

    QTRY_COMPARE(handed.size(), 1);
    QStringList expected;
    for (const QString &path : handedOver)
        expected.append(QDir(folder.path()).absoluteFilePath(path));
    QCOMPARE(handed.at(0).at(0).toStringList(), expected);
}

// A kill gives the program no chance to remove its socket file, and a local server cannot simply
// listen on a name whose file still exists. becomeTheWindow has to get past that leftover.
void StartupTest::socketOfAKilledWindowIsTakenOver()
{
    actAsTheProgram();
    QProcess killed;
    killed.setProcessEnvironment(programEnvironment());
    killed.start(QStringLiteral(TAVREL_EXECUTABLE), {});
    QVERIFY(killed.waitForStarted());
    // Once it listens, a later start finds it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(WindowHandOff::serverName()), 10'000);
    killed.kill();
    killed.waitForFinished();
    QVERIFY(QFileInfo::exists(WindowHandOff::serverName())); // left behind

    WindowHandOff window;
    QVERIFY(window.becomeTheWindow({}));
}

// Either start may win, so the test waits for whichever ends first. The half second after that
// gives a wrong second exit time to show: if both had ended, window would refer to the second,
// whose Running check then fails.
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

namespace {

// The stream version is fixed because it decides how values are laid out. Numbers come out
// big-endian, and a QString as its length in bytes followed by UTF-16: "/a.pdf" takes 4 + 12 = 16
// bytes.
QByteArray streamed(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    write(out);
    return bytes;
}

// A message starts with its body's size in four big-endian bytes: 100 becomes 00 00 00 64 in
// hexadecimal. Tests of the body alone cut this off with mid(4).
QByteArray sizeHeader(quint32 size)
{
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian<quint32>(size, header.data());
    return header;
}

// A later start hands a file over from a process of its own, while this one's event loop
// runs; whether the window took it.
bool laterStartHandsOver(WindowHandOff &window)
{
    QSignalSpy handed(&window, &WindowHandOff::pathsHandedOver);
    QProcess laterStart;
    laterStart.setProcessEnvironment(programEnvironment());
    laterStart.start(QStringLiteral(TAVREL_EXECUTABLE), {QStringLiteral("/tmp/a.pdf")});
    // Waits in short steps because waitForFinished would block the event loop the window answers
    // from. The limit is 600 * 50 ms = 30 s.
    for (int waited = 0; laterStart.state() != QProcess::NotRunning && waited < 600; ++waited)
        QTest::qWait(50);
    return laterStart.exitCode() == 0 && handed.size() == 1;
}

// Puts an environment variable back as it was when the test ends.
struct EnvironmentGuard
{
    // Whether the variable was set is kept apart from its value, because qgetenv returns an empty
    // array for both an unset and an empty one. Only the pointer to the name is stored, so the
    // name must outlive the guard, as a string literal does.
    explicit EnvironmentGuard(const char *name)
        : name(name)
        , was(qgetenv(name))
        , wasSet(qEnvironmentVariableIsSet(name))
    {
    }
    ~EnvironmentGuard()
    {
        if (wasSet)
            qputenv(name, was);
        else
            qunsetenv(name);
    }
    const char *name;
    const QByteArray was;
    const bool wasSet;
};

} // namespace

void StartupTest::readsOnlyWellFormedMessages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("read");

    const QStringList two{QStringLiteral("/票/a.pdf"), QStringLiteral("/b.ofd")};
    QTest::newRow("paths, as a start sends them") << WindowHandOff::message(two).mid(4) << true;
    QTest::newRow("no paths: only raise the window") << WindowHandOff::message({}).mid(4) << true;
    QTest::newRow("a count past the limit, never reserved")
            << streamed([](QDataStream &out) { out << quint32(0xfffffff0); }) << false;
    QTest::newRow("fewer paths than counted")
            << streamed([](QDataStream &out) { out << quint32(3) << QStringLiteral("/a.pdf"); }) << false;
    QTest::newRow("a path longer than what was sent")
            << streamed([](QDataStream &out) { out << quint32(1) << quint32(0x7ffffff0); }) << false;
    QTest::newRow("bytes after the paths")
            << WindowHandOff::message(two).mid(4) + QByteArray("more") << false;
}

// Checks only whether partOf returns a value, not which paths it holds;
// laterStartHandsItsFilesToTheWindow compares those.
void StartupTest::readsOnlyWellFormedMessages()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, read);

    QCOMPARE(WindowHandOff::partOf(body).has_value(), read);
}

void StartupTest::dropsStartsThatMisbehave_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("clients");

    QTest::newRow("a message larger than any start sends") << sizeHeader(100 * 1024 * 1024) + QByteArray(4096, 'x') << 1;
    // 90 of the 100 announced bytes never come, which leaves the deadline to end the connection.
    QTest::newRow("a start that never finishes its message") << sizeHeader(100) + QByteArray(10, 'x') << 1;
    QTest::newRow("a start that says nothing") << QByteArray() << 1;
    QTest::newRow("more starts at once than the window takes") << QByteArray() << 3 * WindowHandOff::maxConnections;
    QTest::newRow("a malformed message") << sizeHeader(4) + streamed([](QDataStream &out) { out << quint32(5); }) << 1;
    // The body is complete in itself: a count of 1, the path, and a last byte of 1 for more to
    // follow, 4 + 16 + 1 = 21 bytes. Its path must still not be passed on while the rest is
    // missing.
    const QByteArray promisingMore = streamed([](QDataStream &out) { out << quint32(1) << QStringLiteral("/a.pdf") << quint8(1); });
    QTest::newRow("a part that says more follow, and nothing after it")
            << sizeHeader(quint32(promisingMore.size())) + promisingMore << 1;
}

void StartupTest::dropsStartsThatMisbehave()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, clients);
    actAsTheProgram();
    WindowHandOff window;
    QVERIFY(window.becomeTheWindow({}));
    QSignalSpy handed(&window, &WindowHandOff::pathsHandedOver);

    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    for (int client = 0; client < clients; ++client) {
        sockets.push_back(std::make_unique<QLocalSocket>());
        sockets.back()->connectToServer(WindowHandOff::serverName());
        QVERIFY(sockets.back()->waitForConnected(2000));
        sockets.back()->write(sent);
    }
    // Each is dropped, by its deadline at the latest, and gets no answer.
    for (const auto &socket : sockets)
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QLocalSocket::UnconnectedState, 4 * WindowHandOff::connectionDeadlineMs);
    for (const auto &socket : sockets)
        QCOMPARE(socket->bytesAvailable(), 0);
    QCOMPARE(handed.size(), 0);
    // The window goes on listening.
    QVERIFY(laterStartHandsOver(window));
}

void StartupTest::trustsOnlyAFolderOfItsOwn_data()
{
    QTest::addColumn<int>("runtimeMode"); // of XDG_RUNTIME_DIR; 0 for unset
    QTest::addColumn<QString>("ownFolder"); // what stands where the folder of its own would be

    QTest::newRow("the runtime folder") << 0700 << QString();
    QTest::newRow("a runtime folder others may enter: a folder of its own instead") << 0755 << QString();
    QTest::newRow("no runtime folder: a folder of its own") << 0 << QString();
    QTest::newRow("its own folder open to others: a window of its own") << 0 << QStringLiteral("open folder");
    QTest::newRow("a link where its folder would be: a window of its own") << 0 << QStringLiteral("link");
    QTest::newRow("a file where its folder would be: a window of its own") << 0 << QStringLiteral("file");
}

void StartupTest::trustsOnlyAFolderOfItsOwn()
{
    QFETCH(int, runtimeMode);
    QFETCH(QString, ownFolder);
    actAsTheProgram();
    // The guards are made before the variables change and restore them even when a QVERIFY returns
    // early. Locals are destroyed in reverse order, so the window goes first, then the temporary
    // folder, and the variables return last.
    const EnvironmentGuard runtimeGuard("XDG_RUNTIME_DIR");
    const EnvironmentGuard tmpGuard("TMPDIR");
    QTemporaryDir temporary;
    const QString runtime = QDir(temporary.path()).filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    const QString temp = QDir(temporary.path()).filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    // Set after QTemporaryDir has picked its place and before the first use of WindowHandOff,
    // whose fallback folder is expected under this path.
    qputenv("TMPDIR", QFile::encodeName(temp));
    if (runtimeMode != 0) {
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), mode_t(runtimeMode)) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    } else {
        qunsetenv("XDG_RUNTIME_DIR");
    }
    const QString own = QDir(temp).filePath(QStringLiteral("tavrel-%1").arg(::getuid()));
    if (ownFolder == QLatin1String("open folder")) {
        QVERIFY(QDir().mkpath(own));
        // Set explicitly, because the umask limits the mode of a folder made by mkpath.
        QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
    } else if (ownFolder == QLatin1String("link")) {
        QVERIFY(QFile::link(runtime, own));
    } else if (ownFolder == QLatin1String("file")) {
        QFile file(own);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    WindowHandOff window;
    // Succeeds even where no folder is acceptable: the start still becomes a window, but with an
    // empty server name.
    QVERIFY(window.becomeTheWindow({}));
    const QString name = WindowHandOff::serverName();
    if (!ownFolder.isEmpty()) {
        QCOMPARE(name, QString());
        return;
    }
    // A runtime folder of mode 0755 is passed over like a missing one. Both cases lead to the
    // folder named after the user id under TMPDIR, which the test has not created in these rows.
    QCOMPARE(QFileInfo(name).path(), runtimeMode == 0700 ? runtime : own);
    QVERIFY(QFileInfo::exists(name)); // listening
}

// The lock needs another process as its owner, since QLockFile records the owner's process id and
// can treat the lock as stale once that process is gone. This test's own executable plays that
// part, started with holdLockOption and the lock's path.
void StartupTest::takesOverALockWhoseOwnerIsGone()
{
    actAsTheProgram();
    const QString lock = WindowHandOff::serverName() + QStringLiteral(".lock");
    // A start killed while it held its turn.
    QProcess killed;
    killed.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(holdLockOption), lock});
    // The child writes only once it holds the lock; killing it sooner might leave no lock file
    // behind.
    QVERIFY(killed.waitForReadyRead(10'000));
    killed.kill();
    // Also collects the dead child: until then its process id still exists and the lock could look
    // owned.
    QVERIFY(killed.waitForFinished());
    QVERIFY(QFileInfo::exists(lock));

    WindowHandOff window;
    QVERIFY(window.becomeTheWindow({}));
    QVERIFY(QFileInfo::exists(WindowHandOff::serverName())); // listening
}

// Takes the place of QTEST_MAIN so that the helper mode is recognised before QtTest parses the
// arguments. value(1) gives an empty string when there is no argument, so a plain run goes on to
// the tests.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (application.arguments().value(1) == QLatin1String(holdLockOption)) {
        QLockFile lock(application.arguments().value(2));
        if (!lock.lock())
            return 1;
        std::puts("locked");
        // Output to a pipe is buffered, so without the flush the parent would wait in vain for the
        // word while this process sleeps.
        std::fflush(stdout);
        QThread::sleep(600);
        return 0;
    }
    StartupTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
