// The sheets leaving the program: the PDF export, printing and the summary sheet. Modes:
// print, summary.

#include "bench/common/benchmarking.h"

namespace {

// Repeats the kept invoices until a run has count of them, exports them three times to the same
// path, two per sheet, and prints one row per count. Time and stall are medians; the peak is the
// highest of the three runs. The invoices list must not be empty, since each index is taken modulo
// its size.
void benchmarkExport(const QString &dir, const QString &kind, const QList<InvoiceImage> &invoices, const QList<int> &counts)
{
    std::printf("\nExporting %s on the export thread, median of 3 runs (peak: this process, MiB,\n"
                " with the kept invoices; stall: the event loop's longest gap meanwhile)\n", qPrintable(kind));
    std::printf("%9s %10s %10s %16s %10s\n", "invoices", "ms", "peak MiB", "bytes per sheet", "stall ms");
    for (const int count : counts) {
        QList<InvoiceImage> sheets;
        for (int index = 0; index < count; ++index)
            sheets.append(invoices.at(index % invoices.size()));
        const QString path = dir + QStringLiteral("/export.pdf");
        QList<double> times, stalls;
        double peak = 0;
        for (int run = 0; run < 3; ++run) {
            resetPeakMemory();
            SheetsPdfExport pdfExport(path, sheets, 2);
            StallMeter meter;
            QThread *thread = QThread::create([&] { pdfExport.run(); });
            QEventLoop loop;
            // Connected before the thread starts. The signal comes from the other thread and is
            // queued to this one, so even an export that ends before exec() is entered still quits
            // the loop.
            QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
            times.append(elapsedMs([&] {
                thread->start();
                loop.exec();
            }));
            // finished is emitted just before the thread ends, and a QThread must not be deleted
            // while it runs, so wait() comes first. The export is captured by reference and has to
            // outlive the thread as well.
            thread->wait();
            delete thread;
            stalls.append(meter.longestMs());
            peak = std::max(peak, windowPeakMiB());
        }
        // Two invoices share a sheet and an odd one takes a sheet to itself, so (count + 1) / 2
        // rounds up: 10 invoices make 5 sheets, 7 would make 4. The size is that of the last run's
        // file.
        std::printf("%9d %10.0f %10.0f %16lld %10.1f\n", count, median(times), peak,
                    static_cast<long long>(QFileInfo(path).size() / ((count + 1) / 2)), median(stalls));
    }
}

// Printing to the cups-pdf queue that scripts/print-queues.sh sets up, against exporting
// the same sheets.
void benchmarkPrinting(const QString &dir, const QList<InvoiceImage> &invoices)
{
    const QString queue = QStringLiteral("TavrelTest");
    std::printf("\nPrinting %lld invoices, two per sheet, to the cups-pdf queue %s, against exporting\n"
                "them (ms: until the job is handed to the print system, or the file is written;\n"
                " MiB: the job handed on, or the file), median of 3 runs\n",
                static_cast<long long>(invoices.size()), qPrintable(queue));
    if (!QPrinterInfo::availablePrinterNames().contains(queue)) {
        std::printf("no queue %s: run scripts/print-queues.sh as root\n", qPrintable(queue));
        return;
    }
    QList<double> printMs, exportMs;
    qint64 jobBytes = 0;
    const QString path = dir + QStringLiteral("/printed-sheets.pdf");
    for (int run = 0; run < 3; ++run) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue);
        printer.setPageSize(QPageSize(QPageSize::A4));
        SheetsPrintJob job(printer, invoices, SheetPlan(invoices.size(), 2));
        PrintResult result = PrintResult::Cancelled;
        printMs.append(elapsedMs([&] { result = job.run(); }));
        // A run that does not end as Printed is reported above the table, and its time still
        // enters the median.
        if (result != PrintResult::Printed)
            std::printf("printing failed: %s\n", qPrintable(job.failure()));
        jobBytes = job.handedOnBytes();
        exportMs.append(elapsedMs([&] { writeSheetsPdf(path, invoices, 2); }));
    }
    std::printf("%10s %10s %10s\n", "", "ms", "MiB");
    std::printf("%10s %10.0f %10.1f\n", "print", median(printMs), jobBytes / 1048576.0);
    std::printf("%10s %10.0f %10.1f\n", "export", median(exportMs), QFileInfo(path).size() / 1048576.0);
}

