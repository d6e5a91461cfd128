/*
 * Parses argument lists in-process with readCommandLine, then starts the built program as a child
 * process and judges it by exit code, stderr and the files it leaves. The child tests share one
 * temporary folder; run() makes it the working directory, so rows can name files relatively, and
 * test functions write their fixtures before starting the program. Expected exit codes are 0 for
 * success, 1 when the output can't be written or nothing was readable, 2 for a refused command
 * line, and 3 when some files were refused but the rest merged. Two tests start the program
 * themselves because they need a TMPDIR of their own.
 */
#include "cli/commandline.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/textinvoices.h"
#include "tests/support/zipentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/file.h>
#include <unistd.h>

// The program's command line: read as a table of cases, and merges run as a script runs
// them, without a display.
class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each data row, not once per function, so what this call forgets
    // can't carry over from one row to the next.
    void init() { Fixtures::forgetHandedInInvoices(); }
    void initTestCase();
    void readsItsArguments_data();
    void readsItsArguments();
    void mergesWithoutAWindow_data();
    void mergesWithoutAWindow();
    void neverWritesOverAnOriginal_data();
    void neverWritesOverAnOriginal();
    void tellsUsageErrorsWithoutADisplay_data();
    void tellsUsageErrorsWithoutADisplay();
    void removesUnpackedArchivesWhenEnded_data();
    void removesUnpackedArchivesWhenEnded();
    void removesUnpackedArchivesItsOwnerLeft();
    void leavesAnOutputItCannotReplace_data();
    void leavesAnOutputItCannotReplace();

private:
    // What a finished child leaves for a test to compare. A default-made Run stands for a child
    // that didn't start, crashed or ran out of time.
    struct Run
    {
        // Rows expect 0 to 3, so -1 matches none of them and a crashed or hung child fails the
        // comparison.
        int exitCode = -1;
        QString error;
    };
    Run run(const QStringList &arguments);
    QString fixture(const QString &name, const QByteArray &bytes);

    // Removed with the test object, not between rows. A file from an earlier row is still there,
    // so a test that counts on a file being absent has to remove it first or be sure that nothing
    // wrote it before.
    QTemporaryDir dir;
};

void CommandLineTest::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, so none of them runs against a
    // folder that couldn't be made.
    QVERIFY(dir.isValid());
}

