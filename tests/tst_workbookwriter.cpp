/*
 * Checks the workbook made from an invoice list by reading its zip entries, and checks that the
 * process making it ends at its time limit, when stopped and when its caller is killed. The
 * process tests put a shell script in the writer's place; it records its process number in a file,
 * which the tests poll before looking that number up under /proc. The binary has two roles: main
 * runs the tests or, started again by the last of them with callerOption, becomes the caller that
 * is killed.
 */
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoiceworkbook.h"
#include "tests/support/fixtures.h"
#include "tests/support/zipentries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Run as a child of the test: makes a workbook with the writer given, as the window would.
const char callerOption[] = "--make-workbook-with";

// Only the total is set among the figures: saysBesideTheSumsWhatTheyLeaveOut needs amount and tax
// to be absent.
std::unique_ptr<InvoiceList> listWithSeller(const QString &seller)
{
    auto invoices = std::make_unique<InvoiceList>();
    InvoiceFacts facts;
    facts.seller = seller;
    facts.total = 100;
    const InvoiceImage image = InvoiceImage::fromImage(Fixtures::solidImage(QSize(40, 20), Qt::red), QSize(20, 10));
    invoices->append(InvoiceEntry{QStringLiteral("/票/a.pdf"), image, facts, {}, false, 0});
    return invoices;
}

// A writer that never ends: it leaves its process number beside itself, then sleeps.
QString stuckWriter(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("stuck-writer"));
    // exec puts sleep in the shell's own process, so the number written from $$ is the sleeper's.
    // Without it, ending the shell could leave a sleep running that no test looks at.
    Fixtures::write(folder.path(), QStringLiteral("stuck-writer"), "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 600\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Gives 0 while the file is missing or still empty, so callers take only a number above 0 as a
// sign that the script has started.
qint64 writerPid(const QString &writer)
{
    QFile pid(writer + QStringLiteral(".pid"));
    return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
}

// Gone, or ended and waiting only to be reaped by whoever adopted it.
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // The state letter follows the process name, which stands in brackets and may hold brackets
    // itself, hence the last one. In "4242 (sleep) S 1" it is at index 11, and index 13 gives S:
    // still there. Z is a process that has ended but is not yet reaped.
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// The text a spreadsheet shows for a shared string as stored: _xHHHH_ is the character HHHH.
QString shownText(QString stored)
{
    static const QRegularExpression characterCode(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString shown;
    qsizetype from = 0;
    // Matches do not overlap: in "_x005F_x0041_" the first code becomes "_" and uses up its
    // closing underscore, so "x0041_" stays as text and the result is "_x0041_".
    for (const QRegularExpressionMatch &match : characterCode.globalMatch(stored)) {
        shown += stored.mid(from, match.capturedStart() - from) + QChar(match.captured(1).toUShort(nullptr, 16));
        from = match.capturedEnd();
    }
    return shown + stored.mid(from);
}

} // namespace

class WorkbookWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void cellTextComesBackAsTyped_data();
    void cellTextComesBackAsTyped();
    void saysBesideTheSumsWhatTheyLeaveOut();
    void aStuckWriterIsEndedAtItsTimeLimit();
    void aStoppedWriterEndsAtOnce();
    void theWriterEndsWithItsCaller();
};

void WorkbookWriterTest::cellTextComesBackAsTyped_data()
{
    QTest::addColumn<QString>("seller");
    QTest::newRow("a character code: not read as the character") << QStringLiteral("_x0041_");
    QTest::newRow("codes in a name") << QStringLiteral("甲_x4E59_丙_x005F_");
    // Two hex digits where a code has four, so it must pass through unchanged.
    QTest::newRow("not a code: as it is") << QStringLiteral("_x41_ 公司");
}