// The summary of 1,000 invoices written alone, against the sheets of the same invoices.
void benchmarkSummary(const QString &dir, const QList<InvoiceImage> &invoices)
{
    constexpr int count = 1000;
    QList<SummarySheet::Row> rows;
    InvoiceSums sums;
    QList<InvoiceImage> sheets;
    for (int index = 0; index < count; ++index) {
        rows.append({QStringLiteral("2025-03-08"), QStringLiteral("254420000001234%1").arg(index, 5, 10, QLatin1Char('0')),
                     QStringLiteral("广州丙丁信息技术服务有限公司第%1分公司").arg(index % 7),
                     QStringLiteral("电子发票（普通发票）"), qint64(10600 + index)});
        ++sums.invoices;
        // The amounts rise by one per row, from 10600 to 11599, so the 1,000 of them add up to
        // 11,099,500.
        sums.total = addedAmount(sums.total, 10600 + index);
        sheets.append(invoices.at(index % invoices.size()));
    }
    const auto summary = std::make_shared<const SummarySheet>(rows, sums);
    const QString summaryPath = dir + QStringLiteral("/summary.pdf");
    const QString sheetsPath = dir + QStringLiteral("/sheets.pdf");
    QList<double> summaryMs, sheetsMs;
    for (int run = 0; run < 3; ++run) {
        // The invoice list is empty here, so the time is that of the summary's own pages. The
        // export is built and run inside the clock, as the sheets' export is below.
        summaryMs.append(elapsedMs([&] {
            SheetsPdfExport(summaryPath, {}, 2, ImageDrawing::OwnResolution, PageMargins::defaultMillimetres, summary).run();
        }));
        sheetsMs.append(elapsedMs([&] { writeSheetsPdf(sheetsPath, sheets, 2); }));
    }
    std::printf("\nThe summary of %d invoices (%d pages) written alone, against their sheets (median of 3)\n", count,
                summary->pageCount());
    std::printf("%10s %10s %10s\n", "", "ms", "KiB");
    std::printf("%10s %10.0f %10.0f\n", "summary", median(summaryMs), QFileInfo(summaryPath).size() / 1024.0);
    std::printf("%10s %10.0f %10.0f\n", "sheets", median(sheetsMs), QFileInfo(sheetsPath).size() / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QStringList invoices = prepareBenchmark(dir);
    const QStringList more = writeInvoices(dir.path() + QStringLiteral("/more"), 300, [](int number) { return Fixtures::invoice(1000 + number); });
    const QList<InvoiceImage> moreKept = keptInvoices(more);
    // The modes are looked at in this order and each returns, so with both asked for only printing
    // runs. Either uses the invoices that prepareBenchmark returned; the 300 extra ones serve the
    // full run.
    if (asked("print")) {
        benchmarkPrinting(dir.path(), keptInvoices(invoices));
        return 0;
    }
    if (asked("summary")) {
        benchmarkSummary(dir.path(), keptInvoices(invoices));
        return 0;
    }
    benchmarkExport(dir.path(), QStringLiteral("typical text-like invoices"), moreKept, {10, 50, 300});
    benchmarkPrinting(dir.path(), moreKept.mid(0, 100));
    benchmarkSummary(dir.path(), moreKept);
    const QString photo = Fixtures::write(dir.path(), QStringLiteral("photo.pdf"), Fixtures::photographicPage());
    // keptInvoices gets the same path ten times, so one fixture page stands for all ten invoices
    // of this run.
    benchmarkExport(dir.path(), QStringLiteral("photographic pages"), keptInvoices(QStringList(10, photo)), {10});
    return 0;
}
