/*
 * Exercises the rendering of invoices in separate worker processes, from the window down to the
 * bytes that cross between them. The upper tests add good and bad files to a MainWindow, or submit
 * one to a RenderPool, and check the rows, the messages and what becomes of workers that are
 * killed, cannot start or lose their window. The lower tests need no process: they build packets
 * and result bodies in memory and check which ones PacketParser and invoiceFromResultBody accept.
 * Small limits from testLimits let the failing files fail within seconds. Process checks read
 * Linux's /proc and send signals.
 */
#include "invoicelist/invoicelist.h"
#include "loading/loadreport.h"
#include "renderworker/renderpackets.h"
#include "tests/support/childprocesses.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/windowinspection.h"
#include "ui/mainwindow.h"
#include "workerpool/renderpool.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sys/stat.h>

using namespace WindowInspection;

namespace {

// Limits low enough that the hostile fixtures pass them quickly, high enough for every
// ordinary fixture on a slow machine.
// Long enough for a small file on a machine whose every core is busy with other work.
RenderLimits testLimits(std::chrono::milliseconds timePerFile = std::chrono::milliseconds(6000))
{
    // Fields not set here keep their defaults. The memory limit is 256 MiB, and the file limit is
    // 64 << 10 = 65536 bytes, which a fixture padded with 128 KiB of spaces is sure to pass.
    RenderLimits limits;
    limits.timePerFile = timePerFile;
    limits.workerMemoryBytes = qint64(256) << 20;
    limits.maxFileBytes = qint64(64) << 10;
    return limits;
}

// Taking a QColor lets callers pass a constant such as Qt::red, which has no name() itself, and
// gives the form that centreColours is compared with.
QString colourName(const QColor &colour)
{
    return colour.name();
}

// Kills this process's render workers, as a crash inside the PDF library would end them.
int killRenderWorkers()
{
    // Counts only signals that were delivered, since kill() returns 0 on success. A result of 0
    // tells the caller that there was no worker to end, so it may try again.
    int killed = 0;
    // The kernel keeps the first 15 bytes of a process's name.
    for (const qint64 pid : childProcesses("tavrel-render-w"))
        killed += ::kill(pid_t(pid), SIGKILL) == 0;
    return killed;
}

// Whether the process runs: neither gone nor a zombie waiting to be reaped.
bool isRunning(qint64 pid)
{
    // The file exists as long as the process has an entry, zombies included, so failing to open it
    // means the process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The line reads like "1234 (name) S 1 ...". The name may itself contain spaces and brackets,
    // so the state letter is looked for two characters after the last closing bracket, not by
    // splitting at spaces.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

// Holds fixture files that several tests share. The tests that need a window or a pool make their
// own, so workers and limits of one test do not carry over to the next.
class RenderWorkersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsFilesThatCannotBeRendered_data();
    void reportsFilesThatCannotBeRendered();
    void commitsInTheOrderOfTheFiles();
    void cancellingKeepsTheFilesFinishedSoFar();
    void workerThatDiesIsReplaced();
    void startsUnderALimitOrSaysWhy_data();
    void startsUnderALimitOrSaysWhy();
    void tellsOnceThatNoWorkerCanStart();
    void choosesWorkersForTheMachine_data();
    void choosesWorkersForTheMachine();
    void tellsEveryRefusedFileWhyInOneBox();
    void leavesALongListToTheDetails();
    void namesWhatARefusedFileIs_data();
    void namesWhatARefusedFileIs();
    void workersStartWithTheWindow();
    void busyWorkersEndWithTheirWindow();
    void refusesAnswersWithOversizedFacts_data();
    void refusesAnswersWithOversizedFacts();
    void refusesAnswersWhosePreviewIsNotWhatItSays_data();
    void refusesAnswersWhosePreviewIsNotWhatItSays();
    void knowsAFileByItsSha256();
    void splitsTheStreamIntoPackets_data();
    void splitsTheStreamIntoPackets();
    void refusesAStreamWithAnImpossibleHeader();
    void keepsThePageAsItArrives();
    void refusesPageBytesThatCannotBeThePage_data();
    void refusesPageBytesThatCannotBeThePage();

private:
    QTemporaryDir dir;
    // Paths, not colours. Red and green are wide pages and blue is a tall one, and the sheet
    // images are told apart by the colour at their centre.
    QString red, green, blue;
    QString endless; // renders for hours
};

void RenderWorkersTest::initTestCase()
{
    // If this fails Qt Test runs none of the test functions. The _data functions depend on it too,
    // because they write into the same folder.
    QVERIFY(dir.isValid());
    red = Fixtures::write(dir.path(), QStringLiteral("red.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red));
    green = Fixtures::write(dir.path(), QStringLiteral("green.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::green));
    blue = Fixtures::write(dir.path(), QStringLiteral("blue.pdf"), Fixtures::colourPage(QSizeF(100, 200), Qt::blue));
    endless = Fixtures::write(dir.path(), QStringLiteral("slow.pdf"), Fixtures::endlessPattern());
}

void RenderWorkersTest::reportsFilesThatCannotBeRendered_data()
{
    QTest::addColumn<QString>("bad");

    // The files are written while the table is built, so the rows carry finished paths and the
    // test itself needs to know nothing of how each file is bad.
    const auto fixture = [this](const char *name, const QByteArray &bytes) {
        return Fixtures::write(dir.path(), QString::fromLatin1(name), bytes);
    };
    QTest::newRow("renders past the time limit") << endless;
    QTest::newRow("renders past the memory limit") << fixture("huge.pdf", Fixtures::hugePage());
    // A sound invoice with 131072 spaces behind it, so that its size alone takes it over the limit
    // of 65536 bytes.
    QTest::newRow("larger than any invoice") << fixture("large.pdf", Fixtures::invoice() + QByteArray(128 << 10, ' '));
    QTest::newRow("only slivers") << fixture("slivers.pdf", Fixtures::slivers());

    const QString fifo = dir.filePath(QStringLiteral("fifo.pdf"));
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing here
    // does. The loader has to turn it away without such an open.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("FIFO: would block whoever opens it") << fifo;
    const QString folder = dir.filePath(QStringLiteral("folder.pdf"));
    QVERIFY(QDir().mkpath(folder));
    QTest::newRow("folder") << folder;
    const QString dangling = dir.filePath(QStringLiteral("dangling.pdf"));
    // The target gone.pdf is never created, so the link exists in the folder but opening it fails.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.pdf")), dangling));
    QTest::newRow("dangling link") << dangling;
}

void RenderWorkersTest::reportsFilesThatCannotBeRendered()
{
    QFETCH(QString, bad);

    MainWindow window;
    window.setRenderLimits(testLimits());
    DialogDriver dialogs;
    // Prepared before addFiles, which shows the error box and returns only once it is closed.
    dialogs.press(QMessageBox::Ok);
    // The bad file stands between two good ones, so the test sees both that earlier work is kept
    // and that later files are still rendered.
    window.addFiles({red, bad, green});

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("错误"));
    // A single refused file is named in a sentence of its own, without the reason in brackets that
    // the list for several files gives.
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("无法加载PDF文件：") + bad);
    QCOMPARE(fileRowNames(window), QStringList({"red.pdf", "green.pdf"}));
    QCOMPARE(centreColours(window.sheetOrderImages()), QStringList({colourName(Qt::red), colourName(Qt::green)}));
    QCOMPARE(countText(window), QStringLiteral("已上传 2 个文件"));

    // The window goes on adding with fresh workers.
    window.addFiles({blue});
    QCOMPARE(window.sheetOrderImages().size(), 3);
}

void RenderWorkersTest::commitsInTheOrderOfTheFiles()
{
    // The slow first file and the failures are answered out of order by the workers;
    // rows, images and the reasons told still follow the files.
    const QString broken = Fixtures::write(dir.path(), QStringLiteral("broken.pdf"), Fixtures::truncated());
    const QString empty = Fixtures::write(dir.path(), QStringLiteral("empty.pdf"), Fixtures::noPages());
    MainWindow window;
    // 4500 ms is not a whole number of seconds on purpose: the message below has to say 4, the
    // seconds cut off and not rounded up.
    window.setRenderLimits(testLimits(std::chrono::milliseconds(4500)));
    DialogDriver dialogs;
    // Two boxes are expected, so two answers are prepared: OK for the list of failures, then the
    // button that adds the repeat anyway.
    dialogs.press(QMessageBox::Ok);
    dialogs.click(QStringLiteral("仍然添加"));
    window.addFiles({endless, blue, broken, red, empty, green, blue});

    QStringList boxes;
    for (const SeenDialog &seen : dialogs.seen())
        boxes.append(seen.text);
    // The second blue.pdf repeats the first: asked about once the batch is over.
    QCOMPARE(boxes, QStringList({QStringLiteral("以下 3 个文件无法加载：\n%1（处理超过 4 秒）\n%2（文件已损坏）\n"
                                                "%3（没有能显示的页面）").arg(endless, broken, empty),
                                 QStringLiteral("以下发票已在列表中：\nblue.pdf 与第 1 行 blue.pdf 重复")}));
    QCOMPARE(fileRowNames(window), QStringList({"blue.pdf", "red.pdf", "green.pdf", "blue.pdf"}));
    QCOMPARE(centreColours(window.sheetOrderImages()),
             QStringList({colourName(Qt::blue), colourName(Qt::red), colourName(Qt::green), colourName(Qt::blue)}));
    QCOMPARE(countText(window), QStringLiteral("已上传 4 个文件"));
}

void RenderWorkersTest::cancellingKeepsTheFilesFinishedSoFar()
{
    MainWindow window;
    // Ten minutes per file keeps the time limit out of the way, so only the cancelling can end the
    // endless file.
    window.setRenderLimits(testLimits(std::chrono::minutes(10)));
    // Added before the driver exists, so that the batch to be cancelled meets a list that already
    // has a row, which must survive.
    window.addFiles({blue});
    DialogDriver dialogs;
    dialogs.cancelProgress();
    window.addFiles({red, green, endless, blue});

    QCOMPARE(dialogs.progressDialogsShown(), 1);
    // The last file of the batch repeats the blue.pdf already listed. As it is not added, no
    // question about it may appear either.
    QVERIFY(dialogs.seen().isEmpty()); // no box: cancelling is not a failure
    // The file after the endless one may well have rendered; it still is not added.
    QCOMPARE(fileRowNames(window), QStringList({"blue.pdf", "red.pdf", "green.pdf"}));
    QCOMPARE(countText(window), QStringLiteral("已上传 3 个文件"));
    // Three invoices at two to a sheet need two sheets.
    QCOMPARE(sheetLabels(window).size(), 2);
}

void RenderWorkersTest::workerThatDiesIsReplaced()
{
    MainWindow window;
    // One worker: once red is in, it is on the endless file, and green waits for it.
    RenderLimits limits = testLimits(std::chrono::minutes(10));
    // With more workers green could be rendered beside the endless file, and the test would not
    // show that a replacement took it over.
    limits.workerCount = 1;
    window.setRenderLimits(limits);
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Ok);
    int killed = 0;
    // Killed as red arrives, however long that takes on a busy machine: the next file went
    // out to the worker before the window saw this one.
    connect(&window.invoices(), &InvoiceList::rowsInserted, this, [&killed] {
        // Killing stops after the first success. Without this check the insertion of green would
        // end the replacement worker as well.
        if (killed == 0)
            killed = killRenderWorkers();
    });
    window.addFiles({red, endless, green});

    QVERIFY(killed > 0);
    QCOMPARE(dialogs.seen().size(), 1);
    // The file the worker was busy with is the one reported. Green was still waiting and is
    // rendered by the new worker.
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("无法加载PDF文件：") + endless);
    QCOMPARE(fileRowNames(window), QStringList({"red.pdf", "green.pdf"}));
    window.addFiles({blue});
    QCOMPARE(fileRowNames(window), QStringList({"red.pdf", "green.pdf", "blue.pdf"}));
}

void RenderWorkersTest::startsUnderALimitOrSaysWhy_data()
{
    // Qt Test compares the type of each value with that of its column, so the byte counts are
    // shifted as qint64 and not as plain int.
    QTest::addColumn<qint64>("memoryBytes");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("renders");

    QTest::newRow("the suite's limit") << (qint64(256) << 20) << 1 << true;
    // Qt's pool and OpenCV as a 16-core machine starts them, each thread with its stack.
    QTest::newRow("the suite's limit, the threads of 16 cores") << (qint64(256) << 20) << 16 << true;
    QTest::newRow("too little for a thread's stack") << (qint64(8) << 20) << 1 << false;
}

// A worker under a limit renders its file or says why no worker could start; it never
// waits for ever, nor charges its own start to the file.
void RenderWorkersTest::startsUnderALimitOrSaysWhy()
{
    QFETCH(qint64, memoryBytes);
    QFETCH(int, threads);
    QFETCH(bool, renders);

    RenderLimits limits = testLimits();
    limits.workerCount = 1;
    limits.workerMemoryBytes = memoryBytes;
    limits.threadsPerWorker = threads;
    RenderPool pool;
    pool.setLimits(limits);
    // Empty until the pool has answered. A null invoice is an answer as well, the one given for a
    // failure, so the two must be kept apart.
    std::optional<LoadedInvoice> answer;
    connect(&pool, &RenderPool::finished, this, [&answer](quint32, const LoadedInvoice &invoice) { answer = invoice; });
    pool.submit(red, QSize(100, 100));

    // Three starts of at most the time a worker waits for its threads each.
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 60000);
    // A null invoice stands for a refused file, hence the negation. At 8 MiB the expected answer
    // is null with NoWorker as its failure.
    QCOMPARE(!answer->isNull(), renders);
    if (!renders) {
        QCOMPARE(int(answer->failure), int(LoadFailure::NoWorker));
        QVERIFY(!answer->failureDetail.isEmpty());
    }
}

