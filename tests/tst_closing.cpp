/*
 * Tests the choice of invoices whose totals come as close as possible to an allowance without
 * passing it. reachSum is checked directly first: against every subset on small random lists, on
 * hand-made ties, and on a list of a thousand. The same choice is then made through the program's
 * command line and through the window's dialog. Those two share the three invoices from
 * threeInvoices and the allowance 1600, so both must arrive at ¥1,590.00. In the direct tests
 * amounts are whole fen, 100 to the yuan.
 */
#include "closing/reachsum.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/undohistory.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/textinvoices.h"
#include "ui/filelistview.h"
#include "ui/mainwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The closest sum to target without passing it, over every subset of the positive totals
// (a red-letter invoice is never chosen).
qint64 bruteForceBest(const QList<ReachCandidate> &candidates, qint64 target)
{
    // The empty subset sums to 0, so 0 is the answer when nothing fits or the list is empty.
    qint64 best = 0;
    // Each number stands for one subset, bit by bit: 5, binary 101, takes candidates 0 and 2. The
    // work doubles with each candidate and the shift needs fewer than 32 of them; the caller stays
    // at 12 or below, at most 4096 subsets.
    for (quint32 subset = 0; subset < (1u << candidates.size()); ++subset) {
        qint64 sum = 0;
        for (qsizetype index = 0; index < candidates.size(); ++index) {
            if ((subset >> index & 1) && candidates.at(index).total > 0)
                sum += candidates.at(index).total;
        }
        if (sum <= target)
            best = std::max(best, sum);
    }
    return best;
}

qint64 sumOf(const QList<ReachCandidate> &candidates, const ReachSelection &selection)
{
    qint64 sum = 0;
    // Adds up the totals behind the chosen indices, so that the sum a selection claims can be
    // checked against what it picked. The indices must belong to this same list.
    for (const qsizetype index : selection.chosen)
        sum += candidates.at(index).total;
    return sum;
}

} // namespace

class ClosingTest : public QObject
{
    Q_OBJECT

private slots:
    void reachesWhatBruteForceReaches();
    void prefersFewerAndOlderInvoices_data();
    void prefersFewerAndOlderInvoices();
    void reachesExactlyAcrossAMonthOfAThousand();
    void mergesOnlyTheChosenOnTheCommandLine();
    void keepsOrSelectsTheChosenInTheWindow();

private:
    QStringList threeInvoices(const QString &folder);
};

// Three invoices of ¥1,060, ¥530 and ¥2,120.
QStringList ClosingTest::threeInvoices(const QString &folder)
{
    QStringList files;
    // The position gives the file name, 0.pdf to 2.pdf, and the last digit of the invoice number,
    // so no two invoices share a number. The command line test looks for these file names in the
    // output.
    const QList<const char *> totals{"¥1,060.00", "¥530.00", "¥2,120.00"};
    for (int index = 0; index < totals.size(); ++index)
        files.append(Fixtures::write(folder, QStringLiteral("%1.pdf").arg(index),
                                     Fixtures::pdfWithText(Fixtures::vatInvoice(QStringLiteral("1000000%1").arg(index),
                                                                                QString::fromUtf8(totals.at(index))))));
    return files;
}