// Runs the program to its end and collects the result. A timeout, a failed start and a death by
// signal all come back as the default Run, so callers compare the exit code before they look at
// the text.
CommandLineTest::Run CommandLineTest::run(const QStringList &arguments)
{
    // Starts from the full environment, so that library paths and locale still reach the child,
    // and takes out only what could give it a display. QT_QPA_PLATFORM goes too: an inherited
    // value such as "offscreen" would hide that the program needs a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    // Relative names in the rows, such as "a.pdf" or "folder", resolve here, where fixture()
    // writes them.
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(TAVREL_EXECUTABLE), arguments);
    // waitForFinished() also gives false when the program never started. The limit is two minutes,
    // and a child still running then is killed as the QProcess is destroyed.
    if (!program.waitForFinished(120'000) || program.exitStatus() != QProcess::NormalExit)
        return {};
    // The expected messages are Chinese, so stderr has to be decoded as the locale's encoding,
    // which the child inherits with the environment.
    return {program.exitCode(), QString::fromLocal8Bit(program.readAllStandardError())};
}

// Returns the path of the written file, which later checks open again. A name may have a folder
// part, as in "folder/1.pdf"; the tests make that folder before they call this.
QString CommandLineTest::fixture(const QString &name, const QByteArray &bytes)
{
    return Fixtures::write(dir.path(), name, bytes);
}

void CommandLineTest::readsItsArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    // Compared only for rows that end in a merge; the 2 in the other rows is never looked at.
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<QString>("queue");
    // Matched as a part of the message, so a row quotes just the words that must be in it.
    QTest::addColumn<QString>("error");

    // The enum values are held as int so that the column needs no type of its own;
    // readsItsArguments() casts the parsed action the same way.
    const int window = CommandLine::ShowWindow, merge = CommandLine::Merge, usage = CommandLine::UsageError;
    // Without --output or --print the files go to the window. This test writes no files, so
    // parsing must not depend on the named ones being there.
    QTest::newRow("files for the window") << QStringList{"a.pdf", "b"} << window << 2 << "" << "";
    QTest::newRow("a merge") << QStringList{"--output", "o.pdf", "a.pdf"} << merge << 2 << "" << "";
    // Covers both spellings of a value at once: joined with "=" and given as the next argument.
    QTest::newRow("four per sheet") << QStringList{"--output=o.pdf", "--per-sheet", "4", "a"} << merge << 4 << "" << "";
    QTest::newRow("printing to the default queue") << QStringList{"--print", "a.pdf"} << merge << 2 << "" << "";
    QTest::newRow("printing to a queue") << QStringList{"--print=Office", "a.pdf"} << merge << 2 << "Office" << "";
    QTest::newRow("five per sheet") << QStringList{"--output", "o.pdf", "--per-sheet", "5", "a.pdf"} << usage << 2 << ""
                                    << "--per-sheet";
    QTest::newRow("per sheet not a number") << QStringList{"--output", "o.pdf", "--per-sheet=two", "a.pdf"} << usage << 2
                                            << "" << "--per-sheet";
    QTest::newRow("no input") << QStringList{"--output", "o.pdf"} << usage << 2 << "" << "没有指定";
    QTest::newRow("trimmed, with a summary") << QStringList{"--print", "--trim", "--summary", "a"} << merge << 2 << "" << "";
    // --list, and below it --paste-sheet and --buyer, are refused unless --output or --print makes
    // the call a merge.
    QTest::newRow("a list without a merge") << QStringList{"--list", "l.csv", "a.pdf"} << usage << 2 << "" << "--list";
    // Nothing resembles --pages, so the message goes straight to the help hint; the next two rows
    // expect a suggestion in between.
    QTest::newRow("an unknown option, far from any") << QStringList{"--pages", "a.pdf"} << usage << 2 << ""
                                                     << "未知的选项：--pages。运行 tavrel --help 查看全部选项。";
    // --out is four letters short of --output, so it is matched as a beginning and not as a slip
    // of one letter.
    QTest::newRow("an option cut short: the one it begins")
            << QStringList{"--out", "o.pdf", "a.pdf"} << usage << 2 << ""
            << "未知的选项：--out。是否想用 --output？运行 tavrel --help 查看全部选项。";
    // --sumary begins no option but lacks just one "m" of --summary, so closeness in spelling has
    // to find it.
    QTest::newRow("an option mistyped: the nearest") << QStringList{"--sumary", "a.pdf"} << usage << 2 << ""
                                                     << "未知的选项：--sumary。是否想用 --summary？";
    QTest::newRow("one dash: told with it") << QStringList{"-x", "a.pdf"} << usage << 2 << "" << "未知的选项：-x。";
    QTest::newRow("--output without its file") << QStringList{"a.pdf", "--output"} << usage << 2 << ""
                                               << "选项 --output 需要一个值";
    QTest::newRow("a buyer with its tax ID") << QStringList{"--print", "--buyer=北京戊己有限公司，91110108MA01ABCDEN", "a"}
                                             << merge << 2 << "" << "";
    // As a 全角 input method types it: full-width digits and capitals, the full-width comma.
    QTest::newRow("a buyer with its tax ID typed full-width")
            << QStringList{"--print", "--buyer=北京戊己有限公司，９１１１０１０８ＭＡ０１ＡＢＣＤＥＮ", "a"} << merge << 2 << "" << "";
    // Differs from the accepted ID only in its last character, 0 for N. Both have 18 characters,
    // so a check of the length alone would let this one through.
    QTest::newRow("a buyer's tax ID that is none")
            << QStringList{"--print", "--buyer", "北京戊己有限公司,91110108MA01ABCDE0", "a"} << usage << 2 << ""
            << "--buyer 的纳税人识别号不正确：91110108MA01ABCDE0";
    // What follows the comma isn't a tax ID, so the comma belongs to the name and the whole text
    // is kept, with no ID. The row above is refused instead, because its second part has the look
    // of one.
    QTest::newRow("a buyer whose name has a comma")
            << QStringList{"--print", "--buyer", "Example, Inc.", "a"} << merge << 2 << "" << "";
    // The tax ID is one that is accepted elsewhere, so only the missing name can cause the
    // refusal.
    QTest::newRow("a buyer without its name") << QStringList{"--print", "--buyer", ",91110108MA01ABCDEN", "a"} << usage << 2
                                              << "" << "--buyer 需要购买方名称";
    QTest::newRow("a paste sheet without a merge") << QStringList{"--paste-sheet", "a.pdf"} << usage << 2 << ""
                                                   << "--paste-sheet 只能与";
    QTest::newRow("a buyer without a merge") << QStringList{"--buyer", "北京戊己有限公司", "a.pdf"} << usage << 2 << ""
                                             << "--buyer 只能与";
}

