/*
 * Times work on a monotonic clock, reads memory and processor time from the kernel, and drives a
 * MainWindow or a RenderPool by running the event loop from the caller. The benchmarks gather a
 * list of elapsedMs results and print its median. The worker figures come from the child processes
 * alive at the moment of the call, so they have to be read before the window or pool that owns the
 * workers goes. prepareBenchmark belongs at the start of a process, before a window opens its
 * ledger.
 */
#include "bench/common/benchmarking.h"

double elapsedMs(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e6;
}

double median(QList<double> values)
{
    // Sorts its own copy, so the caller's order stays. An even count gives the upper of the two
    // middle values: of 4 values, index 2, the third. The list must not be empty.
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double statusMiB(const QString &pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:   20480 kB" is cut after the colon, trimmed and cut at the space:
    // 20480 / 1024 is 20 MiB. A field that is absent gives 0.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void resetPeakMemory()
{
    // Writing 5 here makes Linux lower VmHWM to what is resident now. Where the file cannot be
    // opened, the peak still counts from the process's start.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

double windowPeakMiB()
{
    return statusMiB(QStringLiteral("self"), "VmHWM");
}

double windowResidentMiB()
{
    return statusMiB(QStringLiteral("self"), "VmRSS");
}

double workersPeakMiB()
{
    double sum = 0;
    // A worker that ends between the listing and the reading adds 0, as its status file no longer
    // opens.
    for (const qint64 pid : childProcesses())
        sum += statusMiB(QString::number(pid), "VmHWM");
    return sum;
}

double windowProcessorMs()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds both become ms: 1 s and 500,000 µs make 1,500.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
#else
    return 0;
#endif
}

double workersProcessorMs()
{
    double ticks = 0;
    for (const qint64 pid : childProcesses()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the name in brackets, which may hold spaces, come the state (field 3) and
        // more; the user and system times are fields 14 and 15.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // The cut list starts at field 3, so field n is at index n - 3: 14 at 11 and 15 at 12.
        ticks += fields.value(11).toDouble() + fields.value(12).toDouble();
    }
#ifdef Q_OS_UNIX
    // The kernel counts in clock ticks: at 100 a second, 250 ticks are 2,500 ms.
    return ticks * 1e3 / double(sysconf(_SC_CLK_TCK));
#else
    return 0;
#endif
}

QStringList writeInvoices(const QString &dir, int count, const std::function<QByteArray(int)> &make)
{
    QStringList paths;
    for (int number = 1; number <= count; ++number)
        paths.append(Fixtures::write(dir, QStringLiteral("invoice-%1.pdf").arg(number, 4, 10, QLatin1Char('0')), make(number)));
    return paths;
}

void addAllowingRepeats(MainWindow &window, const QStringList &paths)
{
    // Set up before addFiles, because the question comes up during that call and holds it until
    // answered.
    DialogDriver repeats;
    repeats.click(QStringLiteral("仍然添加"));
    window.addFiles(paths);
}

void renderWithLibraryOnly(const QStringList &paths)
{
    std::vector<poppler::image> kept;
    for (const QString &path : paths) {
        std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.toStdString()));
        std::unique_ptr<poppler::page> page(document->create_page(0));
        kept.push_back(poppler::page_renderer().render_page(page.get(), 200, 200));
    }
}

double pdftoppmSeriallyMs(const QStringList &paths, const QString &imageDir)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (program.isEmpty())
        return 0;
    QDir(imageDir).mkpath(QStringLiteral("."));
    // Making and removing the image folder stay outside the timing.
    const double ms = elapsedMs([&] {
        for (const QString &path : paths)
            QProcess::execute(program, {QStringLiteral("-r"), QStringLiteral("200"), path,
                                        imageDir + QStringLiteral("/page")});
    });
    QDir(imageDir).removeRecursively();
    return ms;
}

double addThroughWindow(const QStringList &paths, int workers, double *stall)
{
    MainWindow window;
    RenderLimits limits;
    limits.workerCount = workers;
    window.setRenderLimits(limits);
    window.addFiles(paths.mid(0, 2)); // start the workers: they live as long as the window
    window.clearFiles();
    // Started after the warm-up, so starting the workers does not count as a stall.
    StallMeter meter;
    const double ms = elapsedMs([&] { window.addFiles(paths); });
    if (stall)
        *stall = meter.longestMs();
    return ms;
}

void waitForVisibleSheets(MainWindow &window)
{
    auto *preview = window.findChild<QScrollArea *>(QStringLiteral("previewArea"));
    // The rounds are bounded, so a sheet that stays blank ends the wait instead of hanging the
    // benchmark.
    for (int round = 0; round < 10'000; ++round) {
        QCoreApplication::processEvents();
        const QList<QLabel *> sheets = preview->widget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        // A sheet scrolled out of view may stay blank. With no sheets at all this is true too,
        // hence the check for an empty list below.
        const bool painted = std::all_of(sheets.cbegin(), sheets.cend(), [](const QLabel *sheet) {
            return sheet->visibleRegion().isEmpty() || !sheet->pixmap().isNull();
        });
        if (painted && !sheets.isEmpty())
            return;
    }
}

void settle(int ms)
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QStringList writeOfdInvoices(const QString &dir, int count)
{
    QStringList paths;
    for (int number = 1; number <= count; ++number)
        paths.append(Fixtures::write(dir, QStringLiteral("invoice-%1.ofd").arg(number, 4, 10, QLatin1Char('0')),
                                     OfdFixtures::typicalInvoice(number)));
    return paths;
}

QList<double> poolTimesPerFile(const QStringList &paths)
{
    RenderPool renderPool;
    renderPool.startWorkers();
    settle(1000);
    int answered = 0;
    QObject::connect(&renderPool, &RenderPool::finished, [&answered] { ++answered; });
    QList<double> times;
    for (const QString &path : paths) {
        times.append(elapsedMs([&] {
            renderPool.submit(path, QSize(600, 600));
            // A file is submitted only once the one before is answered, so its time is its own:
            // for the third, answered is 2 and wanted 3.
            const int wanted = answered + 1;
            while (answered < wanted)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }));
    }
    return times;
}

QString fileSizes(const QStringList &paths)
{
    QList<double> sizes;
    for (const QString &path : paths)
        sizes.append(QFileInfo(path).size() / 1024.0);
    std::sort(sizes.begin(), sizes.end());
    return QStringLiteral("%1 / %2 / %3 KB (smallest / median / largest)")
            .arg(sizes.first(), 0, 'f', 0)
            .arg(median(sizes), 0, 'f', 0)
            .arg(sizes.last(), 0, 'f', 0);
}

QList<InvoiceImage> keptInvoices(const QStringList &paths)
{
    MainWindow window;
    addAllowingRepeats(window, paths);
    // The list is returned before the window is destroyed, so the images outlast it.
    return window.sheetOrderImages();
}

QStringList prepareBenchmark(const QTemporaryDir &dir)
{
    prepareProcess();
    // Set before any window is made, so that the ledger opens under the temporary folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    std::printf("Preparing fixtures...\n");
    QDir(dir.path()).mkpath(QStringLiteral("more"));
    return writeInvoices(dir.path(), 100, [](int number) { return Fixtures::invoice(number); });
}

bool asked(const char *mode)
{
    // Compares whole arguments in any position: "month" does not match "photomonth".
    return QCoreApplication::arguments().contains(QLatin1String(mode));
}