void RenderWorkersTest::tellsOnceThatNoWorkerCanStart()
{
    MainWindow window;
    RenderLimits limits = testLimits();
    // Two workers and two files, so that both could complain separately. The test wants one box
    // for the whole batch.
    limits.workerCount = 2;
    limits.workerMemoryBytes = qint64(8) << 20; // less than a thread's stack
    limits.timeToStart = std::chrono::seconds(2);
    window.setRenderLimits(limits);
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Ok);
    window.addFiles({red, green});

    QCOMPARE(dialogs.seen().size(), 1);
    // The first line tells the cause, the 2 seconds allowed for starting, and the number of files.
    // The paths follow without reasons, as the files themselves are not at fault.
    QCOMPARE(dialogs.seen().at(0).text.split(QLatin1Char('\n')),
             QStringList({QStringLiteral("无法启动读取发票的程序（启动超过 2 秒），以下 2 个文件未能打开，请稍后重试："), red, green}));
    QVERIFY(fileRowNames(window).isEmpty());

    // Nothing of the files' fault: once workers can start, they are added.
    window.setRenderLimits(testLimits());
    window.addFiles({red, green});
    QCOMPARE(fileRowNames(window), QStringList({"red.pdf", "green.pdf"}));
}

void RenderWorkersTest::choosesWorkersForTheMachine_data()
{
    // In most rows the workers together get half the memory: 4 cores and 8 GB give 4 times 1024
    // MiB. With 64 cores and 64 GB half would be 4096 MiB for each of 8 workers, yet 2048 is
    // expected. With 64 cores and 4 GB the number of workers drops to 2 instead of the share
    // falling under 1024.
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("gigabytes");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("mebibytesEach");

    QTest::newRow("2 cores, 4 GB") << 2 << 4 << 2 << 1024;
    QTest::newRow("2 cores, 8 GB") << 2 << 8 << 2 << 2048;
    QTest::newRow("4 cores, 8 GB") << 4 << 8 << 4 << 1024;
    QTest::newRow("16 cores, 32 GB: at most eight") << 16 << 32 << 8 << 2048;
    QTest::newRow("64 cores, 64 GB") << 64 << 64 << 8 << 2048;
    QTest::newRow("64 cores, 4 GB: fewer workers, never smaller") << 64 << 4 << 2 << 1024;
    QTest::newRow("1 core, 1 GB: one, at the least a photo needs") << 1 << 1 << 1 << 1024;
}

