// Prints how fast invoices are added, previewed, removed and exported, how long the
// window's event loop stalls meanwhile, and what memory and file size that takes.
// Run through scripts/bench.sh; "quick" leaves out the 1,000-invoice runs, "month" runs
// only those, "print" only printing, "facts" only reading facts, "ofd" only OFD invoices
// and adding end to end.

#include "app/processsetup.h"
#include "app/windowhandoff.h"
#include "helperprograms/programbeside.h"
#include "invoicefacts/factfields.h"
#include "invoicefacts/factplaces.h"
#include "invoicefacts/qrfacts.h"
#include "invoicefacts/textfacts.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "keptpage/pagememory.h"
#include "ledger/ledgerstore.h"
#include "ocr/pageocr.h"
#include "ocr/textlinereader.h"
#include "printing/sheetprinting.h"
#include "rendering/inkbounds.h"
#include "rendering/invoicepdf.h"
#include "rendering/invoicepicture.h"
#include "rendering/invoicerenderer.h"
#include "renderworker/renderservice.h"
#include "session/sessionkeeper.h"
#include "sheets/pdfexport.h"
#include "summary/summarysheet.h"
#include "tests/support/childprocesses.h"
#include "tests/support/datainvoices.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/invoicephotos.h"
#include "tests/support/ofdfixtures.h"
#include "ui/filelistview.h"
#include "ui/mainwindow.h"
#include "ui/preview/sheetpreview.h"
#include "workerpool/renderpool.h"

#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <QTest>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>


namespace {

// Runs the callable once and returns the wall time it took. The clock counts nanoseconds, so
// 2,500,000 of them come back as 2.5 ms and steps far shorter than a millisecond still show. What
// the callable works out has to leave through captured references, since the return value is the
// time. Preparation that should not count belongs before the call.
double elapsedMs(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e6;
}

// Takes the list by value, so sorting leaves the caller's order alone. The middle is at size / 2:
// the 2nd of 3 values, and for an even count the upper of the two in the middle, so 20 values give
// the 11th smallest. The list must hold at least one value.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// A field of /proc/PID/status in MiB (Linux; 0 elsewhere).
double statusMiB(const QString &pid, const QByteArray &field)
{
    // pid is a process number, or "self" for this process. A worker that has ended in the meantime
    // has no such file any more and counts as 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel writes lines such as "VmHWM:   204800 kB". The colon in the comparison closes
        // the field's name; the rest is trimmed, its first word taken, and 204800 / 1024 gives 200
        // MiB.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The kernel's peak resident memory of this process, from a reset on.
void resetPeakMemory()
{
    // Writing 5 makes the kernel set the peak back to what is resident at that moment, not to
    // zero. A peak read later therefore includes all that the process already held, such as kept
    // invoices. Where the file cannot be opened, nothing is reset.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// The highest resident size since the last resetPeakMemory(), or since the process started if
// there was none. A caller that wants the peak of one step resets right before it.
double windowPeakMiB()
{
    return statusMiB(QStringLiteral("self"), "VmHWM");
}

// What is resident at the moment of the call. Unlike the peak it can fall again, so it shows what
// remains after a window has been cleared.
double windowResidentMiB()
{
    return statusMiB(QStringLiteral("self"), "VmRSS");
}

// The render workers' peaks added up: an upper bound of what they held at once.
double workersPeakMiB()
{
    double sum = 0;
    for (const qint64 pid : childProcesses())
        sum += statusMiB(QString::number(pid), "VmHWM");
    return sum;
}

// The processor time this process (the window's) has used, user and system, in ms.
double windowProcessorMs()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds times 1,000 plus microseconds over 1,000, user and system time together: 1 s and
    // 250,000 µs give 1250 ms. The count runs from the start of the process, so a caller takes the
    // difference of two readings.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
#else
    return 0;
#endif
}

// The processor time the render workers now running have used, in ms (Linux; 0 elsewhere).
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
        // Index 0 of the list is field 3, so field 14 stands at 11 and field 15 at 12. value()
        // gives an empty array past the end, which adds 0.
        ticks += fields.value(11).toDouble() + fields.value(12).toDouble();
    }
#ifdef Q_OS_UNIX
    // The kernel counts these times in clock ticks. Divided by the ticks in a second they become
    // seconds: with 100 ticks per second, 250 ticks are 2500 ms.
    return ticks * 1e3 / double(sysconf(_SC_CLK_TCK));
#else
    return 0;
#endif
}

// The longest gap between the ticks of a 5 ms timer: how long the window could not
// repaint or take input.
class StallMeter
{
public:
    // The slot runs when this thread's event loop delivers the timeout, so a loop kept busy shows
    // as a long time between two ticks. An idle loop gives about 5 ms, the timer's own interval,
    // not 0. A meter is of use only where events are processed in its thread while it measures.
    StallMeter()
    {
        QObject::connect(&heartbeat, &QTimer::timeout, [this] {
            longest = std::max(longest, sinceLastTick.nsecsElapsed() / 1e6);
            sinceLastTick.restart();
        });
        heartbeat.start(5);
        // Started together with the timer, so the first tick has something to measure from and a
        // stall right after construction is counted too.
        sinceLastTick.start();
    }
    // A gap is entered by the tick that ends it, so the figure covers the time up to the last tick
    // delivered.
    double longestMs() const { return longest; }

private:
    QTimer heartbeat;
    QElapsedTimer sinceLastTick;
    double longest = 0;
};

// Numbers run from 1 and are padded to four digits, so the files are invoice-0001.pdf,
// invoice-0002.pdf and so on, and sorting by name keeps the order in which they were made. The
// number goes to make as well, which can turn it into a different invoice for each file. Two sets
// in one folder would overwrite each other, hence the callers' separate folders.
QStringList writeInvoices(const QString &dir, int count, const std::function<QByteArray(int)> &make)
{
    QStringList paths;
    for (int number = 1; number <= count; ++number)
        paths.append(Fixtures::write(dir, QStringLiteral("invoice-%1.pdf").arg(number, 4, 10, QLatin1Char('0')), make(number)));
    return paths;
}

// What reading an invoice's facts costs beside rendering its page, in this process.
void benchmarkFacts(const QStringList &paths)
{
    std::printf("\nReading what %lld typical invoices say, per invoice, in ms (render: opening and\n"
                "rendering the page; text: its text with positions; facts: read from that text, and\n"
                "where each fact stands on the page; QR: looking for a QR code on a page that has none,\n"
                "the top left corner and then the whole page, done only where the page has no text to\n"
                "read or text naming an invoice that leaves its number or date unknown; corner: the\n"
                "corner alone, looked at for a witness on every Chinese page whose text gave the\n"
                "number and date; ink: finding the part of the page with ink, for\n"
                "trimming white margins; the shares are of the rendering)\n",
                static_cast<long long>(paths.size()));
    // These are sums over all files, not medians. They are divided by the number of files only
    // when printed, and the shares are ratios of the sums, so a slow page weighs more than a quick
    // one.
    double render = 0, text = 0, facts = 0, qr = 0, corner = 0, ink = 0;
    for (const QString &path : paths) {
        const std::unique_ptr<InvoicePdf> pdf = InvoicePdf::open(path);
        int page = -1;
        QImage image;
        QList<PageText> texts;
        // The number of the page rendered comes back through the pointer, and the text is then
        // read from that same page. Image and texts are declared outside the timed calls because
        // the later steps work on them.
        render += elapsedMs([&] { image = pdf->renderFirstValidPage(&page); });
        text += elapsedMs([&] { texts = pdf->pageText(page); });
        // 200.0 / 72 is the number of pixels in a PDF point at 200 dpi, about 2.78: a place 100
        // points from the edge lies near pixel 278. Reading the facts and finding their places are
        // timed as one step.
        facts += elapsedMs([&] { placesOfFacts(factsFromPageText(texts), texts, 200.0 / 72, image.size()); });
        qr += elapsedMs([&] { readQrCode(image); });
        corner += elapsedMs([&] { readQrCode(image, nullptr, QrSearch::Corner); });
        // Dots per inch over the 25.4 mm in an inch give pixels per millimetre, about 7.9 at 200
        // dpi.
        ink += elapsedMs([&] { inkBounds(image, invoiceDpi / 25.4); });
    }
    // At least 1, so that the averages of an empty list are not divided by zero.
    const double count = std::max<qsizetype>(1, paths.size());
    std::printf("%10s %10s %10s %10s %10s %10s %12s %12s %12s %12s\n", "render", "text", "facts", "QR", "corner", "ink",
                "text+facts", "QR", "corner", "ink");
    std::printf("%10.1f %10.2f %10.2f %10.1f %10.1f %10.2f %11.1f%% %11.1f%% %11.1f%% %11.1f%%\n", render / count,
                text / count, facts / count, qr / count, corner / count, ink / count, 100 * (text + facts) / render,
                100 * qr / render, 100 * corner / render, 100 * ink / render);
}

// Facts from data files beside rendering their page: a railway ticket's PDF with its XBRL
// attached, against the same page without it, and an e-invoice's XML, read and drawn.
void benchmarkDataFacts(const QString &dir)
{
    const QString ticket = Fixtures::write(dir, QStringLiteral("ticket.pdf"), Fixtures::railwayTicketPdf(Fixtures::railwayXbrl()));
    const QString bare = Fixtures::write(dir, QStringLiteral("bare-ticket.pdf"), Fixtures::railwayTicketPdf({}));
    const QString xml = Fixtures::write(dir, QStringLiteral("invoice.xml"), Fixtures::einvoiceXml("01", true));
    QList<double> ticketMs, bareMs, xmlMs;
    // The three files take turns within a run, so a spell in which the machine is slower touches
    // all three medians rather than one. The first median less the second is what the attached
    // data costs.
    for (int run = 0; run < 20; ++run) {
        ticketMs.append(elapsedMs([&] { renderFirstInvoice(ticket); }));
        bareMs.append(elapsedMs([&] { renderFirstInvoice(bare); }));
        xmlMs.append(elapsedMs([&] { renderFirstInvoice(xml); }));
    }
    std::printf("\nFacts from data files, median of 20, ms per file (rendered and read, in this process)\n");
    std::printf("%-40s %8.1f\n", "railway ticket, XBRL attached", median(ticketMs));
    std::printf("%-40s %8.1f\n", "the same page without it", median(bareMs));
    std::printf("%-40s %8.1f\n", "e-invoice XML, read and its page drawn", median(xmlMs));
}