void CommandLineTest::readsItsArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(int, perSheet);
    QFETCH(QString, queue);
    QFETCH(QString, error);

    // The program's name goes first, as in the argument list a program receives; the rows leave it
    // out.
    const CommandLine command = readCommandLine(QStringList{QStringLiteral("tavrel")} + arguments);
    QCOMPARE(int(command.action), action);
    QVERIFY2(command.error.contains(error), qPrintable(command.error));
    // The merge settings are compared for merges only; usage errors and the window's rows end with
    // the action and the message.
    if (action == CommandLine::Merge) {
        QCOMPARE(command.merge.invoicesPerSheet, perSheet);
        QCOMPARE(command.merge.queue, queue);
        QVERIFY(!command.files.isEmpty());
        // Has to come before the next branch: in this row the second argument is "--buyer" too,
        // and it would be compared with the other buyer's name.
        if (arguments.contains(QStringLiteral("Example, Inc."))) {
            QCOMPARE(command.merge.buyer.name, QStringLiteral("Example, Inc."));
            QVERIFY(command.merge.buyer.taxId.isEmpty());
        } else if (arguments.at(1).startsWith(QStringLiteral("--buyer"))) {
            // Reached by the joined and the full-width row alike, so full-width digits and letters
            // must come out as plain ones. The branch reads the second argument, so a row for a
            // merge needs at least two.
            QCOMPARE(command.merge.buyer.name, QStringLiteral("北京戊己有限公司"));
            QCOMPARE(command.merge.buyer.taxId, QStringLiteral("91110108MA01ABCDEN"));
        }
    }
}