// Exact in fen, never past the allowance, and as close as any selection comes.
void ClosingTest::reachesWhatBruteForceReaches()
{
    // A fixed seed repeats the same 300 lists on each run, so a failure can be reproduced.
    QRandomGenerator random(20270105);
    for (int trial = 0; trial < 300; ++trial) {
        QList<ReachCandidate> candidates;
        // The upper bound is excluded: 0 to 12 candidates, the empty list among them.
        const int count = random.bounded(0, 13);
        for (int index = 0; index < count; ++index)
            candidates.append({random.bounded(-500, 90'000), QDate(2026, 11, 1).addDays(random.bounded(30))});
        // From 1 fen to ¥1,999.99, against totals of up to ¥899.99: in some trials hardly anything
        // fits, in others the whole list does.
        const qint64 target = random.bounded(1, 200'000);
        const ReachSelection selection = reachSum(candidates, target);
        // Sums are compared, not selections, since different subsets can reach the same best sum.
        QCOMPARE(selection.sum, bruteForceBest(candidates, target));
        QCOMPARE(sumOf(candidates, selection), selection.sum);
        for (const qsizetype index : selection.chosen)
            QVERIFY(candidates.at(index).total > 0);
        // The indices are expected in rising order, which the tests comparing whole lists rely on.
        QVERIFY(std::is_sorted(selection.chosen.cbegin(), selection.chosen.cend()));
    }
}

void ClosingTest::prefersFewerAndOlderInvoices_data()
{
    QTest::addColumn<QList<qint64>>("totals");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<QList<qsizetype>>("chosen");

    // Dated a day apart, the first the newest.
    QTest::newRow("one invoice rather than two") << QList<qint64>{30000, 20000, 50000} << qint64(50000)
                                                 << QList<qsizetype>{2};
    // Both together make 20000 and pass the target; either one alone gives 10000, so only the date
    // decides.
    QTest::newRow("of two alike, the older") << QList<qint64>{10000, 10000} << qint64(15000) << QList<qsizetype>{1};
    QTest::newRow("all of them where they fit") << QList<qint64>{100, 200, 300} << qint64(100000) << QList<qsizetype>{0, 1, 2};
    // One fen short of the smaller total, so the choice is empty.
    QTest::newRow("none fits") << QList<qint64>{5000, 7000} << qint64(4999) << QList<qsizetype>{};
    // 299999 + 1 is exactly 300000, while 150000 + 150001 passes it by a single fen. Rounding to
    // yuan would hide the difference.
    QTest::newRow("to the fen") << QList<qint64>{299999, 1, 150000, 150001} << qint64(300000) << QList<qsizetype>{0, 1};
}

void ClosingTest::prefersFewerAndOlderInvoices()
{
    QFETCH(QList<qint64>, totals);
    QFETCH(qint64, target);
    QFETCH(QList<qsizetype>, chosen);

    QList<ReachCandidate> candidates;
    // Index 0 is dated 30 November, index 1 the 29th, and so on: the higher the index, the older
    // the invoice.
    for (qsizetype index = 0; index < totals.size(); ++index)
        candidates.append({totals.at(index), QDate(2026, 11, 30).addDays(-index)});
    QCOMPARE(reachSum(candidates, target).chosen, chosen);
}

// A month of a thousand against an allowance of a million yuan: exact still.
void ClosingTest::reachesExactlyAcrossAMonthOfAThousand()
{
    QRandomGenerator random(7);
    QList<ReachCandidate> candidates;
    qint64 all = 0;
    for (int index = 0; index < 1000; ++index) {
        // Totals from ¥1.00 to just under ¥200,000, spread over the 30 days of November.
        candidates.append({random.bounded(100, 20'000'000), QDate(2026, 11, 1).addDays(index % 30)});
        all += candidates.last().total;
    }
    const qint64 target = 100'000'000 + 37; // ¥1,000,000.37
    // Makes sure there is something to choose: if all the invoices fitted, taking the whole list
    // would pass the test.
    QVERIFY(all > target);
    const ReachSelection selection = reachSum(candidates, target);
    QVERIFY(selection.sum <= target);
    QCOMPARE(sumOf(candidates, selection), selection.sum);
    // With a thousand totals to choose from, the allowance itself is reached.
    QCOMPARE(selection.sum, target);
}

// --reach merges only the chosen invoices and says which, and the sum they reach.
void ClosingTest::mergesOnlyTheChosenOnTheCommandLine()
{
    QTemporaryDir dir;
    const QStringList files = threeInvoices(dir.path());
    const QString output = dir.filePath(QStringLiteral("reach.pdf"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program starts without the platform plugin the test run may have been given, and picks
    // its own.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess program;
    program.setProcessEnvironment(environment);
    // 1,060 + 530 = 1,590 is the closest to 1,600; the third invoice, 2,120, is too large by
    // itself.
    program.start(QStringLiteral(TAVREL_EXECUTABLE), QStringList{QStringLiteral("--reach"), QStringLiteral("1600"),
                                                                 QStringLiteral("--output"), output} + files);
    // The exit code and the complete output are there only once the process has ended; two minutes
    // are allowed for that.
    QVERIFY(program.waitForFinished(120'000));
    const QString said = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(program.exitCode() == 0, qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("凑票：额度 ¥1,600.00，选中 2 张，合计 ¥1,590.00")), qPrintable(said));
    // The chosen files are named one by one with their totals, and the last message must count 2
    // invoices written, not 3.
    QVERIFY2(said.contains(QStringLiteral("0.pdf（¥1,060.00）")) && said.contains(QStringLiteral("1.pdf（¥530.00）")),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("已写入 %1：2 张发票").arg(output)), qPrintable(said));
}

// 凑票 in the window: the choice shown as the allowance is typed; kept alone as one step to
// undo, or selected in the list.
void ClosingTest::keepsOrSelectsTheChosenInTheWindow()
{
    // Declared before the window so that it is destroyed after it, and the files last as long as
    // the window does.
    QTemporaryDir dir;
    MainWindow window;
    window.show();
    window.addFiles(threeInvoices(dir.path()));
    QCOMPARE(window.invoices().count(), 3);
    // The order matters: keeping removes an invoice and is undone again, so selecting starts from
    // all three. Its selection is then still there for the check after the loop.
    for (const char *use : {"reachKeepOnly", "reachSelect"}) {
        DialogDriver dialogs;
        dialogs.answer([use](QWidget *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("reachAllowance"))->setText(QStringLiteral("1600"));
            auto *outcome = dialog->findChild<QLabel *>(QStringLiteral("reachOutcome"));
            // The result is waited for, not read at once after typing, so the button is clicked
            // only when the choice of two is on show.
            QVERIFY(QTest::qWaitFor([outcome] { return outcome->text().startsWith(QStringLiteral("选中 2 张，合计 ¥1,590.00")); }));
            dialog->findChild<QPushButton *>(QString::fromLatin1(use))->click();
        });
        window.findChild<QPushButton *>(QStringLiteral("reachLink"))->click();
        QVERIFY(dialogs.allAnswered());
        if (QByteArray(use) == "reachKeepOnly") {
            QCOMPARE(window.invoices().count(), 2);
            // A single undo has to bring back the full list.
            window.undoHistory().undo();
            QCOMPARE(window.invoices().count(), 3);
        }
    }
    // Rows 0 and 1 are the ¥1,060 and ¥530 invoices, in the order they were added.
    const QList<qsizetype> selected = window.findChild<FileListView *>()->selectedRows();
    QCOMPARE(selected, QList<qsizetype>({0, 1}));
}

QTEST_MAIN(ClosingTest)
#include "tst_closing.moc"