void RenderWorkersTest::choosesWorkersForTheMachine()
{
    QFETCH(int, cores);
    QFETCH(int, gigabytes);
    QFETCH(int, workers);
    QFETCH(int, mebibytesEach);

    // The cast comes before the shift because 4 << 30 no longer fits an int. The same goes for
    // 2048 << 20 in the comparison below.
    const RenderLimits limits = RenderLimits::forMachine(cores, qint64(gigabytes) << 30);
    QCOMPARE(limits.workerCount, workers);
    QCOMPARE(limits.workerMemoryBytes, qint64(mebibytesEach) << 20);
    QVERIFY(limits.workerMemoryBytes >= RenderLimits::minWorkerMemoryBytes);
}

void RenderWorkersTest::tellsEveryRefusedFileWhyInOneBox()
{
    const auto fixture = [this](const char *name, const QByteArray &bytes) {
        return Fixtures::write(dir.path(), QString::fromLatin1(name), bytes);
    };
    const QString notes = fixture("notes.pdf", Fixtures::textFile());
    const QString broken = fixture("truncated.pdf", Fixtures::truncated());
    const QString locked = fixture("locked.pdf", Fixtures::passwordProtected());
    const QString large = fixture("large.pdf", Fixtures::invoice() + QByteArray(128 << 10, ' '));
    const QString empty = fixture("nopages.pdf", Fixtures::noPages());
    const QString huge = fixture("hugepage.pdf", Fixtures::hugePage());
    // Made as a folder whose name ends in .pdf, so the extension alone would let it through.
    const QString folder = dir.filePath(QStringLiteral("a folder.pdf"));
    QVERIFY(QDir().mkpath(folder));

    MainWindow window;
    window.setRenderLimits(testLimits());
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Ok);
    // Ten files of which red and green are good, which leaves the 8 that the heading counts. The
    // good ones sit among the bad so that the list has to skip them.
    window.addFiles({red, notes, broken, locked, large, green, empty, huge, endless, folder});

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("错误"));
    // The lines keep the order of adding. The limits are quoted from testLimits: 65536 bytes
    // become 64 KB and 6000 ms become 6 seconds.
    const QStringList lines{QStringLiteral("以下 8 个文件无法加载："),
                            notes + QStringLiteral("（不是发票文件）"),
                            broken + QStringLiteral("（文件已损坏）"),
                            locked + QStringLiteral("（文件有密码保护）"),
                            large + QStringLiteral("（文件大于 64 KB）"),
                            empty + QStringLiteral("（没有能显示的页面）"),
                            huge + QStringLiteral("（所需内存超过允许的上限）"),
                            endless + QStringLiteral("（处理超过 6 秒）"),
                            folder + QStringLiteral("（不是发票文件）")};
    QCOMPARE(dialogs.seen().at(0).text.split(QLatin1Char('\n')), lines);
    QCOMPARE(fileRowNames(window), QStringList({"red.pdf", "green.pdf"}));
}