void WorkbookWriterTest::cellTextComesBackAsTyped()
{
    QFETCH(QString, seller);

    const QByteArray workbook = invoiceListWorkbook(*listWithSeller(seller));
    QVERIFY(workbook.startsWith("PK"));
    const QString strings = QString::fromUtf8(zipEntry(workbook, QStringLiteral("xl/sharedStrings.xml")));
    QStringList shown;
    static const QRegularExpression text(QStringLiteral("<t[^>]*>([^<]*)</t>"));
    for (const QRegularExpressionMatch &match : text.globalMatch(strings))
        shown.append(shownText(match.captured(1)));
    QVERIFY2(shown.contains(seller), qPrintable(strings));
}

void WorkbookWriterTest::saysBesideTheSumsWhatTheyLeaveOut()
{
    // The list's one invoice has a total and nothing else of its figures.
    const QByteArray workbook = invoiceListWorkbook(*listWithSeller(QStringLiteral("甲")));
    const QByteArray strings = zipEntry(workbook, QStringLiteral("xl/sharedStrings.xml"));
    QVERIFY2(strings.contains(QStringLiteral("金额、税额不含 1 张只识别出价税合计的发票").toUtf8()), strings.constData());
    const QByteArray sheet = zipEntry(workbook, QStringLiteral("xl/worksheets/sheet1.xml"));
    // t="s" marks a cell that points into the shared strings, so this proves there is text in L3;
    // the wording is checked above.
    QVERIFY(sheet.contains("<c r=\"L3\" t=\"s\">")); // in 备注, on the 合计 row
}

void WorkbookWriterTest::aStuckWriterIsEndedAtItsTimeLimit()
{
    const QTemporaryDir folder;
    const QString writer = stuckWriter(folder);
    // The limit must also leave the script time to write its number, which is read just once after
    // run() returns.
    WorkbookRun run(*listWithSeller(QStringLiteral("甲")), writer, 300ms);
    QVERIFY(run.run().isEmpty());
    const qint64 pid = writerPid(writer);
    QVERIFY(pid > 0);
    QVERIFY(hasEnded(pid));
}

void WorkbookWriterTest::aStoppedWriterEndsAtOnce()
{
    const QTemporaryDir folder;
    const QString writer = stuckWriter(folder);
    WorkbookRun run(*listWithSeller(QStringLiteral("甲")), writer, 10min);
    // Starts as something other than empty, so that the empty result below can only have come from
    // run().
    QByteArray workbook = "not yet";
    std::unique_ptr<QThread> thread(QThread::create([&] { workbook = run.run(); }));
    thread->start();
    // Stopping before the script runs would prove nothing about ending it.
    QTRY_VERIFY(writerPid(writer) > 0);
    run.stop();
    QVERIFY(thread->wait(60'000)); // far less than the writer's own ten minutes
    QVERIFY(workbook.isEmpty());
    QVERIFY(hasEnded(writerPid(writer)));
}

void WorkbookWriterTest::theWriterEndsWithItsCaller()
{
    const QTemporaryDir folder;
    const QString writer = stuckWriter(folder);
    QProcess caller;
    caller.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(callerOption), writer});
    QVERIFY(caller.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(writerPid(writer) > 0, 60'000);
    const qint64 pid = writerPid(writer);
    // Alive before the kill, so its end afterwards is owed to the caller's. SIGKILL cannot be
    // handled: the caller gets no chance to end its writer itself.
    QVERIFY(!hasEnded(pid));
    ::kill(pid_t(caller.processId()), SIGKILL);
    QVERIFY(caller.waitForFinished());
    QTRY_VERIFY(hasEnded(pid));
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Without arguments value(1) is an empty string, and the tests run. In the caller's role the
    // exit code is 1 for an empty workbook, 0 otherwise.
    if (application.arguments().value(1) == QLatin1String(callerOption))
        return WorkbookRun(*listWithSeller(QStringLiteral("甲")), application.arguments().value(2), 10min).run().isEmpty();
    WorkbookWriterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workbookwriter.moc"
