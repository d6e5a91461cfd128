// Prints how fast invoices are added, previewed and exported, and what memory and
// file size that takes. Run through scripts/bench.sh.

#include "invoices/invoicepdf.h"
#include "sheets/pdfexport.h"
#include "tests/support/fixtures.h"
#include "ui/mainwindow.h"

#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int repetitions = 3;

// Wall time of one run, in milliseconds.
double elapsedMs(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e6;
}

// Median wall time of a few runs, in milliseconds.
double medianMs(const std::function<void()> &run, int runs = repetitions)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i)
        times.append(elapsedMs(run));
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// Resident memory now, in MiB (Linux; 0 elsewhere).
double currentResidentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toDouble() * 4096 / 1048576.0;
}

// The same, after handing freed memory back to the system, so that what earlier steps
// used does not hide what the next one needs.
double trimmedResidentMiB()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    return currentResidentMiB();
}

// The highest resident memory while it lives, sampled every millisecond, since the
// kernel's own peak cannot be reset everywhere.
class PeakMemory
{
public:
    PeakMemory()
        : sampler([this] {
            while (!done) {
                peak = std::max(peak.load(), currentResidentMiB());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~PeakMemory() { stop(); }

    double stop()
    {
        if (sampler.joinable()) {
            done = true;
            sampler.join();
        }
        return std::max(peak.load(), currentResidentMiB());
    }

private:
    std::atomic<bool> done{false};
    std::atomic<double> peak{0};
    std::thread sampler;
};

// What the PDF library alone takes: load each file and render its first page at 200
// dpi, keeping the images (as anything that shows them must) or dropping each at once.
void renderWithLibraryOnly(const QStringList &paths, bool keepImages)
{
    std::vector<poppler::image> kept;
    for (const QString &path : paths) {
        std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.toStdString()));
        std::unique_ptr<poppler::page> page(document->create_page(0));
        poppler::image image = poppler::page_renderer().render_page(page.get(), 200, 200);
        if (!image.is_valid())
            std::printf("render failed: %s\n", qPrintable(path));
        if (keepImages)
            kept.push_back(std::move(image));
    }
}

QStringList writeInvoices(const QString &dir, int count, const std::function<QByteArray(int)> &make)
{
    QStringList paths;
    for (int number = 1; number <= count; ++number)
        paths.append(Fixtures::write(dir, QStringLiteral("invoice-%1.pdf").arg(number, 3, 10, QLatin1Char('0')), make(number)));
    return paths;
}

QList<InvoiceImage> renderAll(const QStringList &paths)
{
    QList<InvoiceImage> images;
    for (const QString &path : paths)
        images.append(InvoiceImage::fromImage(InvoicePdf::open(path)->renderFirstValidPage(), QSize(560, 393), path));
    return images;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void benchmarkAdding(const QStringList &paths)
{
    // Page faults on fresh memory make single runs on a virtual machine noisy: the three
    // ways take turns, and the medians are compared.
    const int runs = 5;
    std::printf("\nAdding typical one-page invoices (240 x 140 mm, rendered at 200 dpi), median of %d runs\n", runs);
    std::printf("(library: poppler alone, dropping each image / keeping them; adding: the window's whole\n"
                " add, then without its closing preview rebuild, which is timed on its own below)\n");
    std::printf("%6s %12s %12s %12s %14s %10s\n", "files", "lib drop ms", "lib keep ms", "adding ms",
                "w/o preview ms", "overhead");
    for (const int count : {10, 100}) {
        const QStringList files = paths.mid(0, count);
        QList<double> dropping, keeping, adding, loading;
        for (int run = 0; run < runs; ++run) {
            dropping.append(elapsedMs([&] { renderWithLibraryOnly(files, false); }));
            keeping.append(elapsedMs([&] { renderWithLibraryOnly(files, true); }));
            MainWindow window;
            const double add = elapsedMs([&] { window.addFiles(files); });
            adding.append(add);
            loading.append(add - elapsedMs([&] { window.updatePreview(); }));
        }
        const double keep = median(keeping);
        const double load = median(loading);
        std::printf("%6d %12.1f %12.1f %12.1f %14.1f %9.1f%%\n", count, median(dropping), keep, median(adding), load,
                    100.0 * (load - keep) / keep);
    }
}

void benchmarkPreviewAndMemory(const QStringList &paths)
{
    std::printf("\nOne updatePreview, median of %d calls\n", repetitions);
    std::printf("%9s %12s\n", "invoices", "ms");
    const double before = trimmedResidentMiB();
    PeakMemory peak;
    MainWindow window;
    window.addFiles(paths);
    const double withInvoices = peak.stop();
    for (const int count : {10, 50, 100}) {
        MainWindow sized;
        sized.addFiles(paths.mid(0, count));
        std::printf("%9d %12.1f\n", count, medianMs([&] { sized.updatePreview(); }));
    }
    qsizetype pixelBytes = 0;
    for (const InvoiceImage &image : window.sheetOrderImages())
        pixelBytes += image.keptBytes();
    std::printf("\nPeak memory with %lld invoices: %.0f MiB resident (%.0f MiB before adding; "
                "the invoice images hold %.0f MiB)\n",
                static_cast<long long>(paths.size()), withInvoices, before, pixelBytes / 1048576.0);
}

void benchmarkExport(const QString &dir, const QString &kind, const QList<InvoiceImage> &images, const QList<int> &counts)
{
    std::printf("\nExporting %s, median of %d runs\n", qPrintable(kind), repetitions);
    std::printf("%9s %-15s %10s %10s %16s\n", "invoices", "images", "ms", "+peak MiB", "bytes per sheet");
    for (const int count : counts) {
        const QList<InvoiceImage> sheetImages = images.mid(0, count);
        const qsizetype sheets = (count + 1) / 2;
        for (const ImageDrawing drawing : {ImageDrawing::OwnResolution, ImageDrawing::PreScaled}) {
            const QString path = dir + QStringLiteral("/export.pdf");
            const double before = trimmedResidentMiB();
            PeakMemory peak;
            const double ms = medianMs([&] {
                if (!writeSheetsPdf(path, sheetImages, drawing))
                    std::printf("export failed\n");
            });
            std::printf("%9d %-15s %10.1f %10.0f %16lld\n", count,
                        drawing == ImageDrawing::OwnResolution ? "own resolution" : "pre-scaled", ms,
                        peak.stop() - before,
                        static_cast<long long>(QFileInfo(path).size() / sheets));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    std::printf("Preparing fixtures...\n");
    const QStringList invoices = writeInvoices(dir.path(), 100, [](int number) { return Fixtures::invoice(number); });

    benchmarkAdding(invoices);
    benchmarkPreviewAndMemory(invoices);

    const QList<InvoiceImage> invoiceImages = renderAll(invoices.mid(0, 50));
    benchmarkExport(dir.path(), QStringLiteral("typical text-like invoices"), invoiceImages, {10, 50});
    const QString photo = Fixtures::write(dir.path(), QStringLiteral("photo.pdf"), Fixtures::photographicPage());
    benchmarkExport(dir.path(), QStringLiteral("photographic pages"), renderAll(QStringList(10, photo)), {10});
    return 0;
}