void RenderWorkersTest::leavesALongListToTheDetails()
{
    // A box taller than the screen would hide its own button.
    LoadReport report(qint64(256) << 20, std::chrono::seconds(20));
    QStringList paths;
    for (int file = 1; file <= 20; ++file) {
        paths.append(QStringLiteral("/invoices/%1.pdf").arg(file));
        report.refuse(paths.last(), LoadedInvoice::failed(LoadFailure::TooLarge));
    }
    const QStringList shown = report.text().split(QLatin1Char('\n'));
    // The full text has 21 lines, a heading and 20 files. The box shows the first 12 of them, up
    // to file 11, and a closing line for the 9 left over, which makes 13.
    QCOMPARE(shown.size(), 13);
    QCOMPARE(shown.at(1), QStringLiteral("/invoices/1.pdf（文件大于 256 MB）"));
    QCOMPARE(shown.last(), QStringLiteral("……另有 9 行，见详细信息"));
    const QStringList details = report.detailedText().split(QLatin1Char('\n'));
    // The detailed text is not shortened: the heading and all 20 files.
    QCOMPARE(details.size(), 21);
    QCOMPARE(details.last(), QStringLiteral("/invoices/20.pdf（文件大于 256 MB）"));
}

void RenderWorkersTest::namesWhatARefusedFileIs_data()
{
    // The failure travels as an int, and the test casts it back to LoadFailure.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("told");

    // The extension is in capitals here, so the kind of file has to be found without regard to
    // case.
    QTest::newRow("a photo too slow to read, named by its name")
            << QStringLiteral("/photos/IMG_0001.PNG") << int(LoadFailure::TimedOut) << QStringLiteral("无法加载图片文件：");
    QTest::newRow("an OFD too large to open") << QStringLiteral("/invoices/a.ofd") << int(LoadFailure::TooLarge)
                                              << QStringLiteral("无法加载OFD文件：");
    QTest::newRow("a PDF too slow to render") << QStringLiteral("/invoices/a.pdf") << int(LoadFailure::TimedOut)
                                              << QStringLiteral("无法加载PDF文件：");
}