void CommandLineTest::mergesWithoutAWindow_data()
{
    QTest::addColumn<QStringList>("arguments"); // files are written by the test as named
    QTest::addColumn<int>("exitCode");
    // -1 where no output may exist, which is what PdfPages::count() gives for the file that isn't
    // there.
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("listed"); // invoices in the list, -1 for no list
    QTest::addColumn<QStringList>("told"); // on stderr

    // Two invoices to a sheet unless told otherwise, so three of them take two pages.
    QTest::newRow("every file read, and what was written said") << QStringList{"a.pdf", "b.pdf", "c.pdf"} << 0 << 2 << -1
                                                                << QStringList{"正在加载发票 3/3", "：3 张发票，2 页"};
    // The folder holds four invoices: three on the first sheet, one on the second, then the
    // summary page, three pages in all.
    QTest::newRow("a folder, three to a sheet, with a summary")
            << QStringList{"--per-sheet", "3", "--summary", "folder"} << 0 << 3 << -1 << QStringList();
    // The readable invoice is still merged, hence one page, while exit code 3 tells a script that
    // something was left out.
    QTest::newRow("refused files are named with their reasons")
            << QStringList{"a.pdf", "broken.pdf", "notes.txt"} << 3 << 1 << -1
            << QStringList{"broken.pdf（文件已损坏）", "notes.txt（不是发票文件）"};
    QTest::newRow("a repeat is skipped") << QStringList{"--list", "list.csv", "a.pdf", "a-again.pdf"} << 0 << 1 << 1
                                         << QStringList{"跳过重复的发票", "list.csv：1 张发票"};
    // The list is an .xlsx here, so its rows aren't counted and the column holds -1; the test only
    // looks that the file has content.
    QTest::newRow("a repeat is kept when asked") << QStringList{"--keep-repeats", "--list", "list.xlsx", "a.pdf", "a-again.pdf"}
                                                 << 0 << 1 << -1 << QStringList{"保留重复的发票"};
    // dzfp_1.xml is its PDF's data, but no e-invoice's: it is let go without a word.
    QTest::newRow("an archive of invoices") << QStringList{"--list", "list.csv", "download.zip"} << 0 << 2 << 3
                                            << QStringList{"正在加载发票 4/4"};
    // Sorted by kind, the three invoices take two sheets and the ticket a third. In the next row
    // all four share one run and fit on two.
    QTest::newRow("a ticket on a sheet of its own, by kind")
            << QStringList{"--by-kind", "a.pdf", "ticket.pdf", "b.pdf", "c.pdf"} << 0 << 3 << -1 << QStringList();
    QTest::newRow("the same, one run of sheets") << QStringList{"a.pdf", "ticket.pdf", "b.pdf", "c.pdf"} << 0 << 2 << -1
                                                 << QStringList();
    QTest::newRow("nothing readable: nothing written") << QStringList{"broken.pdf"} << 1 << -1 << -1
                                                       << QStringList{"没有能读取的发票"};
    QTest::newRow("a missing file is told as missing") << QStringList{"a.pdf", "missing.pdf"} << 3 << 1 << -1
                                                       << QStringList{"missing.pdf（文件不存在）"};
    // A wrong buyer is a warning and not a failure: the exit code stays 0, and both invoices are
    // merged on one page and listed.
    QTest::newRow("the buyer checked: an invoice made out to another is told and marked")
            << QStringList{"--buyer", "北京戊己有限公司", "--list", "list.csv", "a.pdf", "another-buyer.pdf"} << 0 << 1 << 2
            << QStringList{"抬头不符：", "another-buyer.pdf（购买方为深圳市甲乙科技有限公司，不是北京戊己有限公司）"};
    QTest::newRow("a paste sheet: its count and sum in its footer")
            << QStringList{"--paste-sheet", "--per-sheet", "4", "another-buyer.pdf"} << 0 << 1 << -1 << QStringList{"：1 张发票，1 页"};
    // The test still puts --output in front, so the -1 shows that an unknown queue stops the run
    // before that file is written as well.
    QTest::newRow("a queue that is not there: nothing written, nothing read")
            << QStringList{"--print=NoSuchQueue", "a.pdf"} << 1 << -1 << -1 << QStringList{"没有这台打印机：NoSuchQueue"};
}

