// What the program keeps: undo and redo over a month, the list kept across starts, and the
// ledger on SQLite and on a PostgreSQL server, and 凑票 over a month. Modes: undo, session,
// ledger, reach, quick.

#include "bench/common/benchmarking.h"
#include "closing/reachsum.h"

#include <QRandomGenerator>

namespace {

// The month kept across a close: a window of count invoices saves its list, and a new one
// puts it back, from its start until the sheets in view are painted.
void benchmarkSession(const QString &dir, const QStringList &paths, int count)
{
    std::printf("\nThe list kept across a close, %d invoices (save: what adding left to save, ms; change:\n"
                " one turned, saved, ms; store: MiB on disk; restore: a new window until its sheets in view\n"
                " are painted, ms; resident and peak: the window's memory after the restore, MiB)\n", count);
    const QString store = dir + QStringLiteral("/session/session.sqlite");
    QDir(dir).mkpath(QStringLiteral("session"));
    double firstSave = 0;
    double changeSave = 0;
    {
        // This window lives only in this block: it is gone before the second one opens the same
        // store.
        MainWindow window;
        window.keepSession(store);
        QStringList files;
        // The invoices repeat once paths runs out: with 100 of them, index 250 takes number 50
        // again. That is why repeats are allowed when adding.
        for (int index = 0; index < count; ++index)
            files.append(paths.at(index % paths.size()));
        addAllowingRepeats(window, files);
        // Saves what is still unsaved after adding, waiting up to a minute. The next save then has
        // a single change to write.
        firstSave = elapsedMs([&] { window.sessionKeeper()->saveNow(60'000); });
        // The command changes the list, while the window hands it out as const, hence the cast. It
        // turns the middle row, 500 of 1,000.
        window.undoHistory().push(new TurnInvoices(const_cast<InvoiceList &>(window.invoices()), {count / 2}, 1));
        changeSave = elapsedMs([&] { window.sessionKeeper()->saveNow(60'000); });
    }
    // Control does not return to an event loop here, so the closed window's deferred deletions are
    // delivered by hand. Together with giving the freed pages back, this keeps the first window
    // out of the memory measured for the second.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    returnFreedPageMemory();
    qint64 storeBytes = 0;
    // Sums whatever files the folder holds, so those SQLite keeps beside the database count too.
    for (const QFileInfo &file : QDir(dir + QStringLiteral("/session")).entryInfoList(QDir::Files))
        storeBytes += file.size();
    // Reset as the last step before the new window, so the peak covers the restore and not the
    // adding before it.
    resetPeakMemory();
    MainWindow restored;
    const double restoreMs = elapsedMs([&] {
        restored.keepSession(store);
        restored.show();
        waitForVisibleSheets(restored);
    });
    std::printf("%9s %14s %10s %10s %12s %12s %10s\n", "invoices", "save ms", "change ms", "store MiB", "restore ms",
                "resident MiB", "peak MiB");
    std::printf("%9lld %14.0f %10.1f %10.1f %12.0f %12.0f %10.0f\n", static_cast<long long>(restored.invoices().count()),
                firstSave, changeSave, storeBytes / 1048576.0, restoreMs, windowResidentMiB(), windowPeakMiB());
}

// Rounds of a month's work in one window: add, sort, move one, remove every tenth, clear;
// the window's memory after each round, with the undo history holding what it may.
void benchmarkUndoRounds(const QString &dir, const QStringList &paths, int count, int rounds)
{
    std::printf("\nUndo history over %d rounds of %d invoices in one window (add, sort by amount, move one,\n"
                " remove every tenth, clear; resident: the window's memory after the round, MiB; history:\n"
                " its steps and the pages it keeps, MiB)\n", rounds, count);
    std::printf("%6s %12s %8s %12s\n", "round", "resident", "steps", "history MiB");
    std::fflush(stdout);
    QStringList files;
    for (int index = 0; index < count; ++index) {
        files.append(QStringLiteral("%1/round-%2.pdf").arg(dir).arg(index, 4, 10, QLatin1Char('0')));
        // Each row gets a file of its own name, though the contents repeat after the last of
        // paths.
        QFile::copy(paths.at(index % paths.size()), files.last());
    }
    std::printf("%6s %12.0f\n", "before", windowResidentMiB());
    MainWindow window;
    window.show();
    auto *list = window.findChild<FileListView *>(QStringLiteral("fileList"));
    // The action is found by its place, third in the menu: reordering the menu would change what
    // is measured.
    QAction *byAmount = window.findChild<QMenu *>(QStringLiteral("sortMenu"))->actions().at(2);
    for (int round = 1; round <= rounds; ++round) {
        addAllowingRepeats(window, files);
        byAmount->trigger();
        list->setFocus();
        // One row in the middle is selected, so that Ctrl+Up below moves that one alone.
        list->selectRows({count / 2});
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
        QList<qsizetype> everyTenth;
        // Rows 0, 10, 20 and so on: 100 of 1,000.
        for (qsizetype row = 0; row < window.invoices().count(); row += 10)
            everyTenth.append(row);
        list->selectRows(everyTenth);
        {
            // Has to be waiting before the Delete key is sent, as the confirmation opens while the
            // key is handled. The block ends the driver before the round goes on.
            DialogDriver confirm;
            confirm.press(QMessageBox::Yes);
            QTest::keyClick(list, Qt::Key_Delete);
        }
        window.clearFiles();
        // Widgets of the cleared list that wait for deletion are freed here, so the round's memory
        // does not include them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const UndoHistory &history = window.undoHistory();
        std::printf("%6d %12.0f %8d %12.1f\n", round, windowResidentMiB(), history.count(),
                    history.keptBytes() / 1048576.0);
        std::fflush(stdout);
    }
    // Dropping the history and reading the memory once more shows how much of the rounds' growth
    // it was holding.
    window.undoHistory().clear();
    std::printf("%6s %12.0f\n", "forgot", windowResidentMiB());
    for (const QString &file : std::as_const(files))
        QFile::remove(file);
}

// Records with numbers of their own, from first on.
QList<LedgerRecord> ledgerRecords(int first, int count)
{
    QList<LedgerRecord> records;
    records.reserve(count);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int at = first; at < first + count; ++at) {
        InvoiceFacts facts;
        facts.type = QStringLiteral("电子发票（普通发票）");
        // Ten fixed digits and at padded to ten more: 7 gives 25442000000000000007. Different
        // values of at thus give different numbers, and the same at gives the same number again,
        // which the look-ups rely on.
        facts.number = QStringLiteral("2544200000%1").arg(at, 10, 10, QLatin1Char('0'));
        facts.issueDate = QStringLiteral("2026-11-03");
        facts.seller = QStringLiteral("广州丙丁服务有限公司");
        facts.buyer = QStringLiteral("深圳市甲乙科技有限公司");
        // Amounts are in hundredths of a yuan, and the three agree: 1,000.00 and 60.00 make
        // 1,060.00.
        facts.amount = 100000;
        facts.tax = 6000;
        facts.total = 106000;
        records.append({ledgerKey(facts, {}), {}, facts, QByteArray::number(at), QStringLiteral("a.pdf"), now,
                        QStringLiteral("十一月报销.pdf")});
    }
    return records;
}

// Recording a month's 1,000 invoices, and looking up each added invoice with 100,000 in
// the ledger, as the window does (one at a time, and a batch of 40 at once).
void benchmarkLedgerStore(const char *name, LedgerStore &store)
{
    QString error;
    constexpr int ledgerSize = 100'000;
    // The time includes making the 1,000 records as well as storing them.
    const double recordMs = elapsedMs([&] { store.record(ledgerRecords(0, 1000), &error); });
    // Fills the ledger up to its full size, untimed. The last batch starts at 91,000 and is cut to
    // 9,000, so the records end at 99,999.
    for (int first = 1000; first < ledgerSize; first += 10'000)
        store.record(ledgerRecords(first, std::min(10'000, ledgerSize - first)), &error);
    QList<double> single;
    for (int probe = 0; probe < 200; ++probe) {
        // The step scatters the probes over twice the ledger's range: probe 10 asks for 79,190,
        // which is there, probe 13 for 102,947, which is not. The key is made before the clock
        // starts.
        const QString key = ledgerRecords((probe * 7919) % (2 * ledgerSize), 1).first().key; // half of them absent
        single.append(elapsedMs([&] { store.find({key}, &error); }));
    }
    QStringList batch;
    // Numbers 99,980 to 100,019: twenty that are recorded and twenty that are not.
    for (const LedgerRecord &record : ledgerRecords(ledgerSize - 20, 40))
        batch.append(record.key);
    const double batchMs = elapsedMs([&] { store.find(batch, &error); });
    // Sorted so that the last one is the slowest look-up.
    std::sort(single.begin(), single.end());
    std::printf("%12s %14.1f %14.2f %14.2f %14.1f %s\n", name, recordMs, median(single), single.last(), batchMs,
                qPrintable(error));
}

void benchmarkLedger(const QString &dir)
{
    std::printf("\nThe ledger (ms): recording 1,000 invoices; looking up one added invoice among 100,000 (median, "
                "slowest of 200); a batch of 40\n");
    std::printf("%12s %14s %14s %14s %14s\n", "", "record 1,000", "look-up", "slowest", "batch of 40");
    QString error;
    // A store that does not open comes back null, and its row then shows the reason in place of
    // times.
    if (const auto local = LedgerStore::openLocal(dir + QStringLiteral("/ledger.sqlite"), &error))
        benchmarkLedgerStore("SQLite", *local);
    else
        std::printf("%12s %s\n", "SQLite", qPrintable(error));
    const QString described = qEnvironmentVariable("TAVREL_TEST_POSTGRES");
    if (described.isEmpty()) {
        std::printf("%12s no server (scripts/bench.sh starts one)\n", "PostgreSQL");
        return;
    }
    QHash<QString, QString> parts;
    // The variable reads like "host=db;port=5432". A part is cut at its first equals sign only, so
    // a value may hold more of them, but not a semicolon.
    for (const QString &part : described.split(QLatin1Char(';')))
        parts.insert(part.section(QLatin1Char('='), 0, 0), part.section(QLatin1Char('='), 1));
    // A part left out becomes an empty string, and a missing port 0.
    const SharedLedgerSettings server{parts.value(QStringLiteral("host")), parts.value(QStringLiteral("port")).toInt(),
                                      parts.value(QStringLiteral("dbname")), parts.value(QStringLiteral("user")),
                                      parts.value(QStringLiteral("password"))};
    if (const auto shared = LedgerStore::openShared(server, &error))
        benchmarkLedgerStore("PostgreSQL", *shared);
    else
        std::printf("%12s %s\n", "PostgreSQL", qPrintable(error));
}

} // namespace

// 凑票 over a month of a thousand totals, against allowances from a few thousand yuan to a
// million: the time to choose, and how close it comes.
void benchmarkReaching()
{
    std::printf("\n凑票 over 1,000 invoices (totals ¥1 to ¥20,000; ms to choose, median of 5)\n");
    std::printf("%16s %10s %10s %16s\n", "allowance", "ms", "chosen", "left unreached");
    // A fixed seed: every run chooses among the same candidates, so times of different runs
    // compare.
    QRandomGenerator random(2027);
    QList<ReachCandidate> candidates;
    // The upper bound is exclusive, so totals run from 1.00 to 19,999.99 yuan, over the 30 days of
    // November.
    for (int index = 0; index < 1000; ++index)
        candidates.append({random.bounded(100, 2'000'000), QDate(2026, 11, 1).addDays(index % 30)});
    // 3,000.00, 10,000.07, 100,000.00 and 1,000,000.01 yuan; the odd hundredths make an exact sum
    // harder to hit by round totals.
    for (const qint64 allowance : {qint64(300'000), qint64(1'000'007), qint64(10'000'000), qint64(100'000'001)}) {
        ReachSelection selection;
        QList<double> times;
        // The five runs get the same input, and the selection of the last one is printed.
        for (int run = 0; run < 5; ++run)
            times.append(elapsedMs([&] { selection = reachSum(candidates, allowance); }));
        std::printf("%16s %10.1f %10lld %16s\n", qPrintable(formatAmount(allowance)), median(times),
                    static_cast<long long>(selection.chosen.size()), qPrintable(formatAmount(allowance - selection.sum)));
    }
}

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QStringList invoices = prepareBenchmark(dir);
    const int count = asked("quick") ? 100 : 1000;
    // A part is left out when another part's mode is named, so one mode runs one part and none
    // runs all three kinds of keeping and the reaching. The word quick selects nothing; it only
    // cuts the month to 100.
    if (!asked("session") && !asked("ledger") && !asked("reach"))
        benchmarkUndoRounds(dir.path(), invoices, count, 10);
    if (!asked("undo") && !asked("ledger") && !asked("reach"))
        benchmarkSession(dir.path(), invoices, count);
    if (!asked("undo") && !asked("session") && !asked("reach"))
        benchmarkLedger(dir.path());
    if (!asked("undo") && !asked("session") && !asked("ledger"))
        benchmarkReaching();
    return 0;
}