void RenderWorkersTest::namesWhatARefusedFileIs()
{
    QFETCH(QString, path);
    QFETCH(int, failure);
    QFETCH(QString, told);

    LoadReport report(qint64(256) << 20, std::chrono::seconds(20));
    // The report gets a path and a failure and no contents, so the kind of file it names has to
    // come from the path.
    report.refuse(path, LoadedInvoice::failed(LoadFailure(failure)));
    QCOMPARE(report.text(), told + path);
}

void RenderWorkersTest::workersStartWithTheWindow()
{
    // Runs the program itself as a separate process, so that the workers counted are its children
    // and not those of this test.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program open its window without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_EXECUTABLE), {});
    QVERIFY(program.waitForStarted());
    // Before any file is added.
    QTRY_VERIFY_WITH_TIMEOUT(!childProcesses("tavrel-render-w", program.processId()).isEmpty(), 10000);
    program.kill();
    // Waits for the killed program to be reaped before its QProcess is destroyed.
    program.waitForFinished();
}

void RenderWorkersTest::busyWorkersEndWithTheirWindow()
{
    // A window killed as a crash or the task manager would end it, while its worker
    // renders a file that takes hours: the worker must not stay behind.
    QProcess host;
    host.start(QStringLiteral(RENDER_POOL_HOST), {endless});
    QVERIFY(host.waitForStarted());
    QList<qint64> workers;
    // The assignment inside the condition is repeated at each try, so workers ends up with the
    // first list that is not empty. The ids have to be taken now: after the kill the host has no
    // children left to look up.
    QTRY_VERIFY_WITH_TIMEOUT(!(workers = childProcesses("tavrel-render-w", host.processId())).isEmpty(), 10000);
    QTest::qWait(500); // well into the file

    ::kill(pid_t(host.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the host runs no cleanup and the workers have to end without
    // being told by it.
    QVERIFY(host.waitForFinished());
    // Checks the saved ids directly. isRunning treats a zombie as ended, so a worker that has
    // finished but is not yet reaped does not keep the count above 0.
    const auto running = [&workers] { return std::count_if(workers.cbegin(), workers.cend(), isRunning); };
    QTRY_COMPARE_WITH_TIMEOUT(running(), 0, 3000);
}

void RenderWorkersTest::refusesAnswersWithOversizedFacts_data()
{
    QTest::addColumn<int>("sellerLength");
    QTest::addColumn<bool>("taken");

    // The first two rows stand on either side of the limit: a length of exactly maxFactLength is
    // taken and one more is not.
    QTest::newRow("a seller as long as a fact may be") << int(maxFactLength) << true;
    QTest::newRow("one character more: refused before it is read") << int(maxFactLength) + 1 << false;
    QTest::newRow("a million characters") << 1'000'000 << false;
}

void RenderWorkersTest::refusesAnswersWithOversizedFacts()
{
    QFETCH(int, sellerLength);
    QFETCH(bool, taken);

    // What a worker that let a fact grow would send.
    LoadedInvoice invoice{InvoiceImage::fromImage(Fixtures::solidImage(QSize(40, 20), Qt::red), QSize(20, 10)), {}, {}};
    invoice.facts.seller = QString(sellerLength, QLatin1Char('x'));
    // resultBody writes the long name without complaint, so the refusal tested is that of the
    // reading side. The page's bytes are handed over separately, as they travel in a packet of
    // their own.
    const std::optional<LoadedInvoice> received =
            RenderPackets::invoiceFromResultBody(RenderPackets::resultBody(invoice), invoice.image.bytes(),
                                                 QStringLiteral("a.pdf"));
    QCOMPARE(received.has_value(), taken);
    if (taken)
        QCOMPARE(received->facts.seller, invoice.facts.seller);
}

void RenderWorkersTest::refusesAnswersWhosePreviewIsNotWhatItSays_data()
{
    QTest::addColumn<QSize>("saidSize");
    QTest::addColumn<bool>("deflated");
    QTest::addColumn<bool>("taken");

    // Only one thing is wrong in each refused row: either the size is one line too tall for the
    // packed pixels, or the size is right and the packing is not.
    QTest::newRow("as packed") << QSize(20, 10) << false << true;
    QTest::newRow("a line more than packed") << QSize(20, 11) << false << false;
    QTest::newRow("deflated instead of packed") << QSize(20, 10) << true << false;
}

void RenderWorkersTest::refusesAnswersWhosePreviewIsNotWhatItSays()
{
    QFETCH(QSize, saidSize);
    QFETCH(bool, deflated);
    QFETCH(bool, taken);

    const InvoiceImage page = InvoiceImage::fromImage(Fixtures::solidImage(QSize(40, 20), Qt::red), QSize(20, 10));
    // At 20 pixels of 3 bytes a line takes 60 bytes, which is already a multiple of 4, so the
    // image has no padding and the deflated data is exactly the 600 bytes of pixels.
    const QImage preview = page.previewCopy().convertToFormat(QImage::Format_RGB888);
    const QByteArray packed = deflated ? qCompress(preview.constBits(), preview.sizeInBytes()) : page.compressedPreview();
    // The image is put together from parts so that the preview size it states can differ from the
    // preview it carries. The page itself stays valid.
    const LoadedInvoice invoice{InvoiceImage(page.size(), page.encoding(), page.bytes(), saidSize, packed, {}), {}, {}};
    const std::optional<LoadedInvoice> received =
            RenderPackets::invoiceFromResultBody(RenderPackets::resultBody(invoice), invoice.image.bytes(),
                                                 QStringLiteral("a.pdf"));
    QCOMPARE(received.has_value(), taken);
    // An accepted preview has to unpack to the same pixels it was packed from.
    if (taken)
        QCOMPARE(received->image.previewCopy(), page.previewCopy());
}

// Repeats and the ledger know a file by its SHA-256, taken over every chunk of the file.
void RenderWorkersTest::knowsAFileByItsSha256()
{
    const QByteArray bytes = Fixtures::photographicPage();
    // Guards the fixture: with a file of a single chunk, a hash taken over the first chunk alone
    // would pass as well.
    QVERIFY(bytes.size() > 64 * 1024); // more than one chunk
    const QString path = Fixtures::write(dir.path(), QStringLiteral("photo.pdf"), bytes);
    RenderPool pool;
    // Stays empty until the answer comes, so that waiting for it and comparing it are separate
    // steps and a wrong hash does not look like a timeout.
    std::optional<QByteArray> hash;
    connect(&pool, &RenderPool::finished, [&hash](quint32, const LoadedInvoice &invoice) { hash = invoice.contentHash; });
    pool.startWorkers();
    pool.submit(path, QSize(600, 600));
    QTRY_VERIFY_WITH_TIMEOUT(hash.has_value(), 30000);
    QCOMPARE(*hash, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

namespace {

// One answer as it comes over the wire: a page's bytes, then its result.
QByteArray twoPackets()
{
    using namespace RenderPackets;
    // Both packets carry token 7, which ties the result to its page. The result's body is empty,
    // so the stream ends with a header that has nothing after it.
    return encode(Type::PageBytes, 7, QByteArray(300, 'p')) + encode(Type::RenderResult, 7, QByteArray());
}

// The stream handed to parser in pieces of the given sizes, the rest in one piece.
void feed(RenderPackets::PacketParser &parser, const QByteArray &stream, const QList<int> &pieces)
{
    // Once the list of pieces is used up the rest goes in one: for {5} the parser gets 5 bytes and
    // then everything else. An empty list hands over the whole stream at once.
    qsizetype at = 0;
    for (qsizetype piece = 0; at < stream.size(); ++piece) {
        const qsizetype size = piece < pieces.size() ? pieces.at(piece) : stream.size() - at;
        // A fresh buffer for each piece means that the parser cannot go back to earlier bytes and
        // has to keep an unfinished packet itself. The data is set first, because QBuffer does not
        // accept new data once open.
        QBuffer arrived;
        arrived.setData(stream.mid(at, size));
        arrived.open(QIODevice::ReadOnly);
        parser.readFrom(arrived);
        at += size;
    }
}

} // namespace

void RenderWorkersTest::splitsTheStreamIntoPackets_data()
{
    QTest::addColumn<QList<int>>("pieces");

    QTest::newRow("all at once") << QList<int>{};
    // Round brackets make a list of as many ones as the stream has bytes. With braces it would be
    // a list of two numbers.
    QTest::newRow("a byte at a time") << QList<int>(twoPackets().size(), 1);
    QTest::newRow("broken inside the first header") << QList<int>{5};
    // The three pieces come to 262 bytes, fewer than the 300 of the page alone, so the page's body
    // is still unfinished when the rest arrives.
    QTest::newRow("broken inside the page") << QList<int>{12, 100, 150};
    QTest::newRow("the page and the next header in one piece") << QList<int>{318};
}

void RenderWorkersTest::splitsTheStreamIntoPackets()
{
    QFETCH(QList<int>, pieces);

    RenderPackets::PacketParser parser;
    feed(parser, twoPackets(), pieces);
    const std::optional<RenderPackets::Packet> page = parser.next();
    const std::optional<RenderPackets::Packet> result = parser.next();
    // Checked before either packet is used, because reading an empty optional is undefined.
    QVERIFY(page && result);
    QCOMPARE(page->type, RenderPackets::Type::PageBytes);
    QCOMPARE(page->token, 7u);
    QCOMPARE(page->body, QByteArray(300, 'p'));
    QCOMPARE(result->type, RenderPackets::Type::RenderResult);
    QVERIFY(result->body.isEmpty());
    // No packet and no failure together mean that the parser has used up the stream and waits for
    // more.
    QVERIFY(!parser.next());
    QVERIFY(!parser.failed());
}

// A header no worker of ours writes ends the stream, before anything is allocated for it.
void RenderWorkersTest::refusesAStreamWithAnImpossibleHeader()
{
    using namespace RenderPackets;
    // Only a header, stating a body one byte over the limit. The refusal has to come from the
    // stated size, as no such body follows.
    QByteArray oversized = encodeHeader(Type::PageBytes, 1, maxBodySize + 1);
    QByteArray unknownType = encodeHeader(Type::PageBytes, 1, 4) + "body";
    // Changes the header so that its type is unknown. The stated size of 4 still matches "body",
    // which leaves the type as the only thing wrong.
    unknownType[3] = char(99);
    for (const QByteArray &stream : {oversized, unknownType}) {
        PacketParser parser;
        // Good packets stand on both sides of the bad header. Those before it must still come out,
        // and those after it must not, since the parser cannot tell any more where a packet
        // begins.
        feed(parser, twoPackets() + stream + twoPackets(), {});
        QVERIFY(parser.next() && parser.next()); // what came before it
        QVERIFY(!parser.next());
        QVERIFY(parser.failed());
    }
}

// The page's bytes go from the stream into the image the window keeps without a copy,
// and a result that says it has a page is refused without them.
void RenderWorkersTest::keepsThePageAsItArrives()
{
    using namespace RenderPackets;
    // A 40 by 20 page with a 20 by 10 preview, packed as a worker would send it. The two sizes
    // differ, so one cannot pass for the other.
    const LoadedInvoice sent{InvoiceImage::fromImage(Fixtures::solidImage(QSize(40, 20), Qt::red), QSize(20, 10)), {}, {}};
    PacketParser parser;
    feed(parser, encode(Type::PageBytes, 1, sent.image.bytes()) + encode(Type::RenderResult, 1, resultBody(sent)), {});
    const std::optional<Packet> page = parser.next();
    const std::optional<Packet> result = parser.next();
    QVERIFY(page && result);

    const std::optional<LoadedInvoice> received = invoiceFromResultBody(result->body, page->body, QStringLiteral("a.pdf"));
    QVERIFY(received);
    QCOMPARE(received->image.bytes().constData(), page->body.constData());
    QCOMPARE(received->image.decoded(), sent.image.decoded());
    // The same result body with no page bytes: it describes a page, so it is refused and not taken
    // as an invoice without an image.
    QVERIFY(!invoiceFromResultBody(result->body, {}, QStringLiteral("a.pdf")));
}

void RenderWorkersTest::refusesPageBytesThatCannotBeThePage_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<QImage>("other"); // whose bytes are sent for the page
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<bool>("taken");

    const QImage text = Fixtures::solidImage(QSize(400, 300), Qt::white);
    // A photograph's grain, which packs as PNG.
    const auto grainOf = [](const QSize &size) {
        QImage grain(size, QImage::Format_RGB32);
        // The noise starts from a fixed seed, so each call with the same size gives the same
        // picture and the rows are repeatable. The multiplication wraps around, which is well
        // defined for unsigned numbers.
        quint32 noise = 7;
        for (int y = 0; y < grain.height(); ++y) {
            for (int x = 0; x < grain.width(); ++x) {
                noise = noise * 1664525u + 1013904223u;
                // The top byte is at most 255 after the shift. The other two still have higher
                // bits above them and need the mask.
                grain.setPixel(x, y, qRgb(int(noise >> 24), int(noise >> 16) & 0xff, int(noise >> 8) & 0xff));
            }
        }
        return grain;
    };
    const QImage grain = grainOf(QSize(400, 300));
    QTest::newRow("the page's own, packed") << text << text << QByteArray() << true;
    QTest::newRow("the page's own, a photograph's PNG") << grain << grain << QByteArray() << true;
    // 400 by 300 pixels at 4 bytes come to 480000 bytes even unpacked, while the 4 << 20 appended
    // here are 4194304.
    QTest::newRow("far more bytes than its pixels could need") << text << text << QByteArray(4 << 20, 'x') << false;
    QTest::newRow("a frame of another size") << text << Fixtures::solidImage(QSize(4000, 3000), Qt::white) << QByteArray()
                                             << false;
    QTest::newRow("a PNG of another size") << grain << grainOf(QSize(800, 600)) << QByteArray() << false;
}

// A worker taken over by a hostile file cannot fill the window's memory with a page's
// bytes, nor hand it a page it will fail to draw when it is exported.
void RenderWorkersTest::refusesPageBytesThatCannotBeThePage()
{
    QFETCH(QImage, page);
    QFETCH(QImage, other);
    QFETCH(QByteArray, appended);
    QFETCH(bool, taken);
    using namespace RenderPackets;
    const LoadedInvoice sent{InvoiceImage::fromImage(page, QSize(20, 10)), {}, {}};
    // Packs the other image in the same way, so its bytes are well formed by themselves and only
    // fail to fit the page described in sent.
    const InvoiceImage bytesOf = InvoiceImage::fromImage(other, QSize(20, 10));
    // Makes sure of the row itself: with different encodings the refusal could come from that and
    // would say nothing about size.
    QCOMPARE(bytesOf.encoding(), sent.image.encoding());
    const QByteArray pageBytes = bytesOf.bytes() + appended;
    QCOMPARE(invoiceFromResultBody(resultBody(sent), pageBytes, QStringLiteral("a.pdf")).has_value(), taken);
}

// Supplies main() with a QApplication for the windows and for the event loop that the pool's
// signals need. The moc output follows because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(RenderWorkersTest)
#include "tst_renderworkers.moc"