// Adds the files, answering the question about repeated invoices with "add them".
void addAllowingRepeats(MainWindow &window, const QStringList &paths)
{
    // The driver must know its answer before addFiles is called, since the question comes up
    // inside that call and holds it until someone clicks. It lives until the files are added.
    DialogDriver repeats;
    repeats.click(QStringLiteral("仍然添加"));
    window.addFiles(paths);
}

// What the PDF library alone takes on one thread: load each file and render its first
// page at 200 dpi, keeping the images as anything that shows them must.
void renderWithLibraryOnly(const QStringList &paths)
{
    // The images are freed on return, which still falls inside the time when the caller wraps this
    // function in elapsedMs.
    std::vector<poppler::image> kept;
    for (const QString &path : paths) {
        std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.toStdString()));
        // Page 0 is the first. Document and page go at the end of each round, document last, as it
        // was declared first; only the image stays.
        std::unique_ptr<poppler::page> page(document->create_page(0));
        kept.push_back(poppler::page_renderer().render_page(page.get(), 200, 200));
    }
}

// The yardstick a user reaches for: poppler's own pdftoppm at 200 dpi, one file after
// another, writing its images as it does. Zero where it is not installed.
double pdftoppmSeriallyMs(const QStringList &paths, const QString &imageDir)
{
    // An empty path means that the program is not installed. The 0 returned then makes
    // benchmarkEndToEnd leave out its row of ratios to pdftoppm.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (program.isEmpty())
        return 0;
    QDir(imageDir).mkpath(QStringLiteral("."));
    // Each file starts a process of its own, so starting pdftoppm is part of the figure. Making
    // the image folder before and removing it after are not.
    const double ms = elapsedMs([&] {
        for (const QString &path : paths)
            QProcess::execute(program, {QStringLiteral("-r"), QStringLiteral("200"), path,
                                        imageDir + QStringLiteral("/page")});
    });
    QDir(imageDir).removeRecursively();
    return ms;
}

// Opens a window with the given number of workers and times a single addFiles call in it. The
// window is new for each call, so no invoices or workers of an earlier measurement carry over.
// stall may be null where the longest gap is not wanted; otherwise it is written after the call
// has returned.
double addThroughWindow(const QStringList &paths, int workers, double *stall = nullptr)
{
    MainWindow window;
    RenderLimits limits;
    limits.workerCount = workers;
    window.setRenderLimits(limits);
    window.addFiles(paths.mid(0, 2)); // start the workers: they live as long as the window
    window.clearFiles();
    // The meter starts only after the two warm-up files are cleared, so gaps from starting the
    // workers do not count.
    StallMeter meter;
    const double ms = elapsedMs([&] { window.addFiles(paths); });
    if (stall)
        *stall = meter.longestMs();
    return ms;
}

// Runs the event loop until every sheet that the preview shows is painted.
void waitForVisibleSheets(MainWindow &window)
{
    auto *preview = window.findChild<QScrollArea *>(QStringLiteral("previewArea"));
    // The number of rounds is bounded, so a sheet that never gets its picture ends the wait
    // instead of hanging the run. The function then returns as usual.
    for (int round = 0; round < 10'000; ++round) {
        QCoreApplication::processEvents();
        const QList<QLabel *> sheets = preview->widget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        // A sheet scrolled out of view has an empty visible region and passes without a pixmap, so
        // the wait does not depend on how long the preview is.
        const bool painted = std::all_of(sheets.cbegin(), sheets.cend(), [](const QLabel *sheet) {
            return sheet->visibleRegion().isEmpty() || !sheet->pixmap().isNull();
        });
        // all_of is true of an empty list, so the presence of sheets is asked for as well. Without
        // it the wait would end before the preview had built its first sheet.
        if (painted && !sheets.isEmpty())
            return;
    }
}

