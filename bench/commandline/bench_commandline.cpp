// The merge without a window, against the window's, and its memory: measured in a process
// of its own, so that the peak of its children is the command line's alone.

#include "bench/common/benchmarking.h"

namespace {

// The command line merging 100 invoices into a PDF, against the window adding and
// exporting the same, and the command line's peak memory (its largest process).
void benchmarkCommandLine(const QString &dir, const QStringList &paths)
{
    const QString output = dir + QStringLiteral("/command-line.pdf");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QList<double> commandMs, windowMs;
    long peakKiB = 0;
    for (int run = 0; run < 3; ++run) {
        QProcess merge;
        merge.setProcessEnvironment(environment);
        commandMs.append(elapsedMs([&] {
            merge.start(programBeside(QStringLiteral("tavrel")), QStringList{QStringLiteral("--output"), output} + paths);
            merge.waitForFinished(600'000);
        }));
#ifdef Q_OS_UNIX
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        peakKiB = std::max(peakKiB, long(children.ru_maxrss));
#endif
        // The command line recorded them in the ledger: the window asks before adding them again.
        MainWindow window;
        windowMs.append(elapsedMs([&] {
            addAllowingRepeats(window, paths);
            writeSheetsPdf(dir + QStringLiteral("/window.pdf"), window.sheetOrderImages(), 2);
        }));
    }
    std::printf("\nMerging %lld invoices into a PDF, median of 3 runs, ms: the command line (its whole run,\n"
                " workers started) against the window adding and exporting them (workers started with it)\n",
                static_cast<long long>(paths.size()));
    std::printf("%14s %10.0f\n%14s %10.0f (%.2f of the window)\n%14s %10.0f MiB\n", "window", median(windowMs),
                "command line", median(commandMs), median(commandMs) / median(windowMs), "its peak", peakKiB / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QStringList invoices = prepareBenchmark(dir);
    benchmarkCommandLine(dir.path(), invoices);
    return 0;
}
