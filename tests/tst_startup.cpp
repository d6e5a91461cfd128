#include <QProcess>
#include <QTest>

// Runs the real program, as a user's shell would, and reads its console line.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void reportsInheritedPopplerData_data();
    void reportsInheritedPopplerData();
};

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

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