// Lets a new window's workers start and warm up, as they do while the user picks files.
void settle(int ms)
{
    QElapsedTimer idle;
    idle.start();
    // Events are handled until the time is over. Merely sleeping would leave posted events and
    // timers of this thread waiting until the measurement begins.
    while (idle.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Uses the same numbering as writeInvoices, so a file of either kind has the same name but for its
// ending. benchmarkOfd relies on this pairing when it takes the first files of both lists.
QStringList writeOfdInvoices(const QString &dir, int count)
{
    QStringList paths;
    for (int number = 1; number <= count; ++number)
        paths.append(Fixtures::write(dir, QStringLiteral("invoice-%1.ofd").arg(number, 4, 10, QLatin1Char('0')),
                                     OfdFixtures::typicalInvoice(number)));
    return paths;
}

// Each of ten files through a render pool alone, its workers up and warmed: ms per file.
QList<double> poolTimesPerFile(const QStringList &paths)
{
    RenderPool renderPool;
    // The workers are started at once and given a second of event handling, so the first file in
    // the list is not charged with their start.
    renderPool.startWorkers();
    settle(1000);
    int answered = 0;
    QObject::connect(&renderPool, &RenderPool::finished, [&answered] { ++answered; });
    QList<double> times;
    for (const QString &path : paths) {
        times.append(elapsedMs([&] {
            // A file is submitted and answered before the next one goes out, so one more answer
            // than before is what the loop waits for, and no two files compete for the processor.
            // WaitForMoreEvents sleeps until something arrives instead of spinning.
            renderPool.submit(path, QSize(600, 600));
            const int wanted = answered + 1;
            while (answered < wanted)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }));
    }
    return times;
}

// The first OFD invoice after the window opens, against the tenth.
void benchmarkFirstOfd(const QString &dir)
{
    const QStringList ofds = writeOfdInvoices(dir, 10);
    std::printf("\nThe first OFD invoice after the window opens, against the tenth (ms, from the\n"
                " call to the sheet painted; at once: added as the window opens, its workers still\n"
                " starting; after 1 s: added once they are up and warm; pool: the render pool alone,\n"
                " one file at a time; run 1 is this process's first window)\n");
    std::printf("%6s %10s %12s %8s %12s %12s\n", "run", "at once", "after 1 s", "tenth", "pool first", "pool tenth");
    for (int run = 1; run <= 3; ++run) {
        double atOnce = 0;
        {
            // This window has a block of its own and is gone before the next one opens. Its
            // workers live as long as it does and would otherwise run beside those of the second
            // measurement.
            MainWindow window;
            window.show();
            atOnce = elapsedMs([&] {
                window.addFiles(ofds.mid(0, 1));
                waitForVisibleSheets(window);
            });
        }
        MainWindow window;
        window.show();
        settle(1000);
        const double afterIdle = elapsedMs([&] {
            window.addFiles(ofds.mid(0, 1));
            waitForVisibleSheets(window);
        });
        // Files two to nine are added without timing, so that the one at index 9 is the tenth this
        // window gets: 1 + 8 + 1.
        window.addFiles(ofds.mid(1, 8));
        const double tenth = elapsedMs([&] {
            window.addFiles(ofds.mid(9, 1));
            waitForVisibleSheets(window);
        });
        // The times come back in the order of the files, so first() and last() in the row below
        // are the first and the tenth file through a pool of its own.
        const QList<double> pool = poolTimesPerFile(ofds);
        std::printf("%6d %10.0f %12.0f %8.0f %12.1f %12.1f\n", run, atOnce, afterIdle, tenth, pool.first(), pool.last());
    }
}

// Declared ahead because the overload that takes a folder, defined before them, calls both. This
// one measures a single set and is told apart by its three arguments.
void benchmarkEndToEnd(const char *set, const QStringList &paths, const QString &imageDir);
void benchmarkWorkerSteps(const char *set, const QStringList &paths);

// The smallest, median and largest of the files, in KB.
QString fileSizes(const QStringList &paths)
{
    // Sorted here for first() and last(), the smallest and the largest; median() sorts a copy of
    // its own. The list of paths must not be empty.
    QList<double> sizes;
    for (const QString &path : paths)
        sizes.append(QFileInfo(path).size() / 1024.0);
    std::sort(sizes.begin(), sizes.end());
    return QStringLiteral("%1 / %2 / %3 KB (smallest / median / largest)")
            .arg(sizes.first(), 0, 'f', 0)
            .arg(median(sizes), 0, 'f', 0)
            .arg(sizes.last(), 0, 'f', 0);
}

// Adding A4 invoices as the user does, from accepting the open dialog to the last
// visible sheet painted, against the PDF library alone, and where the time goes; only
// the sets named in only, where it names any.
void benchmarkEndToEnd(const QString &dir, const QStringList &only = {})
{
    // One kind of invoice: the name printed in the tables and matched against the names asked for,
    // the folder that keeps its files apart from those of the other sets, which have the same
    // names, and the function that makes the file of a given number.
    struct Set
    {
        const char *name;
        QString folder;
        std::function<QByteArray(int)> make;
    };
    const QList<Set> allSets = {{"Chinese", QStringLiteral("a4"), Fixtures::a4Invoice},
                                {"foreign", QStringLiteral("a4-foreign"), Fixtures::a4ForeignInvoice},
                                {"dense", QStringLiteral("a4-dense"), Fixtures::denseA4Invoice},
                                {"real-like", QStringLiteral("a4-real-like"), Fixtures::realLikeA4Invoice}};
    QList<Set> sets;
    // An empty list of names lets all four sets through, while {"dense"} leaves that one. A name
    // that matches no set is passed over without a message.
    std::copy_if(allSets.cbegin(), allSets.cend(), std::back_inserter(sets), [&only](const Set &set) {
        return only.isEmpty() || only.contains(QLatin1String(set.name));
    });
    // Runs in step with sets: files.at(i) holds the paths of sets.at(i), in both tables below. All
    // files are written before the first measurement, so no writing falls between the runs.
    QList<QStringList> files;
    for (const Set &set : sets) {
        QDir(dir).mkpath(set.folder);
        files.append(writeInvoices(dir + QLatin1Char('/') + set.folder, 40, set.make));
    }
    std::printf("\nAdding 40 A4 invoices end to end, median of 3 runs, in ms and as a share of the PDF\n"
                " library alone on one thread, and of pdftoppm -r 200 run on each file in turn\n"
                " (workers: the render pool alone, every file answered;\n"
                " committed: from accepting the open dialog to the batch's end, rows and preview built;\n"
                " shown: to the last visible sheet painted; Chinese: with an invoice number in the text;\n"
                " foreign: English text naming no Chinese invoice, so no QR code is looked for; dense: a\n"
                " business's A4 with a logo, four embedded faces, a table of 30 items and XML attached;\n"
                " real-like: the same with a photograph as letterhead, shaded rows and a scanned signature;\n"
                " window/p and workers/p: processor time per page until committed, of the window's process\n"
                " and of its workers together, in ms; window %%: the window's part of the two)\n");
    for (qsizetype set = 0; set < sets.size(); ++set)
        std::printf("%12s files of %s\n", sets.at(set).name, qPrintable(fileSizes(files.at(set))));
    std::printf("%12s %10s %10s %10s %10s %10s %10s %10s %10s\n", "set", "pdftoppm", "library", "workers", "committed",
                "shown", "window/p", "workers/p", "window %");
    for (qsizetype set = 0; set < sets.size(); ++set)
        benchmarkEndToEnd(sets.at(set).name, files.at(set), dir + QStringLiteral("/pdftoppm"));

    std::printf("\nA worker's steps on those pages, in this process, median of 40, in ms (render: opening\n"
                " and rendering the page; text: its words with positions; facts: read from them;\n"
                " attached: XML attachments read, which only a Chinese or unreadable page asks for; ink:\n"
                " the inked part of the page; pack: the page packed with its preview for the window; page:\n"
                " the page alone packed;\n"
                " hash: the file's SHA-256; all: the worker's render with its facts, as it runs)\n");
    std::printf("%12s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "set", "render", "text", "facts", "attached", "ink", "pack",
                "page", "hash", "all");
    for (qsizetype set = 0; set < sets.size(); ++set)
        benchmarkWorkerSteps(sets.at(set).name, files.at(set));
}

// Where a worker's time goes on a set's pages, in this process, median of the set, in ms.
void benchmarkWorkerSteps(const char *set, const QStringList &paths)
{
    // Each file adds one value to every list, so for 40 files the median is the 21st smallest. The
    // steps of a file run one after another in this process, each on what the step before it left
    // in image and texts.
    QList<double> render, text, facts, attachments, ink, pack, packPage, hash, whole;
    for (const QString &path : paths) {
        const std::unique_ptr<InvoicePdf> pdf = InvoicePdf::open(path);
        int page = -1;
        QImage image;
        QList<PageText> texts;
        render.append(elapsedMs([&] { image = pdf->renderFirstValidPage(&page); }));
        text.append(elapsedMs([&] { texts = pdf->pageText(page); }));
        facts.append(elapsedMs([&] { factsFromPageText(texts); }));
        attachments.append(elapsedMs([&] { pdf->xmlAttachments(qsizetype(4) << 20); }));
        ink.append(elapsedMs([&] { inkBounds(image, invoiceDpi / 25.4); }));
        // The same image is packed twice, once with a preview of up to 600 x 600 and then with an
        // empty size, which leaves the preview out. The difference of the two columns is the cost
        // of the preview.
        pack.append(elapsedMs([&] { InvoiceImage::fromImage(image, QSize(600, 600)); }));
        packPage.append(elapsedMs([&] { InvoiceImage::fromImage(image, QSize()); }));
        hash.append(elapsedMs([&] { contentHashOf(path); }));
        // Starts again from the path, with nothing reused from the steps above. This column is
        // therefore a measurement of its own and not the sum of the others.
        whole.append(elapsedMs([&] { renderFirstInvoice(path); }));
    }
    std::printf("%12s %8.1f %8.1f %8.2f %8.2f %8.2f %8.1f %8.1f %8.2f %8.1f\n", set, median(render), median(text),
                median(facts), median(attachments), median(ink), median(pack), median(packPage), median(hash),
                median(whole));
}

// Measures one set three times over: pdftoppm, the library on one thread, the render pool alone,
// then a window whose open dialog is answered as a user would. The medians go out as one row in
// ms; below it stand pool, committed and shown as ratios to the library and, where it is
// installed, to pdftoppm. Committed and shown are two readings of one clock, so shown includes
// committed.
void benchmarkEndToEnd(const char *set, const QStringList &paths, const QString &imageDir)
{
    QList<double> pdftoppm, library, pool, committed, shown, windowMs, workersMs;
    for (int run = 0; run < 3; ++run) {
        pdftoppm.append(pdftoppmSeriallyMs(paths, imageDir));
        library.append(elapsedMs([&] { renderWithLibraryOnly(paths); }));
        {
            // The pool is closed at the end of this block, before the window starts workers of its
            // own, so the two do not share the cores.
            RenderPool renderPool;
            renderPool.startWorkers();
            settle(1000);
            int answered = 0;
            QObject::connect(&renderPool, &RenderPool::finished, [&answered] { ++answered; });
            pool.append(elapsedMs([&] {
                // All files are handed over before the first answer is awaited, so the time is
                // that of all workers together, unlike in poolTimesPerFile, where each file waits
                // for the one before.
                for (const QString &path : paths)
                    renderPool.submit(path, QSize(600, 600));
                while (answered < paths.size())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }));
        }
        MainWindow window;
        window.show();
        settle(1000);
        QElapsedTimer clock;
        double windowBefore = 0, workersBefore = 0;
        DialogDriver dialogs;
        // The answer runs while the click on the upload button below is held by the dialog. The
        // clock and both processor readings are therefore taken in here, right before accepting:
        // opening the dialog, setting its folder and filling in the names stay out of the figures.
        // The variables are captured by reference and must be declared before the driver.
        dialogs.answer([&](QWidget *dialog) {
            auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
            QStringList quoted;
            // The dialog's name field takes several files as quoted names in a row,
            // "invoice-0001.pdf" "invoice-0002.pdf". They are looked up in the dialog's folder,
            // which is why the names carry no path and the folder is set before them.
            for (const QString &path : paths)
                quoted.append(QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"'));
            fileDialog->setDirectory(QFileInfo(paths.first()).absolutePath());
            fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(quoted.join(QLatin1Char(' ')));
            clock.start();
            windowBefore = windowProcessorMs();
            workersBefore = workersProcessorMs();
            // accept() is protected in QFileDialog but public in QDialog, so the call goes through
            // the base class. It is virtual, and the file dialog's own version still runs.
            static_cast<QDialog *>(fileDialog)->accept();
        });
        // click() comes back once the dialog is answered and the batch has been added, so the
        // clock read on the next line gives the committed time.
        window.findChild<QPushButton *>(QStringLiteral("uploadButton"))->click();
        committed.append(clock.nsecsElapsed() / 1e6);
        // Processor time since the dialog was accepted, spread over the files. Both readings come
        // before the wait for the visible sheets, so what that wait costs is not in them.
        windowMs.append((windowProcessorMs() - windowBefore) / double(paths.size()));
        workersMs.append((workersProcessorMs() - workersBefore) / double(paths.size()));
        waitForVisibleSheets(window);
        shown.append(clock.nsecsElapsed() / 1e6);
        // A file that was refused would make the run look faster than it is, so a difference in
        // the count is printed beside the figures.
        if (window.invoices().count() != paths.size())
            std::printf("only %lld of %lld added\n", static_cast<long long>(window.invoices().count()),
                        static_cast<long long>(paths.size()));
    }
    const double alone = median(library);
    const double yardstick = median(pdftoppm);
    // The last column is the window's part of the processor time of both: 4 ms in the window and
    // 16 ms in the workers give 100 * 4 / 20 = 20.
    std::printf("%12s %10.0f %10.0f %10.0f %10.0f %10.0f %10.1f %10.1f %10.0f\n", set, yardstick, alone, median(pool),
                median(committed), median(shown), median(windowMs), median(workersMs),
                100 * median(windowMs) / (median(windowMs) + median(workersMs)));
    std::printf("%12s %10s %10s %10.2f %10.2f %10.2f\n", "of library", "", "", median(pool) / alone,
                median(committed) / alone, median(shown) / alone);
    // The yardstick is 0 where pdftoppm is not installed, and a ratio to it would be a division by
    // zero.
    if (yardstick > 0)
        std::printf("%12s %10s %10s %10.2f %10.2f %10.2f\n", "of pdftoppm", "", "", median(pool) / yardstick,
                    median(committed) / yardstick, median(shown) / yardstick);
}

// Adds the first 10 and then the first 100 invoices of each kind, with a new window for every
// measurement and the default number of workers. The ratio is the OFD median over the PDF median,
// so 2.00 means twice as long. pdfs should hold at least 100 paths: mid() quietly returns fewer,
// while the row would still say 100.
void benchmarkOfd(const QString &dir, const QStringList &pdfs)
{
    std::printf("\nAdding OFD invoices against the same invoices as PDF (240 x 140 mm), through the\n"
                "window and its workers, median of 3 runs\n");
    std::printf("%6s %9s %9s %7s\n", "files", "PDF ms", "OFD ms", "ratio");
    const QStringList ofds = writeOfdInvoices(dir, 100);
    for (const int count : {10, 100}) {
        QList<double> pdf, ofd;
        for (int run = 0; run < 3; ++run) {
            pdf.append(addThroughWindow(pdfs.mid(0, count), RenderLimits::defaultWorkerCount()));
            ofd.append(addThroughWindow(ofds.mid(0, count), RenderLimits::defaultWorkerCount()));
        }
        std::printf("%6d %9.0f %9.0f %7.2f\n", count, median(pdf), median(ofd), median(ofd) / median(pdf));
    }
}

// For 10 and for 100 files, sets the PDF library alone on one thread against the window with the
// default number of workers and with a single one. The three take turns within each run, so a slow
// spell does not fall on one column only. Both ratios are to the library: 0.50 means that the
// window took half its time. The stall is that of the runs with all workers.
void benchmarkAdding(const QStringList &paths)
{
    const int runs = 3;
    const int cores = RenderLimits::defaultWorkerCount();
    std::printf("\nAdding typical invoices (240 x 140 mm at 200 dpi), median of %d runs\n", runs);
    std::printf("(library: poppler alone on one thread, keeping its images; window: the whole add\n"
                " through %d render workers, and through one; stall: the event loop's longest gap)\n", cores);
    std::printf("%6s %11s %11s %7s %11s %7s %9s\n", "files", "library ms", "window ms", "ratio", "1 worker ms",
                "ratio", "stall ms");
    for (const int count : {10, 100}) {
        const QStringList files = paths.mid(0, count);
        QList<double> library, parallel, single, stalls;
        for (int run = 0; run < runs; ++run) {
            library.append(elapsedMs([&] { renderWithLibraryOnly(files); }));
            double stall = 0;
            parallel.append(addThroughWindow(files, cores, &stall));
            stalls.append(stall);
            single.append(addThroughWindow(files, 1));
        }
        const double alone = median(library);
        std::printf("%6d %11.0f %11.0f %7.2f %11.0f %7.2f %9.1f\n", count, alone, median(parallel),
                    median(parallel) / alone, median(single), median(single) / alone, median(stalls));
    }
}

// One row of the layout table. measureLayouts fills it while a window is open, and benchmarkScale
// prints the rows after its last window, so that they stand together below the main table.
struct LayoutFigures
{
    int invoices = 0;
    double switchMs = 0;   // median of switching to three, four and back to two per sheet
    double sheetMs = 0;    // per sheet painted on jumping to the middle, four per sheet
    int sheetsPainted = 0; // newly, on that jump
};

// Switches the layout through its buttons, then jumps to the middle of the preview in the
// four-up layout, where each sheet is painted from four kept invoices.
LayoutFigures measureLayouts(MainWindow &window)
{
    LayoutFigures figures;
    figures.invoices = int(window.invoices().count());
    QList<double> switches;
    // The order matters: the window comes with two per sheet, so each click changes the layout,
    // and the last one brings back the layout it began with. A click on the button already chosen
    // would have nothing to re-lay.
    for (const char *name : {"threePerSheetButton", "fourPerSheetButton", "twoPerSheetButton"}) {
        auto *button = window.findChild<QRadioButton *>(QLatin1String(name));
        // Until the visible sheets are painted and the sheets no longer needed are gone.
        switches.append(elapsedMs([&] {
            button->click();
            waitForVisibleSheets(window);
            // deleteLater() only posts an event. Sending those events here drops the old sheets at
            // once, so that their removal is part of the time and does not fall into the next
            // measurement.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }));
    }
    figures.switchMs = median(switches);

    window.findChild<QRadioButton *>(QStringLiteral("fourPerSheetButton"))->click();
    auto *preview = window.findChild<QScrollArea *>(QStringLiteral("previewArea"));
    QScrollBar *scrollBar = preview->verticalScrollBar();
    // Until the layout has placed the new sheets and the column can scroll.
    for (int round = 0; round < 100 && scrollBar->maximum() == 0; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QList<QLabel *> sheets = preview->widget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    // The sheets without a picture before the jump. Only these can be newly painted by it;
    // counting those painted earlier would make the time per sheet too small.
    QList<const QLabel *> blank;
    for (const QLabel *label : sheets) {
        if (label->pixmap().isNull())
            blank.append(label);
    }
    // No events are processed after the jump, so the sheets counted below are those painted within
    // setValue() itself, which is just what the clock covers.
    const double ms = elapsedMs([&] { scrollBar->setValue(scrollBar->maximum() / 2); });
    for (const QLabel *label : std::as_const(blank))
        figures.sheetsPainted += label->pixmap().isNull() ? 0 : 1;
    // 12 ms for 3 new sheets give 4 ms each. When the jump painted nothing new the figure is 0
    // instead of a division by zero.
    figures.sheetMs = figures.sheetsPainted > 0 ? ms / figures.sheetsPainted : 0;
    // Two per sheet again, and the four-up sheets dropped, because measureArranging and the export
    // go on with the same window.
    window.findChild<QRadioButton *>(QStringLiteral("twoPerSheetButton"))->click();
    waitForVisibleSheets(window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return figures;
}

// One row of the arranging table, filled by measureArranging for the same windows as
// LayoutFigures. zoomMs and sharpMs are two readings of one clock, so the second includes the
// first.
struct ArrangeFigures
{
    int invoices = 0;
    double selectMs = 0; // selecting one row in the list, until its sheet is outlined
    double moveMs = 0;   // Ctrl+↑ on it, until the visible sheets are painted again
    double sortMs = 0;   // sorting by amount from the menu, the same
    double frameMs = 0;  // the list scrolled by a page and painted, median of ten
    double zoomMs = 0;   // the preview zoomed from 100 to 200 %, the same
    double sharpMs = 0;  // and until they are painted sharp from the kept pages
};

// Arranges the list as the user does, each step timed to the visible sheets painted.
ArrangeFigures measureArranging(MainWindow &window)
{
    ArrangeFigures figures;
    figures.invoices = int(window.invoices().count());
    auto *list = window.findChild<FileListView *>(QStringLiteral("fileList"));
    // Row 500 of 1,000, or row 5 of 10. It has a row above it, which moving it up needs.
    const int middle = figures.invoices / 2;
    figures.selectMs = elapsedMs([&] {
        list->selectRows({middle});
        waitForVisibleSheets(window);
    });
    list->setFocus();
    figures.moveMs = elapsedMs([&] {
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
        waitForVisibleSheets(window);
    });
    auto *sortMenu = window.findChild<QMenu *>(QStringLiteral("sortMenu"));
    // The entry is found by its place, the third in the menu. A change in the order of the sort
    // menu has to be followed here and in benchmarkUndoRounds, or another order is measured under
    // this name.
    QAction *byAmount = sortMenu->actions().at(2);
    figures.sortMs = elapsedMs([&] {
        byAmount->trigger();
        waitForVisibleSheets(window);
    });
    QList<double> frames;
    for (int page = 0; page < 10; ++page) {
        frames.append(elapsedMs([&] {
            // repaint() paints before it returns, where update() would only ask for it, so the
            // frame is inside the time. The scroll bar stops at its maximum: in a list shorter
            // than ten pages, the later rounds paint the same last rows again.
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + list->viewport()->height());
            list->viewport()->repaint();
        }));
    }
    figures.frameMs = median(frames);
    auto *preview = window.findChild<SheetPreview *>();
    QElapsedTimer zooming;
    zooming.start();
    // Zooms around the middle of the viewport. The clock is not restarted afterwards: it is read
    // once when the visible sheets are painted and again when the sharpening is over.
    preview->setZoom(2, preview->viewport()->rect().center());
    waitForVisibleSheets(window);
    figures.zoomMs = zooming.nsecsElapsed() / 1e6;
    while (preview->isSharpening())
        QCoreApplication::processEvents();
    figures.sharpMs = zooming.nsecsElapsed() / 1e6;
    preview->zoomToFit();
    // Takes back two steps, the sort and then the move, so the window goes on to the removal and
    // the export with the order it had before.
    window.undoHistory().undo();
    window.undoHistory().undo();
    return figures;
}

// Exports through the window's button and save dialog.
double downloadThroughWindow(MainWindow &window, const QString &path, double *stall)
{
    // benchmarkScale exports to the same path for each count. With the earlier file gone, the file
    // found after the click is the one this export wrote.
    QFile::remove(path);
    DialogDriver dialogs;
    dialogs.saveAs(path);
    StallMeter meter;
    const double ms = elapsedMs([&] { window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click(); });
    *stall = meter.longestMs();
    if (!QFileInfo(path).isFile())
        std::printf("export failed: %s\n", qPrintable(path));
    return ms;
}

// Takes one window per count through a fixed course: add, rebuild the preview, switch layouts,
// arrange, remove one, export, clear. The peak is reset once, before the window opens, and read at
// the end, so it covers the whole course and not adding alone. Layout and arranging figures are
// gathered on the way and printed as tables of their own after the last count.
void benchmarkScale(const QString &dir, const QStringList &paths, const QList<int> &counts)
{
    std::printf("\nA month of invoices: one window per row, shown (offscreen)\n");
    std::printf("(add, preview, remove one, export: ms; peak: the window's resident peak, and the render\n"
                " workers' peaks added up, MiB; kept: bytes the window keeps per invoice)\n");
    std::printf("%9s %9s %10s %10s %10s %9s %12s %12s %10s %12s\n", "invoices", "add ms", "preview ms", "remove ms",
                "export ms", "stall ms", "peak window", "peak workers", "kept/inv", "after clear");
    QList<LayoutFigures> layouts;
    QList<ArrangeFigures> arrangements;
    for (const int count : counts) {
        // Copies under names of their own: one path added twice would collapse to one
        // invoice at the first removal.
        QStringList files;
        // The copies go through paths in turn: with 100 fixtures, copy-0100.pdf holds the same
        // invoice as copy-0000.pdf.
        for (int index = 0; index < count; ++index) {
            files.append(QStringLiteral("%1/copy-%2.pdf").arg(dir).arg(index, 4, 10, QLatin1Char('0')));
            QFile::copy(paths.at(index % paths.size()), files.last());
        }
        resetPeakMemory();
        MainWindow window;
        window.show();
        // Copies of the same hundred invoices: past a hundred, each repeats one before it.
        const double add = elapsedMs([&] { addAllowingRepeats(window, files); });
        QList<double> previews;
        for (int run = 0; run < 3; ++run)
            previews.append(elapsedMs([&] { window.updatePreview(); }));
        layouts.append(measureLayouts(window));
        arrangements.append(measureArranging(window));
        // Adds the original of the last fixture, whose path differs from that of every copy.
        // Removing by path then meets this single entry and leaves the list with count invoices,
        // as before. Only the removal is timed.
        addAllowingRepeats(window, {paths.last()});
        const double remove = elapsedMs([&] { window.removeFile(paths.last()); });
        double stall = 0;
        // Into a folder of its own: the save dialog lists the folder it opens in.
        QDir(dir).mkpath(QStringLiteral("out"));
        const double exportMs = downloadThroughWindow(window, dir + QStringLiteral("/out/month.pdf"), &stall);
        qsizetype kept = 0;
        for (const InvoiceImage &invoice : window.sheetOrderImages())
            kept += invoice.keptBytes();
        // The average over the images the window holds at this point, in whole bytes. The divisor
        // is at least 1, so an empty window gives 0.
        kept /= std::max<qsizetype>(1, window.sheetOrderImages().size());
        // Read while the window is open, because its workers end with it and a process that is
        // gone has no status to read.
        const double workers = workersPeakMiB();
        window.clearFiles();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The list is cleared and the deferred deletions are done by now, so the resident figure
        // in the last column is what stays behind after clearing. The peak still covers the time
        // before that.
        std::printf("%9d %9.0f %10.1f %10.1f %10.0f %9.1f %12.0f %12.0f %10lld %12.0f\n", count, add, median(previews),
                    remove, exportMs, stall, windowPeakMiB(), workers,
                    static_cast<long long>(kept),
                    windowResidentMiB());
        // Removed before the next count, which writes copies under the same names: QFile::copy
        // does not overwrite a file that exists.
        for (const QString &file : std::as_const(files))
            QFile::remove(file);
    }
    std::printf("\nLayouts of the same windows (switch: re-laying the preview for another number of\n"
                " invoices per sheet until the visible sheets are painted and the others gone, median of\n"
                " three switches; sheet: painting one sheet of four\n"
                " invoices on jumping to the middle of the preview)\n");
    std::printf("%9s %10s %10s %9s\n", "invoices", "switch ms", "sheet ms", "painted");
    for (const LayoutFigures &figures : std::as_const(layouts))
        std::printf("%9d %10.1f %10.1f %9d\n", figures.invoices, figures.switchMs, figures.sheetMs, figures.sheetsPainted);

    std::printf("\nArranging the same windows (select: a row in the middle, until its sheet is outlined;\n"
                " move: Ctrl+Up on it; sort: by amount from the menu; each until the visible sheets are\n"
                " painted; frame: the file list scrolled by a page and painted, median of ten; zoom: the\n"
                " preview from 100 to 200 %%, until the visible sheets are painted, and until they are sharp)\n");
    std::printf("%9s %10s %10s %10s %10s %10s %10s\n", "invoices", "select ms", "move ms", "sort ms", "frame ms",
                "zoom ms", "sharp ms");
    for (const ArrangeFigures &figures : std::as_const(arrangements))
        std::printf("%9d %10.1f %10.1f %10.1f %10.2f %10.1f %10.1f\n", figures.invoices, figures.selectMs,
                    figures.moveMs, figures.sortMs, figures.frameMs, figures.zoomMs, figures.sharpMs);
}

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
        MainWindow window;
        window.keepSession(store);
        QStringList files;
        // The same paths are used again and again: with 100 of them and a count of 1,000, each is
        // added ten times. Unlike in benchmarkScale no copies are needed, as nothing is removed by
        // path here.
        for (int index = 0; index < count; ++index)
            files.append(paths.at(index % paths.size()));
        addAllowingRepeats(window, files);
        firstSave = elapsedMs([&] { window.sessionKeeper()->saveNow(60'000); });
        // The window hands out its list read-only, while the command needs one it can change,
        // hence the cast. The command turns the invoice in the middle, and pushing it on the
        // history makes it a step like the user's own, which leaves the session a single change to
        // save.
        window.undoHistory().push(new TurnInvoices(const_cast<InvoiceList &>(window.invoices()), {count / 2}, 1));
        changeSave = elapsedMs([&] { window.sessionKeeper()->saveNow(60'000); });
    }
    // The first window closed with the block above. What it left to be deleted goes now, and freed
    // page memory is handed back, before the peak is reset. Otherwise the restored window would be
    // charged with the remains of the first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    returnFreedPageMemory();
    qint64 storeBytes = 0;
    // All files in the folder count, since SQLite can keep a journal or a log beside the database.
    for (const QFileInfo &file : QDir(dir + QStringLiteral("/session")).entryInfoList(QDir::Files))
        storeBytes += file.size();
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
    // Flushed by hand here and after each round. Output to a file or a pipe is buffered, and the
    // rows of a long run would otherwise appear only much later.
    std::fflush(stdout);
    QStringList files;
    for (int index = 0; index < count; ++index) {
        files.append(QStringLiteral("%1/round-%2.pdf").arg(dir).arg(index, 4, 10, QLatin1Char('0')));
        QFile::copy(paths.at(index % paths.size()), files.last());
    }
    // The resident memory before the window exists, as a base for the rows that follow.
    std::printf("%6s %12.0f\n", "before", windowResidentMiB());
    MainWindow window;
    window.show();
    auto *list = window.findChild<FileListView *>(QStringLiteral("fileList"));
    QAction *byAmount = window.findChild<QMenu *>(QStringLiteral("sortMenu"))->actions().at(2);
    for (int round = 1; round <= rounds; ++round) {
        addAllowingRepeats(window, files);
        byAmount->trigger();
        list->setFocus();
        list->selectRows({count / 2});
        // The key press moves the row in the middle, which was selected just before, up by one.
        // That puts one more step on the history besides adding and sorting.
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
        QList<qsizetype> everyTenth;
        // Rows 0, 10, 20 and so on: 100 rows of 1,000, spread over the whole list.
        for (qsizetype row = 0; row < window.invoices().count(); row += 10)
            everyTenth.append(row);
        list->selectRows(everyTenth);
        {
            // The driver must be waiting before the key is pressed, because the question is asked
            // inside keyClick(). Its block ends it before the list is cleared.
            DialogDriver confirm;
            confirm.press(QMessageBox::Yes);
            QTest::keyClick(list, Qt::Key_Delete);
        }
        window.clearFiles();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Read after the list has been cleared, so the pages counted here are kept for steps that
        // can be undone and not for invoices in the window.
        const UndoHistory &history = window.undoHistory();
        std::printf("%6d %12.0f %8d %12.1f\n", round, windowResidentMiB(), history.count(),
                    history.keptBytes() / 1048576.0);
        std::fflush(stdout);
    }
    // Emptying the history last shows, by the difference from the row above, how much of the
    // resident memory it was holding.
    window.undoHistory().clear();
    std::printf("%6s %12.0f\n", "forgot", windowResidentMiB());
    for (const QString &file : std::as_const(files))
        QFile::remove(file);
}

// Uses a window just to load the files and returns its images in the order of the sheets. The
// window and its workers are gone on return; the list is a value of its own and can be used by
// several benchmarks. Invoices that repeat are let through, which the callers that pass one path
// several times need.
QList<InvoiceImage> keptInvoices(const QStringList &paths)
{
    MainWindow window;
    addAllowingRepeats(window, paths);
    return window.sheetOrderImages();
}

// Measures an export that runs on a thread of its own while this thread runs an event loop. That
// loop is what lets the StallMeter tick: with a plain wait() there would be no ticks to measure.
// The invoices are used in turn until a run has count of them, so the list must not be empty. Time
// and stall are medians, the peak is the highest of the runs.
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
            // Each run starts from a fresh peak, but the invoices already kept stay resident and
            // remain part of the figure.
            resetPeakMemory();
            SheetsPdfExport pdfExport(path, sheets, 2);
            StallMeter meter;
            QThread *thread = QThread::create([&] { pdfExport.run(); });
            QEventLoop loop;
            // The loop belongs to this thread and the signal comes from the other, so quit() is
            // queued and takes effect even if the export is over before exec() begins.
            QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
            times.append(elapsedMs([&] {
                thread->start();
                loop.exec();
            }));
            // The signal comes shortly before the thread has really ended. Deleting the object
            // without this wait could hit a thread that still runs.
            thread->wait();
            delete thread;
            stalls.append(meter.longestMs());
            peak = std::max(peak, windowPeakMiB());
        }
        // Sheets are rounded up, two invoices to each: 50 invoices make (50 + 1) / 2 = 25. The
        // file is overwritten by each run, so its size is that of the last.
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
    // Without the queue the function ends here with a hint, and the benchmarks after it still run.
    if (!QPrinterInfo::availablePrinterNames().contains(queue)) {
        std::printf("no queue %s: run scripts/print-queues.sh as root\n", qPrintable(queue));
        return;
    }
    QList<double> printMs, exportMs;
    qint64 jobBytes = 0;
    const QString path = dir + QStringLiteral("/printed-sheets.pdf");
    for (int run = 0; run < 3; ++run) {
        // Printer and job are made anew for each run and before the clock starts, so the time is
        // that of job.run() alone.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue);
        printer.setPageSize(QPageSize(QPageSize::A4));
        SheetsPrintJob job(printer, invoices, SheetPlan(invoices.size(), 2));
        // Starts as something other than Printed, so only what run() returns can count as a
        // success.
        PrintResult result = PrintResult::Cancelled;
        printMs.append(elapsedMs([&] { result = job.run(); }));
        if (result != PrintResult::Printed)
            std::printf("printing failed: %s\n", qPrintable(job.failure()));
        jobBytes = job.handedOnBytes();
        // Uses the same invoices and the same two per sheet as the print plan, so both rows of the
        // table stand for the same work.
        exportMs.append(elapsedMs([&] { writeSheetsPdf(path, invoices, 2); }));
    }
    std::printf("%10s %10s %10s\n", "", "ms", "MiB");
    std::printf("%10s %10.0f %10.1f\n", "print", median(printMs), jobBytes / 1048576.0);
    std::printf("%10s %10.0f %10.1f\n", "export", median(exportMs), QFileInfo(path).size() / 1048576.0);
}

// Photos of invoices read by OCR: per photo and per scanned page against decoding or
// rendering it, and 40 photos added through the window end to end.
void benchmarkOcr(const QString &dir)
{
    QDir(dir).mkpath(QStringLiteral("photos"));
    QStringList photos;
    QList<QImage> pages;
    for (int number = 1; number <= 40; ++number) {
        const QImage page = renderFirstInvoicePage(
                Fixtures::write(dir, QStringLiteral("page-%1.pdf").arg(number), Fixtures::invoice(number)));
        // Five pages are kept as rendered, to be read without the photo's distortions and set
        // against the first five photos.
        if (number <= 5)
            pages.append(page);
        // The two arguments vary with the number, so that neighbouring photos differ: number 1
        // gives -0.8 and 1.3, number 5 gives -1.6 and 1.6. The first stays within -1.6 and 1.6,
        // the second within 1 and 1.6.
        photos.append(Fixtures::write(dir + QStringLiteral("/photos"), QStringLiteral("photo-%1.jpg").arg(number),
                                      Fixtures::photographed(page, (number % 5 - 2) * 0.8, 1 + (number % 3) * 0.3)));
    }
    setTextLineThreads(1); // as a worker reads
    ocrPageText(pages.first()); // the models loaded, as a worker has them after its first photo
    QList<double> decodeMs, photoOcrMs, renderMs, pageOcrMs;
    int totals = 0, fields = 0;
    for (int index = 0; index < 5; ++index) {
        QImage picture;
        decodeMs.append(elapsedMs([&] { picture = readInvoicePicture(photos.at(index)); }));
        std::optional<OcrText> text;
        photoOcrMs.append(elapsedMs([&] { text = ocrPageText(picture); }));
        // When the reader returns nothing the facts are empty: the photo adds nothing to the
        // counts of what was read, but its time stays in the median.
        const InvoiceFacts facts = text ? factsFromOcrText(text->words) : InvoiceFacts();
        if (qEnvironmentVariableIsSet("TAVREL_BENCH_SHOW_OCR") && text)
            std::printf("%s\n", qPrintable(pageLines(text->words).join(QLatin1Char('\n'))));
        totals += bool(facts.total);
        for (const FactField field : allFactFields())
            fields += hasFact(facts, field);
        renderMs.append(elapsedMs([&] { renderFirstInvoicePage(dir + QStringLiteral("/page-%1.pdf").arg(index + 1)); }));
        pageOcrMs.append(elapsedMs([&] { ocrPageText(pages.at(index)); }));
    }
    std::printf("\nOCR in this process, median of 5, ms (photo: a phone photo of an invoice, decoded;\n"
                " page: an invoice page at 200 dpi, rendered), and what it read of the photos\n");
    std::printf("%10s %10s %10s\n", "", "read", "OCR");
    std::printf("%10s %10.0f %10.0f\n", "photo", median(decodeMs), median(photoOcrMs));
    std::printf("%10s %10.0f %10.0f\n", "page", median(renderMs), median(pageOcrMs));
    std::printf("totals read: %d of 5; fields read: %d of 40 (type, code, number, date, buyer, amount, tax, total;\n"
                " these invoices print no seller label)\n", totals, fields);

    MainWindow window;
    window.show();
    settle(1000);
    const double addMs = elapsedMs([&] { window.addFiles(photos); });
    // addFiles returns when the photos are shown, with readings still pending. The second clock
    // covers only the rest, so the two are added to give the time from the start until everything
    // is read.
    const double readMs = addMs + elapsedMs([&] {
        while (window.invoices().ocrPendingCount() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    });
    int withTotal = 0, wrongTotals = 0;
    for (const InvoiceEntry &entry : window.invoices().entries()) {
        // The number is taken back from the file name: "photo-7.jpg" has the base name "photo-7",
        // and the part after the hyphen is 7. The total expected for it is (100 + 7) * 106 =
        // 11342. An entry without a total counts as missing, not as wrong.
        const int number = QFileInfo(entry.path).baseName().section(QLatin1Char('-'), 1).toInt();
        withTotal += bool(entry.facts.total);
        wrongTotals += entry.facts.total && *entry.facts.total != (100 + number) * 106;
    }
    double workerPeak = 0;
    // The largest single worker, not the sum as in workersPeakMiB(), since this figure is about
    // what one process needs.
    for (const qint64 pid : childProcesses())
        workerPeak = std::max(workerPeak, statusMiB(QString::number(pid), "VmHWM"));
    std::printf("Adding 40 photos through the window: all shown in %.0f ms, all read in %.0f ms; %lld added,\n"
                " %d with their total, %d of them wrong; the largest worker's peak %.0f MiB\n",
                addMs, readMs, static_cast<long long>(window.invoices().count()), withTotal, wrongTotals, workerPeak);
}

// A render worker on a 12-megapixel phone photo, rendered and then read by OCR, with its
// libraries given the threads of a machine of 2, 8 and 16 cores: its peak resident memory,
// its peak address space and the most it committed (what its limit counts). Then the
// pool's choice of workers and memory on machines of several sizes.
void benchmarkWorkers(const QString &dir)
{
    const Fixtures::InvoicePhoto photo = Fixtures::invoicePhotos().first();
    const QString path = Fixtures::write(dir, QStringLiteral("worker-photo.jpg"), photo.bytes);
    // A phone's 24-megapixel photo of the same invoice.
    const QString large = dir + QStringLiteral("/worker-photo-24mp.jpg");
    // 5712 x 4284 is about 24.5 million pixels. The aspect ratio is ignored so that exactly this
    // size results, whatever the shape of the photo.
    readInvoicePicture(path).scaled(5712, 4284, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(large, "jpg", 90);
    std::printf("\nOne worker on a phone photo (rendered, then read by OCR), MiB\n");
    std::printf("%12s %8s %10s %14s %12s %10s %8s\n", "photo", "threads", "resident", "address space", "committed",
                "read, ms", "total");
    // The photo as it is goes through 2, 8 and 16 threads, the enlarged one through 16 only. Each
    // row has a pool and so a worker of its own, because the peaks of a process would carry over
    // to the next row.
    for (const auto &[picture, threads] : QList<std::pair<QString, int>>{{path, 2}, {path, 8}, {path, 16}, {large, 16}}) {
        RenderLimits limits;
        limits.workerCount = 1;
        limits.threadsPerWorker = threads;
        // The memory limit is set to the highest allowed and the time raised to two minutes, so
        // that the row shows what the worker needs and not where a tighter limit would stop it.
        limits.workerMemoryBytes = RenderLimits::maxWorkerMemoryBytes;
        limits.timePerFile = std::chrono::minutes(2);
        RenderPool pool;
        pool.setLimits(limits);
        // The worker has to be up before its process number is looked for. value(0) would give 0
        // for an empty list, and all memory figures would then read 0.
        while (pool.readyWorkerCount() < 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The name has fifteen characters, as many as Linux keeps of a process's name.
        const QString worker = QString::number(childProcesses("tavrel-render-w").value(0));
        double committed = 0;
        QTimer sampler;
        // The kernel keeps a peak for resident memory and for address space, but none for VmData.
        // It is therefore read every 10 ms while the loops below process events, and the largest
        // reading is kept; a shorter rise between two readings does not show.
        QObject::connect(&sampler, &QTimer::timeout, [&] { committed = std::max(committed, statusMiB(worker, "VmData")); });
        sampler.start(10);
        std::optional<LoadedInvoice> rendered;
        std::optional<OcrReading> read;
        // The slots only store the answers, and the loops below watch the two optionals. Both are
        // captured by reference and are declared after the pool, so the waits have to end before
        // this round does.
        QObject::connect(&pool, &RenderPool::finished, [&](quint32, const LoadedInvoice &invoice) { rendered = invoice; });
        QObject::connect(&pool, &RenderPool::readingFinished,
                         [&](quint32, const OcrReading &reading) { read = reading; });
        QElapsedTimer clock;
        clock.start();
        pool.submit(picture, QSize(600, 600));
        while (!rendered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // An invoice that came back null has no image to read. Neither the reading nor the wait
        // for it takes place then, and the row says "unread".
        if (!rendered->isNull())
            pool.submitReading(rendered->image);
        while (!rendered->isNull() && !read)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Counted from handing in the file, so it includes rendering as well as reading.
        const qint64 readMs = clock.elapsed();
        InvoiceFacts facts = read && read->read ? read->read->facts : InvoiceFacts();
        facts.completeFigures(); // as the list shows them
        const std::optional<qint64> total = facts.total;
        const QImage decoded = readInvoicePicture(picture);
        // The enlarged picture is made from the same photo, so one printed total serves to judge
        // all rows. The decoded size is worked out in this process and adds nothing to the
        // worker's figures.
        std::printf("%12s %8d %10.0f %14.0f %12.0f %10lld %8s\n",
                    qPrintable(QStringLiteral("%1x%2").arg(decoded.width()).arg(decoded.height())), threads,
                    statusMiB(worker, "VmHWM"),
                    statusMiB(worker, "VmPeak"), committed, static_cast<long long>(readMs),
                    !total ? "unread" : total == photo.printed.total ? "right" : "wrong");
    }
    std::printf("\nThe pool's choice: workers, and the memory each may commit\n");
    std::printf("%6s %8s %8s %10s\n", "cores", "GB", "workers", "MiB each");
    for (const auto &[cores, gigabytes] : QList<std::pair<int, int>>{{2, 8}, {4, 8}, {8, 16}, {16, 32}, {64, 64}}) {
        // Widened to 64 bits before the shift, since 8 << 30 is 8,589,934,592 and does not fit an
        // int. The shift by 20 below turns bytes into MiB.
        const RenderLimits limits = RenderLimits::forMachine(cores, qint64(gigabytes) << 30);
        std::printf("%6d %8d %8d %10lld\n", cores, gigabytes, limits.workerCount,
                    static_cast<long long>(limits.workerMemoryBytes >> 20));
    }
}

// The pictures people hand in (photos of paper invoices, a scan, screenshots, a roll
// invoice), each read on one worker's share: the facts read and wrong of those printed,
// and the time OCR takes beside decoding.
void benchmarkRealisticPhotos(const QString &dir, OcrReader reader)
{
    // The text-line models are measured only where they are the reader available; otherwise the
    // function returns without printing anything.
    if (reader == OcrReader::None || (reader == OcrReader::TextLineModels && availableOcrReader() != reader))
        return;
    setTextLineThreads(1); // as a worker reads
    // A blank picture is read first, so that loading the models is not charged to the first photo.
    readFactsByOcr(Fixtures::solidImage(QSize(2000, 1200), Qt::white), reader); // the models loaded
    int printedFields = 0, readFields = 0, wrongFields = 0, totals = 0, readTotals = 0, wrongTotals = 0;
    QList<double> ocrMs;
    std::printf("\nRealistic pictures read by %s (fields read/wrong of those printed; ms to decode, to read)\n",
                reader == OcrReader::TextLineModels ? "the text-line models (PP-OCR)" : "Tesseract");
    for (int variant = 0; variant < 2; ++variant) {
        for (const Fixtures::InvoicePhoto &photo : Fixtures::invoicePhotos(variant)) {
            // The variable names a folder in which to keep the pictures for a look at them;
            // without it they go to the benchmark's own. The variant leads the file name, so that
            // the two sets do not overwrite each other there.
            const QString path = Fixtures::write(qEnvironmentVariable("TAVREL_BENCH_PHOTO_DIR", dir),
                                                 QStringLiteral("%1-%2").arg(variant).arg(photo.name), photo.bytes);
            RenderedInvoice invoice;
            const double decodeMs = elapsedMs([&] { invoice = renderFirstInvoice(path); });
            // Works on the invoice that rendering has just produced and completes its facts in
            // place. The clock covers this step alone, decoding having been timed before it.
            ocrMs.append(elapsedMs([&] { completeByOcr(invoice, reader); }));
            if (qEnvironmentVariableIsSet("TAVREL_BENCH_SHOW_OCR")) {
                if (const std::optional<OcrText> text = ocrPageTextBy(reader, invoice.page))
                    std::printf("%s\n", qPrintable(pageLines(text->words).join(QLatin1Char('\n'))));
            }
            int read = 0, wrong = 0, printed = 0;
            for (const FactField field : allFactFields()) {
                // Only facts that the picture shows are judged. One that is read although it is
                // not printed counts neither as read nor as wrong.
                if (!hasFact(photo.printed, field))
                    continue;
                ++printed;
                if (!hasFact(invoice.facts, field)) {
                    if (qEnvironmentVariableIsSet("TAVREL_BENCH_SHOW_OCR"))
                        std::printf("    unread: %s\n", qPrintable(factText(photo.printed, field)));
                    continue;
                }
                ++read;
                // Compared as the text a user would see. A wrong fact is counted as read too: with
                // 8 printed, 7 found and one of these differing, the row says 7/8 read, 1 wrong.
                if (factText(invoice.facts, field) != factText(photo.printed, field)) {
                    ++wrong;
                    if (qEnvironmentVariableIsSet("TAVREL_BENCH_SHOW_OCR"))
                        std::printf("    wrong: %s instead of %s\n", qPrintable(factText(invoice.facts, field)),
                                    qPrintable(factText(photo.printed, field)));
                }
            }
            printedFields += printed;
            readFields += read;
            wrongFields += wrong;
            ++totals;
            readTotals += bool(invoice.facts.total);
            // A total that was not found is missing, not wrong, so its presence is asked for
            // first. Without that, an empty optional would differ from the printed total and be
            // counted.
            wrongTotals += invoice.facts.total && invoice.facts.total != photo.printed.total;
            std::printf("%-42s %2d/%d read, %d wrong, total %-3s %6.0f %7.0f\n", qPrintable(QFileInfo(path).fileName()), read,
                        printed, wrong, invoice.facts.total ? "yes" : "no", decodeMs, ocrMs.last());
        }
    }
    std::printf("fields: %d of %d read, %d wrong; totals: %d of %d read, %d wrong; OCR median %.0f ms, slowest %.0f ms per picture\n",
                readFields, printedFields, wrongFields, readTotals, totals, wrongTotals, median(ocrMs),
                *std::max_element(ocrMs.cbegin(), ocrMs.cend()));
}

// The command line merging 100 invoices into a PDF, against the window adding and
// exporting the same, and the command line's peak memory (its largest process).
void benchmarkCommandLine(const QString &dir, const QStringList &paths)
{
    const QString output = dir + QStringLiteral("/command-line.pdf");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The platform set for this process is taken out of the child's environment, so the command
    // line starts as it would from a shell that does not choose one.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QList<double> commandMs, windowMs;
    long peakKiB = 0;
    for (int run = 0; run < 3; ++run) {
        QProcess merge;
        merge.setProcessEnvironment(environment);
        // The whole life of the process is timed, from starting it to its end, with a limit of
        // 600,000 ms, which is ten minutes.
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
        // Covers adding and writing together, to match the command line, which does both in one
        // run. Repeats must be allowed, or the question about recorded invoices would hold up the
        // run.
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

// The summary of 1,000 invoices written alone, against the sheets of the same invoices.
void benchmarkSummary(const QString &dir, const QList<InvoiceImage> &invoices)
{
    constexpr int count = 1000;
    QList<SummarySheet::Row> rows;
    InvoiceSums sums;
    QList<InvoiceImage> sheets;
    for (int index = 0; index < count; ++index) {
        // Each row gets a number of its own, 15 fixed digits and the index padded to five, and one
        // of seven company names in turn.
        rows.append({QStringLiteral("2025-03-08"), QStringLiteral("254420000001234%1").arg(index, 5, 10, QLatin1Char('0')),
                     QStringLiteral("广州丙丁信息技术服务有限公司第%1分公司").arg(index % 7),
                     QStringLiteral("电子发票（普通发票）"), qint64(10600 + index)});
        ++sums.invoices;
        sums.total = addedAmount(sums.total, 10600 + index);
        // The images are used in turn, so a hundred kept invoices appear ten times each among the
        // 1,000 that are laid on the sheets.
        sheets.append(invoices.at(index % invoices.size()));
    }
    // Made once before the clock starts and shared by the three runs. It is const, so no run can
    // change what the next one writes.
    const auto summary = std::make_shared<const SummarySheet>(rows, sums);
    const QString summaryPath = dir + QStringLiteral("/summary.pdf");
    const QString sheetsPath = dir + QStringLiteral("/sheets.pdf");
    QList<double> summaryMs, sheetsMs;
    for (int run = 0; run < 3; ++run) {
        // With an empty list of invoices the file holds the summary's pages and nothing else,
        // which also makes its size comparable with that of the sheets.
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

// Records with numbers of their own, from first on.
QList<LedgerRecord> ledgerRecords(int first, int count)
{
    QList<LedgerRecord> records;
    records.reserve(count);
    // Taken once, so all records of a call carry the same time and building them does not ask the
    // clock each time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The counter is padded to ten digits behind ten fixed ones: 1000 gives 25442000000000001000.
    // Two calls with ranges that do not overlap therefore make different numbers, and a call with
    // the same number makes the same facts again, which the look-ups below rely on to get the key
    // of a recorded invoice.
    for (int at = first; at < first + count; ++at) {
        InvoiceFacts facts;
        facts.type = QStringLiteral("电子发票（普通发票）");
        facts.number = QStringLiteral("2544200000%1").arg(at, 10, 10, QLatin1Char('0'));
        facts.issueDate = QStringLiteral("2026-11-03");
        facts.seller = QStringLiteral("广州丙丁服务有限公司");
        facts.buyer = QStringLiteral("深圳市甲乙科技有限公司");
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
    const double recordMs = elapsedMs([&] { store.record(ledgerRecords(0, 1000), &error); });
    // Fills the ledger in blocks of 10,000 from number 1,000 on. The last block begins at 91,000
    // and is cut to 9,000, so that exactly 100,000 records have been handed over.
    for (int first = 1000; first < ledgerSize; first += 10'000)
        store.record(ledgerRecords(first, std::min(10'000, ledgerSize - first)), &error);
    QList<double> single;
    // Steps of 7919 modulo 200,000 scatter the probes over twice the range recorded: probe 1 looks
    // for number 7919, which is there, probe 13 for 102,947, which is not. The key is made before
    // the clock starts.
    for (int probe = 0; probe < 200; ++probe) {
        const QString key = ledgerRecords((probe * 7919) % (2 * ledgerSize), 1).first().key; // half of them absent
        single.append(elapsedMs([&] { store.find({key}, &error); }));
    }
    QStringList batch;
    // Numbers 99,980 to 100,019, so the batch also mixes 20 recorded invoices with 20 that are
    // absent.
    for (const LedgerRecord &record : ledgerRecords(ledgerSize - 20, 40))
        batch.append(record.key);
    const double batchMs = elapsedMs([&] { store.find(batch, &error); });
    // Sorted so that last() is the slowest look-up; median() would sort only its own copy.
    std::sort(single.begin(), single.end());
    std::printf("%12s %14.1f %14.2f %14.2f %14.1f %s\n", name, recordMs, median(single), single.last(), batchMs,
                qPrintable(error));
}

// Runs the same measurements on a local SQLite ledger in dir and, where the environment describes
// a server, on a shared PostgreSQL one. A store that cannot be opened gives a line with its error
// in place of figures and does not stop the other.
void benchmarkLedger(const QString &dir)
{
    std::printf("\nThe ledger (ms): recording 1,000 invoices; looking up one added invoice among 100,000 (median, "
                "slowest of 200); a batch of 40\n");
    std::printf("%12s %14s %14s %14s %14s\n", "", "record 1,000", "look-up", "slowest", "batch of 40");
    QString error;
    if (const auto local = LedgerStore::openLocal(dir + QStringLiteral("/ledger.sqlite"), &error))
        benchmarkLedgerStore("SQLite", *local);
    else
        std::printf("%12s %s\n", "SQLite", qPrintable(error));
    const QString described = qEnvironmentVariable("TAVREL_TEST_POSTGRES");
    if (described.isEmpty()) {
        std::printf("%12s no server (scripts/bench.sh starts one)\n", "PostgreSQL");
        return;
    }
    // The description is a list of name=value parts separated by semicolons. Each is cut at its
    // first equals sign only, so "user=a=b" gives the value "a=b"; a semicolon cannot be part of a
    // value. A part left out comes back empty, and a missing port as 0.
    QHash<QString, QString> parts;
    for (const QString &part : described.split(QLatin1Char(';')))
        parts.insert(part.section(QLatin1Char('='), 0, 0), part.section(QLatin1Char('='), 1));
    const SharedLedgerSettings server{parts.value(QStringLiteral("host")), parts.value(QStringLiteral("port")).toInt(),
                                      parts.value(QStringLiteral("dbname")), parts.value(QStringLiteral("user")),
                                      parts.value(QStringLiteral("password"))};
    if (const auto shared = LedgerStore::openShared(server, &error))
        benchmarkLedgerStore("PostgreSQL", *shared);
    else
        std::printf("%12s %s\n", "PostgreSQL", qPrintable(error));
}

} // namespace

// A later start handing a file to the window that runs: from starting it to its end, as a
// file manager's "open with" does while the window is open.
void benchmarkHandOff(const QString &file)
{
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // This process is the window: with the program's settings, its socket is the program's.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    QList<double> times;
    {
        WindowHandOff window;
        // This process has to hold the window's place before the first later start, which then
        // finds a running window to hand its file to.
        if (!window.becomeTheWindow({})) {
            std::printf("\nA window of this user runs already: the hand-off is not measured.\n");
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The later starts need no display this way, and use the same platform on whatever desktop
        // the benchmark runs.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (int run = 0; run < 5; ++run) {
            QProcess laterStart;
            laterStart.setProcessEnvironment(environment);
            // The window answers from its event loop, which goes on meanwhile.
            QEventLoop ended;
            // Connected before the process starts. Waiting in an event loop rather than with
            // waitForFinished() is what lets this process answer while the other one runs.
            QObject::connect(&laterStart, &QProcess::finished, &ended, &QEventLoop::quit);
            times.append(elapsedMs([&] {
                laterStart.start(programBeside(QStringLiteral("tavrel")), {file});
                ended.exec();
            }));
        }
    }
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    std::printf("\nA later start handing a file to the window (ms, from its start to its end, median of 5)\n"
                "%10.0f\n",
                median(times));
}

// Makes the fixtures, then runs either the one benchmark named by an argument or all of them. The
// modes are tested in the order written here, not in that of the command line, and each returns,
// so of two names given only the one tested first takes effect. "quick" is no mode of its own: it
// only makes the full run smaller.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    prepareProcess(); // as the program does
    const bool quick = application.arguments().contains(QStringLiteral("quick"));
    // Holds all fixtures and results and is removed with its contents when main returns, whichever
    // mode was run.
    QTemporaryDir dir;
    // The ledger of the benchmark's own, empty: the same invoices are merged again and
    // again, and the user's ledger is left alone.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    std::printf("Preparing fixtures...\n");
    // Made here because the 300 further invoices of the full run are written into this folder
    // under names that the first hundred also use.
    QDir(dir.path()).mkpath(QStringLiteral("more"));
    const QStringList invoices = writeInvoices(dir.path(), 100, [](int number) { return Fixtures::invoice(number); });

    if (application.arguments().contains(QStringLiteral("handoff"))) {
        benchmarkHandOff(invoices.first());
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("cli"))) {
        benchmarkCommandLine(dir.path(), invoices);
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("photos"))) {
        benchmarkRealisticPhotos(dir.path(), OcrReader::TextLineModels);
        benchmarkRealisticPhotos(dir.path(), OcrReader::Tesseract);
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("ocr"))) {
        benchmarkOcr(dir.path());
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("workers"))) {
        benchmarkWorkers(dir.path());
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("summary"))) {
        benchmarkSummary(dir.path(), keptInvoices(invoices));
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("facts"))) {
        benchmarkDataFacts(dir.path());
        benchmarkFacts(invoices);
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("print"))) {
        benchmarkPrinting(dir.path(), keptInvoices(invoices));
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("endtoend"))) {
        // The arguments other than the mode's own name are taken as names of sets: "endtoend
        // dense" measures that set alone, and "endtoend" by itself leaves the list empty, which
        // means all of them.
        QStringList sets = application.arguments().mid(1);
        sets.removeAll(QStringLiteral("endtoend"));
        benchmarkEndToEnd(dir.path(), sets);
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("ofd"))) {
        // Runs first in this mode and in the full run, since its first row stands for the first
        // window this process opens. A benchmark with a window before it would warm up what that
        // row is meant to show.
        benchmarkFirstOfd(dir.path());
        benchmarkOfd(dir.path(), invoices);
        benchmarkEndToEnd(dir.path());
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("ledger"))) {
        benchmarkLedger(dir.path());
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("month"))) {
        // Does not look at "quick": this mode is the 1,000-invoice run.
        benchmarkScale(dir.path(), invoices, {1000});
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("session"))) {
        benchmarkSession(dir.path(), invoices, 1000);
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("undo"))) {
        benchmarkUndoRounds(dir.path(), invoices, 1000, 10);
        return 0;
    }
    benchmarkFirstOfd(dir.path());
    benchmarkHandOff(invoices.first());
    benchmarkAdding(invoices);
    benchmarkEndToEnd(dir.path());
    benchmarkFacts(invoices);
    benchmarkDataFacts(dir.path());
    benchmarkOfd(dir.path(), invoices);
    // The quick run stops at 100 invoices here and uses 100 instead of 1,000 in the two benchmarks
    // after it.
    benchmarkScale(dir.path(), invoices, quick ? QList<int>{10, 100} : QList<int>{10, 100, 1000});
    benchmarkUndoRounds(dir.path(), invoices, quick ? 100 : 1000, 10);
    benchmarkSession(dir.path(), invoices, quick ? 100 : 1000);

    // Numbered from 1001 to 1300, so these invoices differ from the first hundred. They are loaded
    // once, and the list kept from them serves export, printing and summary.
    const QStringList more = writeInvoices(dir.path() + QStringLiteral("/more"), 300, [](int number) { return Fixtures::invoice(1000 + number); });
    const QList<InvoiceImage> moreKept = keptInvoices(more);
    benchmarkExport(dir.path(), QStringLiteral("typical text-like invoices"), moreKept, {10, 50, 300});
    // mid() takes at most the first 100, which make 50 sheets; the full 300 are left to the
    // export.
    benchmarkPrinting(dir.path(), moreKept.mid(0, 100));
    benchmarkSummary(dir.path(), moreKept);
    benchmarkOcr(dir.path());
    benchmarkWorkers(dir.path());
    benchmarkRealisticPhotos(dir.path(), OcrReader::TextLineModels);
    benchmarkRealisticPhotos(dir.path(), OcrReader::Tesseract);
    benchmarkCommandLine(dir.path(), invoices);
    benchmarkLedger(dir.path());
    // One page, listed ten times, makes a run of ten photographic invoices on five sheets, to be
    // set against the ten text-like ones above.
    const QString photo = Fixtures::write(dir.path(), QStringLiteral("photo.pdf"), Fixtures::photographicPage());
    benchmarkExport(dir.path(), QStringLiteral("photographic pages"), keptInvoices(QStringList(10, photo)), {10});
    return 0;
}