void CommandLineTest::mergesWithoutAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(int, pages);
    QFETCH(int, listed);
    QFETCH(QStringList, told);

    // All inputs are written for each row, whichever of them it names. a-again.pdf has the content
    // of a.pdf under another name, which makes it a repeat.
    fixture(QStringLiteral("a.pdf"), Fixtures::invoice(1));
    fixture(QStringLiteral("a-again.pdf"), Fixtures::invoice(1));
    fixture(QStringLiteral("b.pdf"), Fixtures::invoice(2));
    fixture(QStringLiteral("c.pdf"), Fixtures::invoice(3));
    fixture(QStringLiteral("broken.pdf"), Fixtures::truncated());
    fixture(QStringLiteral("ticket.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::blue));
    fixture(QStringLiteral("notes.txt"), Fixtures::textFile());
    // Its amount and buyer are text in the page, for the --buyer row to compare and the paste
    // sheet to add up.
    fixture(QStringLiteral("another-buyer.pdf"),
            Fixtures::pdfWithText(Fixtures::vatInvoice(QStringLiteral("20261202"), QStringLiteral("¥1,060.00"))));
    // Four members but three invoices: progress counts to 4/4, and the list has three. One invoice
    // has an .ofd name over the same sort of bytes as the .pdf ones, and one lies in a subfolder,
    // so both have to be found.
    fixture(QStringLiteral("download.zip"), zipArchive({{QStringLiteral("dzfp_1.pdf"), Fixtures::invoice(21)},
                                                        {QStringLiteral("dzfp_1.xml"), "<xml/>"},
                                                        {QStringLiteral("dzfp_2.ofd"), Fixtures::invoice(22)},
                                                        {QStringLiteral("sub/dzfp_3.pdf"), Fixtures::invoice(23)}}));
    QDir(dir.path()).mkpath(QStringLiteral("folder"));
    // Numbers 11 to 14 are used by no other file here, so no invoice of the folder counts as a
    // repeat.
    for (int number = 1; number <= 4; ++number)
        fixture(QStringLiteral("folder/%1.pdf").arg(number), Fixtures::invoice(10 + number));
    const QString output = dir.filePath(QStringLiteral("merged.pdf"));
    // Without this, a row that must write nothing would find the pages of the row before it.
    QFile::remove(output);

    const Run result = run(QStringList{QStringLiteral("--output"), output} + arguments);
    QCOMPARE(result.exitCode, exitCode);
    for (const QString &line : told)
        QVERIFY2(result.error.contains(line), qPrintable(result.error));
    QCOMPARE(PdfPages::count(output), pages);
    // list.csv may remain from an earlier row, so it is read only for rows that write it
    // themselves.
    if (listed >= 0) {
        QFile list(dir.filePath(QStringLiteral("list.csv")));
        QVERIFY(list.open(QIODevice::ReadOnly));
        // The header, the invoices and the 合计 row.
        const QByteArray csv = list.readAll();
        // Counts line ends: three listed invoices give five, with the header and the sum.
        QCOMPARE(csv.count("\r\n"), listed + 2);
        // The mark may stand in the list once, for the invoice made out to another buyer, and not
        // at all when no buyer was given.
        QCOMPARE(csv.count("抬头不符"), arguments.contains(QStringLiteral("--buyer")) ? 1 : 0);
    }
    // The sheet's one invoice is its whole sum, so 1,060.00 has to appear in figures and again in
    // the capital numerals used for money.
    if (arguments.contains(QStringLiteral("--paste-sheet"))) {
        const QString text = PdfPages::text(output, 0);
        for (const QString &part : {QStringLiteral("报销粘贴单"), QStringLiteral("本页 1 张"), QStringLiteral("¥1,060.00"),
                                    QStringLiteral("壹仟零陆拾元整"), QStringLiteral("审核")})
            QVERIFY2(text.contains(part), qPrintable(text));
    }
    // size() is 0 for a missing file, so this covers both a list that wasn't written and an empty
    // one.
    if (arguments.contains(QStringLiteral("list.xlsx")))
        QVERIFY(QFile(dir.filePath(QStringLiteral("list.xlsx"))).size() > 0);
}

void CommandLineTest::neverWritesOverAnOriginal_data()
{
    QTest::addColumn<QStringList>("arguments"); // files are written by the test as named
    QTest::addColumn<QString>("told");

    QTest::newRow("the output is an input") << QStringList{"--output", "a.pdf", "a.pdf", "b.pdf"}
                                            << QStringLiteral("不能覆盖要合并的发票原件：a.pdf");
    QTest::newRow("the list is an input") << QStringList{"--output", "out.pdf", "--list", "b.pdf", "a.pdf", "b.pdf"}
                                          << QStringLiteral("不能覆盖要合并的发票原件：b.pdf");
    // The output isn't named among the inputs; the clash shows only once the folder's own files
    // are known.
    QTest::newRow("the output is in a folder merged")
            << QStringList{"--output", "folder/1.pdf", "folder"} << QStringLiteral("不能覆盖要合并的发票原件：folder/1.pdf");
    // The names differ and only the link's target is the same, so comparing paths as text would
    // miss it.
    QTest::newRow("the output is another name of an input")
            << QStringList{"--output", "link-to-a.pdf", "a.pdf"} << QStringLiteral("不能覆盖要合并的发票原件：link-to-a.pdf");
    // a.pdf is not an input here, so the clash is between the two outputs alone, and "./a.pdf" has
    // to be recognised as the same file.
    QTest::newRow("the output is the list") << QStringList{"--output", "a.pdf", "--list", "./a.pdf", "b.pdf"}
                                            << QStringLiteral("--output 与 --list 不能是同一个文件：a.pdf");
}

void CommandLineTest::neverWritesOverAnOriginal()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, told);

    // Must come before the fixtures, since one of them is written into this folder.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
    const QStringList originals{fixture(QStringLiteral("a.pdf"), Fixtures::invoice(1)),
                                fixture(QStringLiteral("b.pdf"), Fixtures::invoice(2)),
                                fixture(QStringLiteral("folder/1.pdf"), Fixtures::invoice(3))};
    // Read back from disk before the run, so the comparison afterwards is with what the files
    // really held.
    QList<QByteArray> before;
    for (const QString &original : originals) {
        QFile file(original);
        QVERIFY(file.open(QIODevice::ReadOnly));
        before.append(file.readAll());
    }
    // QFile::link() fails when the name is taken, so the link of the row before is removed first.
    QFile::remove(dir.filePath(QStringLiteral("link-to-a.pdf")));
    QVERIFY(QFile::link(originals.first(), dir.filePath(QStringLiteral("link-to-a.pdf"))));

    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.error.contains(told), qPrintable(result.error));
    // Told in its own line, not buried under the whole help.
    QVERIFY2(!result.error.contains(QStringLiteral("用法：")), qPrintable(result.error));
    for (qsizetype index = 0; index < originals.size(); ++index) {
        QFile file(originals.at(index));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before.at(index));
    }
    // In the row where only the list clashes, out.pdf would be a valid output; its absence shows
    // that the refusal comes before any writing. This needs earlier tests to leave no out.pdf in
    // the shared folder.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.pdf"))));
}

void CommandLineTest::tellsUsageErrorsWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("told");

    QTest::newRow("a list without a merge") << QStringList{"--list", "l.csv", "a.pdf"} << QStringLiteral("--list 只能与");
    QTest::newRow("an unknown option") << QStringList{"--pages", "a.pdf"} << QStringLiteral("未知的选项：--pages");
}

void CommandLineTest::tellsUsageErrorsWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, told);

    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    // Must be the first thing on stderr: a complaint of Qt's about the missing display would come
    // before it and fail the row.
    QVERIFY2(result.error.startsWith(told), qPrintable(result.error));
    // One line that says what to do, not the whole help after an unknown option.
    QCOMPARE(result.error.contains(QStringLiteral("用法：")), !told.startsWith(QStringLiteral("未知的选项")));
}

void CommandLineTest::removesUnpackedArchivesWhenEnded_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// Interrupts the program while its unpacked files are on disk, then checks that it removed them
// and still ended by the signal.
void CommandLineTest::removesUnpackedArchivesWhenEnded()
{
    QFETCH(int, signal);
    // Becomes the child's TMPDIR, so that unpack folders of other running programs aren't counted.
    QTemporaryDir temp;
    QList<ZipMember> members;
    // Enough invoices to keep the program busy until the signal arrives; with a few it could be
    // done before the poll below sees its folder.
    for (int number = 1; number <= 300; ++number)
        members.append({QStringLiteral("dzfp_%1.pdf").arg(number), Fixtures::invoice(number)});
    const QString archive = fixture(QStringLiteral("many.zip"), zipArchive(members));

    // Started without run(), which would wait for the end, while the signal needs a live process.
    // No working directory is set, so the paths given are full ones.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_EXECUTABLE), {QStringLiteral("--output"), dir.filePath(QStringLiteral("many.pdf")), archive});
    const auto unpackFolders = [&temp] {
        return QDir(temp.path()).entryList({QStringLiteral("tavrel-unpack-*")}, QDir::Dirs | QDir::Hidden);
    };
    // Waits for the folder or for an early end, so a program that fails at once doesn't cost the
    // whole minute. The next check tells the two apart.
    QTRY_VERIFY_WITH_TIMEOUT(!unpackFolders().isEmpty() || program.state() == QProcess::NotRunning, 60'000);
    QVERIFY2(program.state() == QProcess::Running, "ended before it unpacked the archive");
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(60'000));
    // QProcess reports a death by signal as CrashExit, so a program that cleans up and then calls
    // exit() would fail here.
    QCOMPARE(program.exitStatus(), QProcess::CrashExit); // ended by the signal, as it would be
    QCOMPARE(unpackFolders(), QStringList());
}

void CommandLineTest::removesUnpackedArchivesItsOwnerLeft()
{
    QTemporaryDir temp;
    const QDir folder(temp.path());
    // One left by a program killed outright, and one whose owner (this test) is alive.
    QVERIFY(folder.mkpath(QStringLiteral("tavrel-unpack-left/1")));
    // An owner file that nobody has locked marks the folder as abandoned.
    Fixtures::write(folder.filePath(QStringLiteral("tavrel-unpack-left")), QStringLiteral(".owner"), {});
    Fixtures::write(folder.filePath(QStringLiteral("tavrel-unpack-left/1")), QStringLiteral("1.pdf"), Fixtures::invoice(1));
    QVERIFY(folder.mkpath(QStringLiteral("tavrel-unpack-alive")));
    // Has to stay open until the program has ended: closing it would release the lock, and the
    // folder would look abandoned too.
    QFile owner(folder.filePath(QStringLiteral("tavrel-unpack-alive/.owner")));
    QVERIFY(owner.open(QIODevice::WriteOnly));
    // LOCK_NB makes a lock held elsewhere fail at once instead of blocking the test.
    QCOMPARE(::flock(owner.handle(), LOCK_EX | LOCK_NB), 0);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    program.setProcessEnvironment(environment);
    // The input doesn't exist, so the run has nothing to unpack and the folders found afterwards
    // are only those put there above. The exit code isn't compared, as the cleaning is what
    // counts.
    program.start(QStringLiteral(TAVREL_EXECUTABLE),
                  {QStringLiteral("--output"), dir.filePath(QStringLiteral("out.pdf")), dir.filePath(QStringLiteral("missing.pdf"))});
    QVERIFY(program.waitForFinished(60'000));
    QCOMPARE(folder.entryList({QStringLiteral("tavrel-unpack-*")}, QDir::Dirs | QDir::Hidden),
             QStringList{QStringLiteral("tavrel-unpack-alive")});
}

void CommandLineTest::leavesAnOutputItCannotReplace_data()
{
    QTest::addColumn<QStringList>("arguments"); // files are written by the test as named
    QTest::addColumn<QString>("told");

    QTest::newRow("nothing readable: the file that was there stays")
            << QStringList{"--output", "existing.pdf", "broken.pdf"} << QStringLiteral("没有能读取的发票");
    QTest::newRow("a folder that does not exist")
            << QStringList{"--output", "no/such/folder/out.pdf", "a.pdf"} << QStringLiteral("（文件夹不存在）");
    QTest::newRow("a read-only output: refused, not replaced")
            << QStringList{"--output", "read-only.pdf", "a.pdf"} << QStringLiteral("read-only.pdf（目标文件为只读）");
    // existing.pdf could be written, yet must keep its bytes: the list's target has to be checked
    // before the merged file is saved.
    QTest::newRow("a read-only list: refused before anything is written")
            << QStringList{"--output", "existing.pdf", "--list", "read-only.csv", "a.pdf"}
            << QStringLiteral("无法保存发票清单：read-only.csv（目标文件为只读）");
    QTest::newRow("a folder in the output's place")
            << QStringList{"--output", "folder.pdf", "a.pdf"} << QStringLiteral("（目标是文件夹）");
}

void CommandLineTest::leavesAnOutputItCannotReplace()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, told);

    fixture(QStringLiteral("a.pdf"), Fixtures::invoice(1));
    fixture(QStringLiteral("broken.pdf"), Fixtures::truncated());
    const QByteArray usersOwn("the user's own file");
    // All three are compared after each row, also in rows that name none of them.
    const QStringList kept{fixture(QStringLiteral("existing.pdf"), usersOwn),
                           fixture(QStringLiteral("read-only.pdf"), usersOwn),
                           fixture(QStringLiteral("read-only.csv"), usersOwn)};
    for (const QString &name : {QStringLiteral("read-only.pdf"), QStringLiteral("read-only.csv")})
        QVERIFY(QFile::setPermissions(dir.filePath(name), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // A folder with a file's name, for the row whose output can't be opened as a file.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.pdf")));

    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.error.contains(told), qPrintable(result.error));
    for (const QString &path : kept) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), usersOwn);
    }
}

// The class is declared in a .cpp, so its generated moc code is included below, after the
// declaration it needs.
QTEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
