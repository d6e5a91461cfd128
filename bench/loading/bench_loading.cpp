// Adding invoices through the window: the first OFD, a later start handing files over,
// adding and previewing, end to end against the PDF library alone and pdftoppm, OFD, and
// a month of 1,000 invoices. Modes: handoff, endtoend [SET...], ofd, month, quick.

#include "bench/common/benchmarking.h"
#include "keptpage/pagebudget.h"
#include "settings/programsettings.h"

#include <QPainter>

namespace {

// The first OFD invoice after the window opens, against the tenth.
void benchmarkFirstOfd(const QString &dir)
{
    // The same ten files serve every run; only the windows and the pool are new each time.
    const QStringList ofds = writeOfdInvoices(dir, 10);
    std::printf("\nThe first OFD invoice after the window opens, against the tenth (ms, from the\n"
                " call to the sheet painted; at once: added as the window opens, its workers still\n"
                " starting; after 1 s: added once they are up and warm; pool: the render pool alone,\n"
                " one file at a time; run 1 is this process's first window)\n");
    std::printf("%6s %10s %12s %8s %12s %12s\n", "run", "at once", "after 1 s", "tenth", "pool first", "pool tenth");
    for (int run = 1; run <= 3; ++run) {
        // Kept outside the block, which closes the first window and so ends its workers before the
        // second one starts its own.
        double atOnce = 0;
        {
            MainWindow window;
            window.show();
            atOnce = elapsedMs([&] {
                // No settling before this: the time includes whatever start-up of the workers the
                // file has to wait for.
                window.addFiles(ofds.mid(0, 1));
                waitForVisibleSheets(window);
            });
        }
        MainWindow window;
        window.show();
        // Gives the second window's workers a second to start, so that the next time leaves their
        // start-up out.
        settle(1000);
        const double afterIdle = elapsedMs([&] {
            window.addFiles(ofds.mid(0, 1));
            waitForVisibleSheets(window);
        });
        // Files 2 to 9, untimed, so that the file at index 9 is the tenth this window adds.
        window.addFiles(ofds.mid(1, 8));
        const double tenth = elapsedMs([&] {
            window.addFiles(ofds.mid(9, 1));
            waitForVisibleSheets(window);
        });
        // Measured while the second window is still open but idle; the pool brings workers of its
        // own.
        const QList<double> pool = poolTimesPerFile(ofds);
        std::printf("%6d %10.0f %12.0f %8.0f %12.1f %12.1f\n", run, atOnce, afterIdle, tenth, pool.first(), pool.last());
    }
}

// Declared ahead because the overload below, which takes the folder, calls it before its
// definition. The two differ in their first argument: a set's name here, a folder there.
void benchmarkEndToEnd(const char *set, const QStringList &paths, const QString &imageDir);

// Declared ahead for the same reason; it is defined after its caller.
void benchmarkWorkerSteps(const char *set, const QStringList &paths);

// Adding A4 invoices as the user does, from accepting the open dialog to the last
// visible sheet painted, against the PDF library alone, and where the time goes; only
// the sets named in only, where it names any.
void benchmarkEndToEnd(const QString &dir, const QStringList &only = {})
{
    struct Set
    {
        const char *name;
        QString folder;
        std::function<QByteArray(int)> make;
    };
    // The name is what the command line and the tables use, the folder keeps the sets' equally
    // named files apart, and make turns an invoice's number into the bytes of its PDF.
    const QList<Set> allSets = {{"Chinese", QStringLiteral("a4"), Fixtures::a4Invoice},
                                {"foreign", QStringLiteral("a4-foreign"), Fixtures::a4ForeignInvoice},
                                {"dense", QStringLiteral("a4-dense"), Fixtures::denseA4Invoice},
                                {"real-like", QStringLiteral("a4-real-like"), Fixtures::realLikeA4Invoice}};
    QList<Set> sets;
    // An empty list takes all the sets. A name that matches none is passed over, so naming only
    // unknown sets leaves the tables without rows.
    std::copy_if(allSets.cbegin(), allSets.cend(), std::back_inserter(sets), [&only](const Set &set) {
        return only.isEmpty() || only.contains(QLatin1String(set.name));
    });
    QList<QStringList> files;
    // The files are written for all chosen sets first, so files.at(n) belongs to sets.at(n) in the
    // loops below and no writing falls within a timing.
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
    // One list per step, each with one entry per file, so a median is taken over the files and not
    // over repeated runs.
    QList<double> render, text, facts, attachments, ink, pack, packPage, hash, whole;
    for (const QString &path : paths) {
        // Opened outside the timings; the first render below works on an already open document.
        const std::unique_ptr<InvoicePdf> pdf = InvoicePdf::open(path);
        int page = -1;
        QImage image;
        QList<PageText> texts;
        // Rendering has to come first: it fills in image for the ink and pack steps and page, -1
        // until then, for the text step.
        render.append(elapsedMs([&] { image = pdf->renderFirstValidPage(&page); }));
        text.append(elapsedMs([&] { texts = pdf->pageText(page); }));
        facts.append(elapsedMs([&] { factsFromPageText(texts); }));
        // Reads attachments up to a limit of 4 << 20, that is 4,194,304 bytes.
        attachments.append(elapsedMs([&] { pdf->xmlAttachments(qsizetype(4) << 20); }));
        // The scale is in pixels per millimetre: dots per inch over 25.4, so 200 dpi would be
        // about 7.87.
        ink.append(elapsedMs([&] { inkBounds(image, invoiceDpi / 25.4); }));
        // Packed with a preview of up to 600 x 600 here and, on the next line, with an empty size
        // for the page alone; the difference is what the preview costs.
        pack.append(elapsedMs([&] { InvoiceImage::fromImage(image, QSize(600, 600)); }));
        packPage.append(elapsedMs([&] { InvoiceImage::fromImage(image, QSize()); }));
        hash.append(elapsedMs([&] { contentHashOf(path); }));
        // Starts again from the path, so it opens the file itself. It is a measurement of its own
        // and not the sum of the columns before it.
        whole.append(elapsedMs([&] { renderFirstInvoice(path); }));
    }
    std::printf("%12s %8.1f %8.1f %8.2f %8.2f %8.2f %8.1f %8.1f %8.2f %8.1f\n", set, median(render), median(text),
                median(facts), median(attachments), median(ink), median(pack), median(packPage), median(hash),
                median(whole));
}

void benchmarkEndToEnd(const char *set, const QStringList &paths, const QString &imageDir)
{
    // Each list gets one value per run, and the row shows the medians, so a column's value may
    // come from another run than its neighbour's.
    QList<double> pdftoppm, library, pool, committed, shown, windowMs, workersMs;
    for (int run = 0; run < 3; ++run) {
        pdftoppm.append(pdftoppmSeriallyMs(paths, imageDir));
        library.append(elapsedMs([&] { renderWithLibraryOnly(paths); }));
        {
            // The pool ends with this block. Its workers are children of this process as well, and
            // would otherwise be counted in the window's worker time below.
            RenderPool renderPool;
            renderPool.startWorkers();
            settle(1000);
            int answered = 0;
            QObject::connect(&renderPool, &RenderPool::finished, [&answered] { ++answered; });
            // All the files are submitted before the first wait, so the workers can share them.
            // This is throughput, unlike the pool times of one file at a time.
            pool.append(elapsedMs([&] {
                for (const QString &path : paths)
                    renderPool.submit(path, QSize(600, 600));
                while (answered < paths.size())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }));
        }
        MainWindow window;
        window.show();
        // The window's workers are up before the dialog opens, as they would be for a user who
        // takes a moment to pick files.
        settle(1000);
        QElapsedTimer clock;
        double windowBefore = 0, workersBefore = 0;
        DialogDriver dialogs;
        // This runs while the click below is still in progress, with the open dialog waiting. The
        // clock and the two processor readings are therefore taken just before accepting, and
        // building the dialog costs nothing in the figures.
        dialogs.answer([&](QWidget *dialog) {
            auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
            // The file dialog takes several names in one line when each is in quotes, such as
            // "a.pdf" "b.pdf".
            QStringList quoted;
            for (const QString &path : paths)
                quoted.append(QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"'));
            // The folder is set before the names, which are typed without a path and are looked up
            // in it.
            fileDialog->setDirectory(QFileInfo(paths.first()).absolutePath());
            fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(quoted.join(QLatin1Char(' ')));
            clock.start();
            windowBefore = windowProcessorMs();
            workersBefore = workersProcessorMs();
            // QFileDialog makes accept protected, while QDialog has it public. The call is
            // virtual, so the file dialog's own accept still runs.
            static_cast<QDialog *>(fileDialog)->accept();
        });
        // Returns after the dialog is accepted and the batch is added, so the next line reads the
        // time to the batch's end.
        window.findChild<QPushButton *>(QStringLiteral("uploadButton"))->click();
        committed.append(clock.nsecsElapsed() / 1e6);
        // Read before the wait for the sheets, so painting them is not included. Over 40 files,
        // 2,000 ms of processor time come to 50 ms a page.
        windowMs.append((windowProcessorMs() - windowBefore) / double(paths.size()));
        workersMs.append((workersProcessorMs() - workersBefore) / double(paths.size()));
        waitForVisibleSheets(window);
        shown.append(clock.nsecsElapsed() / 1e6);
        // Says so when the window holds fewer or more invoices than files, since the row's times
        // would then not compare with the others.
        if (window.invoices().count() != paths.size())
            std::printf("only %lld of %lld added\n", static_cast<long long>(window.invoices().count()),
                        static_cast<long long>(paths.size()));
    }
    // The library and pdftoppm medians are the two yardsticks the ratio rows divide by.
    const double alone = median(library);
    const double yardstick = median(pdftoppm);
    // The last column is the window's share of both: 10 ms in the window and 40 in the workers
    // give 100 * 10 / 50, or 20 %.
    std::printf("%12s %10.0f %10.0f %10.0f %10.0f %10.0f %10.1f %10.1f %10.0f\n", set, yardstick, alone, median(pool),
                median(committed), median(shown), median(windowMs), median(workersMs),
                100 * median(windowMs) / (median(windowMs) + median(workersMs)));
    std::printf("%12s %10s %10s %10.2f %10.2f %10.2f\n", "of library", "", "", median(pool) / alone,
                median(committed) / alone, median(shown) / alone);
    // Zero means that pdftoppm is not installed; the row is then left out, as there is nothing to
    // divide by.
    if (yardstick > 0)
        std::printf("%12s %10s %10s %10.2f %10.2f %10.2f\n", "of pdftoppm", "", "", median(pool) / yardstick,
                    median(committed) / yardstick, median(shown) / yardstick);
}

void benchmarkOfd(const QString &dir, const QStringList &pdfs)
{
    std::printf("\nAdding OFD invoices against the same invoices as PDF (240 x 140 mm), through the\n"
                "window and its workers, median of 3 runs\n");
    std::printf("%6s %9s %9s %7s\n", "files", "PDF ms", "OFD ms", "ratio");
    const QStringList ofds = writeOfdInvoices(dir, 100);
    // The first ten files of each kind, then a hundred; the smaller batch shows costs that do not
    // grow with the files.
    for (const int count : {10, 100}) {
        QList<double> pdf, ofd;
        // PDF and OFD take turns within a run, so a slow spell of the machine is likelier to touch
        // both than to tilt the ratio.
        for (int run = 0; run < 3; ++run) {
            pdf.append(addThroughWindow(pdfs.mid(0, count), RenderLimits::defaultWorkerCount()));
            ofd.append(addThroughWindow(ofds.mid(0, count), RenderLimits::defaultWorkerCount()));
        }
        // The ratio is OFD over PDF: 1.50 would mean that OFD takes half as long again.
        std::printf("%6d %9.0f %9.0f %7.2f\n", count, median(pdf), median(ofd), median(ofd) / median(pdf));
    }
}

void benchmarkAdding(const QStringList &paths)
{
    const int runs = 3;
    // The same default worker count is used for the parallel column and named in the heading.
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
            // Only the add with the full number of workers reports its stall; the one with a
            // single worker passes no place for it.
            parallel.append(addThroughWindow(files, cores, &stall));
            stalls.append(stall);
            single.append(addThroughWindow(files, 1));
        }
        // Both ratios are against the library alone: below 1 the window is faster than one thread
        // of the library, above 1 slower.
        const double alone = median(library);
        std::printf("%6d %11.0f %11.0f %7.2f %11.0f %7.2f %9.1f\n", count, alone, median(parallel),
                    median(parallel) / alone, median(single), median(single) / alone, median(stalls));
    }
}

// One window's layout timings, kept by benchmarkScale until its main table is complete and then
// printed as a table of their own.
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
    // The order matters: from two per sheet, each click changes the layout. Clicking a button
    // already chosen would time next to nothing.
    for (const char *name : {"threePerSheetButton", "fourPerSheetButton", "twoPerSheetButton"}) {
        auto *button = window.findChild<QRadioButton *>(QLatin1String(name));
        // Until the visible sheets are painted and the sheets no longer needed are gone.
        switches.append(elapsedMs([&] {
            button->click();
            waitForVisibleSheets(window);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }));
    }
    // The middle of three values, so one slow switch does not show.
    figures.switchMs = median(switches);

    // Back to four per sheet, untimed, for the jump that follows.
    window.findChild<QRadioButton *>(QStringLiteral("fourPerSheetButton"))->click();
    auto *preview = window.findChild<QScrollArea *>(QStringLiteral("previewArea"));
    QScrollBar *scrollBar = preview->verticalScrollBar();
    // Until the layout has placed the new sheets and the column can scroll.
    for (int round = 0; round < 100 && scrollBar->maximum() == 0; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Collected only after the layout has settled, as changing the layout replaces sheets and
    // would leave these pointers stale.
    const QList<QLabel *> sheets = preview->widget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    QList<const QLabel *> blank;
    // Remembers which sheets are still blank, so that those painted by the jump can be told from
    // those painted before it.
    for (const QLabel *label : sheets) {
        if (label->pixmap().isNull())
            blank.append(label);
    }
    // Only the call itself is timed, with no events processed after it: a sheet counts as painted
    // by the jump when it has its picture on return.
    const double ms = elapsedMs([&] { scrollBar->setValue(scrollBar->maximum() / 2); });
    for (const QLabel *label : std::as_const(blank))
        figures.sheetsPainted += label->pixmap().isNull() ? 0 : 1;
    // Where the preview is short, the jump may paint nothing new; the figure is then 0 instead of
    // a division by zero. 60 ms for 3 sheets give 20.
    figures.sheetMs = figures.sheetsPainted > 0 ? ms / figures.sheetsPainted : 0;
    // Leaves the window at two per sheet, with the replaced sheets gone, so that the arranging
    // measured next starts from the same state for every size.
    window.findChild<QRadioButton *>(QStringLiteral("twoPerSheetButton"))->click();
    waitForVisibleSheets(window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return figures;
}

// One window's arranging timings, gathered and printed later like the layout figures.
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
    // With 1,000 invoices this is row 500, away from the top, so moving it up is possible.
    const int middle = figures.invoices / 2;
    figures.selectMs = elapsedMs([&] {
        list->selectRows({middle});
        waitForVisibleSheets(window);
    });
    // The list gets the focus before it is sent the key, outside the timing.
    list->setFocus();
    figures.moveMs = elapsedMs([&] {
        // Moves the row selected in the step before, so the two steps cannot be swapped.
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
        waitForVisibleSheets(window);
    });
    auto *sortMenu = window.findChild<QMenu *>(QStringLiteral("sortMenu"));
    // Taken by its place, third in the menu, so it depends on the menu's order.
    QAction *byAmount = sortMenu->actions().at(2);
    figures.sortMs = elapsedMs([&] {
        byAmount->trigger();
        waitForVisibleSheets(window);
    });
    QList<double> frames;
    for (int page = 0; page < 10; ++page) {
        frames.append(elapsedMs([&] {
            // The scroll bar stops at its maximum, so in a short list the later steps only paint
            // the same rows again.
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + list->viewport()->height());
            // Paints at once, where update() would leave the painting to the event loop and
            // outside the timing.
            list->viewport()->repaint();
        }));
    }
    figures.frameMs = median(frames);
    auto *preview = window.findChild<SheetPreview *>();
    // One clock runs through both steps, so the time until the sheets are sharp includes the time
    // until they are first painted.
    QElapsedTimer zooming;
    zooming.start();
    // Zooms about the middle of the view, to twice the size.
    preview->setZoom(2, preview->viewport()->rect().center());
    waitForVisibleSheets(window);
    figures.zoomMs = zooming.nsecsElapsed() / 1e6;
    // The sheets are first shown as they can be and sharpened afterwards; events are processed
    // until the preview says it has finished.
    while (preview->isSharpening())
        QCoreApplication::processEvents();
    figures.sharpMs = zooming.nsecsElapsed() / 1e6;
    preview->zoomToFit();
    // Takes back the sort and then the move, so the rows are in the order they had before. A
    // further undoable step above would need a further undo here.
    window.undoHistory().undo();
    window.undoHistory().undo();
    return figures;
}

// Exports through the window's button and save dialog.
double downloadThroughWindow(MainWindow &window, const QString &path, double *stall)
{
    // An older export is removed first: otherwise the check below could find it when this export
    // failed, and the save dialog could ask about replacing it.
    QFile::remove(path);
    DialogDriver dialogs;
    // The answer is prepared before the click, which does not return while the save dialog waits.
    dialogs.saveAs(path);
    // Begins before the click, so the longest gap covers the dialog as well as the export.
    StallMeter meter;
    const double ms = elapsedMs([&] { window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click(); });
    *stall = meter.longestMs();
    if (!QFileInfo(path).isFile())
        std::printf("export failed: %s\n", qPrintable(path));
    return ms;
}

void benchmarkScale(const QString &dir, const QStringList &paths, const QList<int> &counts)
{
    std::printf("\nA month of invoices: one window per row, shown (offscreen)\n");
    std::printf("(add, preview, remove one, export: ms; peak: the window's resident peak, and the render\n"
                " workers' peaks added up, MiB; kept: bytes the window keeps per invoice)\n");
    std::printf("%9s %9s %10s %10s %10s %9s %12s %12s %10s %12s\n", "invoices", "add ms", "preview ms", "remove ms",
                "export ms", "stall ms", "peak window", "peak workers", "kept/inv", "after clear");
    // Gathered over the whole loop, because both tables come after the main one.
    QList<LayoutFigures> layouts;
    QList<ArrangeFigures> arrangements;
    for (const int count : counts) {
        // Copies under names of their own: one path added twice would collapse to one
        // invoice at the first removal.
        QStringList files;
        for (int index = 0; index < count; ++index) {
            files.append(QStringLiteral("%1/copy-%2.pdf").arg(dir).arg(index, 4, 10, QLatin1Char('0')));
            QFile::copy(paths.at(index % paths.size()), files.last());
        }
        // Reset for each size, before its window exists; a peak never falls by itself, so the row
        // would otherwise show that of an earlier one.
        resetPeakMemory();
        MainWindow window;
        window.show();
        // Copies of the same hundred invoices: past a hundred, each repeats one before it.
        const double add = elapsedMs([&] { addAllowingRepeats(window, files); });
        QList<double> previews;
        // Rebuilds the preview of an unchanged list three times, for a median.
        for (int run = 0; run < 3; ++run)
            previews.append(elapsedMs([&] { window.updatePreview(); }));
        // Measured in this order because the layouts leave the window at two per sheet and the
        // arranging restores the rows it moved.
        layouts.append(measureLayouts(window));
        arrangements.append(measureArranging(window));
        // Adds one of the original files, whose path none of the copies has, so the removal timed
        // next takes out exactly this row.
        addAllowingRepeats(window, {paths.last()});
        const double remove = elapsedMs([&] { window.removeFile(paths.last()); });
        double stall = 0;
        // Into a folder of its own: the save dialog lists the folder it opens in.
        QDir(dir).mkpath(QStringLiteral("out"));
        const double exportMs = downloadThroughWindow(window, dir + QStringLiteral("/out/month.pdf"), &stall);
        qsizetype kept = 0;
        // Adds up what the invoices keep and divides by their number, in whole bytes; the divisor
        // is at least 1, so an empty list gives 0.
        for (const InvoiceImage &invoice : window.sheetOrderImages())
            kept += invoice.keptBytes();
        kept /= std::max<qsizetype>(1, window.sheetOrderImages().size());
        // Read while the window still lives, because its workers end with it and would then count
        // as nothing.
        const double workers = workersPeakMiB();
        // Cleared before the row is printed, so the last column is the memory left afterwards. The
        // window's peak is not affected: it keeps its highest value.
        window.clearFiles();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::printf("%9d %9.0f %10.1f %10.1f %10.0f %9.1f %12.0f %12.0f %10lld %12.0f\n", count, add, median(previews),
                    remove, exportMs, stall, windowPeakMiB(), workers,
                    static_cast<long long>(kept),
                    windowResidentMiB());
        // The copies are removed and the next size makes its own under the same names; QFile::copy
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

// Distinct photographs of invoices, as a phone takes them: paper's grain and the sensor's
// noise over the light's fall-off, each with its own number drawn large, at the size a
// picture is kept at (a 4:3 photo at 200 dpi over A4).
QStringList writePhotographs(const QString &dir, int count)
{
    // The paper is worked out once, and each photo is a copy of it with its own number on top.
    QImage grain(2339, 1754, QImage::Format_RGB32);
    // A fixed start, so the same grain comes out each time; the unsigned arithmetic wraps around
    // by definition.
    quint32 noise = 12345;
    for (int y = 0; y < grain.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grain.scanLine(y));
        for (int x = 0; x < grain.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            // Darkens from the top left to the bottom right: 205 at the first pixel, 205 - 4091 /
            // 80 = 154 at the last, each with 0 to 15 of noise from the top four bits.
            const int paper = 205 - (x + y) / 80 + int(noise >> 28);
            // Green is 3 to 6 below red and blue 12 below, a warm white. The lowest value possible
            // is 142, so no channel leaves 0 to 255.
            line[x] = qRgb(paper, paper - 3 - int((noise >> 8) & 3), paper - 12);
        }
    }
    QStringList files;
    for (int index = 0; index < count; ++index) {
        // A copy for each photo, so that the number of one does not show through on the next.
        QImage photo = grain.copy();
        QPainter painter(&photo);
        painter.setPen(QColor(60, 40, 40));
        painter.setFont(QFont(QStringLiteral("Sans"), 64));
        // The number also moves down by a pixel per photo: photo 0 starts at 80, photo 399 at 479,
        // and photo 400 at 80 again.
        painter.drawText(photo.rect().adjusted(80, 80 + index % 400, -80, -80), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("No. %1").arg(index));
        // Painting is ended before the image is saved, so that everything drawn is in it.
        painter.end();
        // Padded to four digits, so sorting by name gives the order of the numbers up to 9999.
        files.append(QStringLiteral("%1/photo-%2.jpg").arg(dir).arg(index, 4, 10, QLatin1Char('0')));
        photo.save(files.last(), "jpeg", 85);
    }
    return files;
}

// Scrolls the preview from its first sheet to its last, a screen at a time, each until its
// sheets are painted: the longest step, in ms.
double scrollPreviewEndToEnd(MainWindow &window)
{
    auto *preview = window.findChild<SheetPreview *>();
    QScrollBar *bar = preview->verticalScrollBar();
    // Starts at the top with the sheets there painted, so the first step is not charged for them.
    bar->setValue(0);
    waitForVisibleSheets(window);
    double longest = 0;
    // The maximum is read anew at every step, as it may change while sheets are laid out. The bar
    // stops at it, which ends the loop; a preview that fits its view gives 0.
    while (bar->value() < bar->maximum()) {
        longest = std::max(longest, elapsedMs([&] {
            bar->setValue(bar->value() + preview->viewport()->height());
            waitForVisibleSheets(window);
        }));
    }
    return longest;
}

// One row of the photographed month, in a process of its own so that its peak is its own:
// the photos of folder added to a window keeping its list, its pages all in memory or
// within the budget.
void photographicMonthRow(const QString &folder, bool budgeted)
{
    const QString store = folder + QStringLiteral("/session.sqlite");
    // A list left by an earlier row would be restored into this window and counted with it.
    QFile::remove(store);
    // Set before the window and its pages exist. The setting is in MiB: the budget's limit in
    // bytes shifted by 20, or 1 << 20 MiB, a tebibyte, which in effect is no limit.
    saveSetting(Setting::KeptPagesMiB, budgeted ? int(PageBudget::defaultLimit >> 20) : 1 << 20);
    QStringList files;
    // Only the photos: the folder also holds the session store, the ledgers and the export.
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        files.append(folder + QLatin1Char('/') + name);
    double add = 0, scroll = 0, exportMs = 0, stall = 0, addPeak = 0, peak = 0, inMemory = 0;
    {
        MainWindow window;
        window.show();
        window.keepSession(store);
        add = elapsedMs([&] {
            addAllowingRepeats(window, files);
            // Adding returns while pages are still waiting to be read for their text, so the time
            // runs on until none is pending.
            while (window.invoices().ocrPendingCount() > 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        });
        // Saves the list before the peak is read, with up to two minutes for it, so the saving is
        // part of that peak and does not run into the scrolling.
        window.sessionKeeper()->saveNow(120'000);
        // Taken before scrolling and exporting. The peak can only rise, so the later reading is at
        // least this one.
        addPeak = windowPeakMiB();
        scroll = scrollPreviewEndToEnd(window);
        exportMs = downloadThroughWindow(window, folder + QStringLiteral("/out/photos.pdf"), &stall);
        peak = windowPeakMiB();
        // Has to be read while the window holds its pages.
        inMemory = PageBudget::instance().inMemory() / 1048576.0;
    }
    // Puts the default limit back in the settings once the window is gone.
    saveSetting(Setting::KeptPagesMiB, int(PageBudget::defaultLimit >> 20));
    // The database and its write-ahead log together. A missing file has size 0, so it does no harm
    // when closing has already removed the log.
    const double session = (QFileInfo(store).size() + QFileInfo(store + QStringLiteral("-wal")).size()) / 1048576.0;
    std::printf("%-16s %8.0f %9.1f %9.0f %8.1f %9.0f %9.0f %10.0f %10.0f\n", budgeted ? "within 256 MiB" : "all in memory",
                add, scroll, exportMs, stall, addPeak, peak, inMemory, session);
    // The parent writes to the same output, so the row is pushed out before this process ends.
    std::fflush(stdout);
}

// Starting again from the list the row kept, in a process of its own, until the sheets are
// shown: the time and the peak.
void photographicMonthRestore(const QString &folder, bool budgeted)
{
    const QString store = folder + QStringLiteral("/session.sqlite");
    // The same limit as the row that wrote the store, as a restored window fills its memory under
    // it too.
    saveSetting(Setting::KeptPagesMiB, budgeted ? int(PageBudget::defaultLimit >> 20) : 1 << 20);
    // Leaves out what starting the process took at its highest.
    resetPeakMemory();
    double restore = 0;
    {
        MainWindow restored;
        // Restoring, showing and painting are timed together; making the window itself is not.
        restore = elapsedMs([&] {
            restored.keepSession(store);
            restored.show();
            waitForVisibleSheets(restored);
        });
    }
    saveSetting(Setting::KeptPagesMiB, int(PageBudget::defaultLimit >> 20));
    // Read after the window has closed, which does not lower the peak.
    std::printf("%-16s restored in %.0f ms, its peak %.0f MiB\n", budgeted ? "within 256 MiB" : "all in memory", restore,
                windowPeakMiB());
    std::fflush(stdout);
    // The store has served its purpose; the next variant starts with a list of its own.
    QFile::remove(store);
}

// A month of photographed invoices, each page distinct: every page kept in memory, as
// before, beside the pages kept within the budget, the rest in the session store.
void benchmarkPhotographicMonth(const QString &dir, int count)
{
    const QString folder = dir + QStringLiteral("/photos");
    // Makes the photos' folder and, inside it, the one the rows export into.
    QDir(folder).mkpath(QStringLiteral("out"));
    const QStringList files = writePhotographs(folder, count);
    qint64 fileBytes = 0;
    for (const QString &file : files)
        fileBytes += QFileInfo(file).size();
    // The divisor is at least 1, so a count of 0 still prints.
    std::printf("\nA month of %d photographed invoices, each page distinct, %.0f KB a photo (offscreen)\n", count,
                fileBytes / 1024.0 / std::max(count, 1));
    std::printf("(add: until every page is in the list and read; scroll: the longest step of the preview\n"
                " scrolled end to end a screen at a time; peak: the window's resident peak; in memory: the\n"
                " kept pages' bytes there at the end; peak add: the peak once all is added; session: the\n"
                " file kept across closing; restore: starting again from it until the sheets are shown,\n"
                " and its peak; each a process of its own)\n");
    std::printf("%-16s %8s %9s %9s %8s %9s %9s %10s %10s\n", "pages kept", "add ms", "scroll ms", "export ms",
                "stall ms", "peak add", "peak MiB", "in memory", "session");
    // Flushed before a child starts: it writes straight to the same output, and headings still
    // held here would appear after its rows.
    std::fflush(stdout);
    for (const char *variant : {"all", "budget"}) {
        QProcess row;
        row.setProcessChannelMode(QProcess::ForwardedChannels);
        // The row comes first because the restore reads the store it leaves behind.
        for (const char *part : {"photomonth-row", "photomonth-restore"}) {
            // Runs this same program with the mode, the folder and the variant, which main reads
            // back as arguments 1, 2 and 3.
            row.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(part), folder, QString::fromLatin1(variant)});
            // Waits without a limit, as a row over a month may take long. A part that crashes or
            // fails is noted, and the benchmark goes on with the next.
            if (!row.waitForFinished(-1) || row.exitStatus() != QProcess::NormalExit || row.exitCode() != 0)
                std::printf("(%s %s ended: %s, %d)\n", part, variant, qPrintable(row.errorString()), row.exitCode());
            std::fflush(stdout);
        }
    }
    for (const QString &file : files)
        QFile::remove(file);
}

// A later start handing a file to the window that runs: from starting it to its end, as a
// file manager's "open with" does while the window is open.
void benchmarkHandOff(const QString &file)
{
    // Remembered so that they can be put back once the hand-off is measured.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // This process is the window: with the program's settings, its socket is the program's.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    QList<double> times;
    {
        // In a block of its own, so this process stops being the window before the names are put
        // back.
        WindowHandOff window;
        // Fails when another window already holds the place; the later starts would then reach
        // that one and not this process.
        if (!window.becomeTheWindow({})) {
            std::printf("\nA window of this user runs already: the hand-off is not measured.\n");
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The later start needs no display of its own.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (int run = 0; run < 5; ++run) {
            QProcess laterStart;
            laterStart.setProcessEnvironment(environment);
            // The window answers from its event loop, which goes on meanwhile.
            QEventLoop ended;
            // Connected before the process starts, so its end is not missed.
            QObject::connect(&laterStart, &QProcess::finished, &ended, &QEventLoop::quit);
            times.append(elapsedMs([&] {
                laterStart.start(programBeside(QStringLiteral("tavrel")), {file});
                // Runs this process's event loop until the later start has ended, and so lets the
                // window answer it.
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

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // The photographed month's own processes, each with a ledger of its own.
    if (asked("photomonth-row") || asked("photomonth-restore")) {
        // These processes do not go through prepareBenchmark, so they set themselves up here,
        // without writing the hundred invoices.
        prepareProcess();
        // For the budget variant this is data-budget inside the photos' folder. The row and the
        // restore of one variant share it, while the two variants do not, so the second does not
        // find its photos already recorded.
        qputenv("XDG_DATA_HOME", QFile::encodeName(application.arguments().value(2) + QStringLiteral("/data-")
                                                   + application.arguments().value(3)));
    }
    if (asked("photomonth-row")) {
        const QStringList arguments = application.arguments();
        // Any third argument but "budget" means all pages in memory.
        photographicMonthRow(arguments.value(2), arguments.value(3) == QStringLiteral("budget"));
        return 0;
    }
    if (asked("photomonth-restore")) {
        const QStringList arguments = application.arguments();
        photographicMonthRestore(arguments.value(2), arguments.value(3) == QStringLiteral("budget"));
        return 0;
    }
    QTemporaryDir dir;
    const QStringList invoices = prepareBenchmark(dir);
    // From here on a named mode runs its part and ends; the full run below is reached only without
    // one.
    if (asked("handoff")) {
        benchmarkHandOff(invoices.first());
        return 0;
    }
    if (asked("endtoend")) {
        // What is left beside the mode are the sets: "endtoend dense foreign" measures those two,
        // and "endtoend" alone all four.
        QStringList sets = application.arguments().mid(1);
        sets.removeAll(QStringLiteral("endtoend"));
        benchmarkEndToEnd(dir.path(), sets);
        return 0;
    }
    if (asked("ofd")) {
        benchmarkFirstOfd(dir.path());
        benchmarkOfd(dir.path(), invoices);
        benchmarkEndToEnd(dir.path());
        return 0;
    }
    if (asked("photomonth")) {
        // The count is the second argument, so the mode has to come first: "photomonth 200" takes
        // 200 photos.
        const QStringList counts = application.arguments().mid(2);
        benchmarkPhotographicMonth(dir.path(), counts.isEmpty() ? 1000 : counts.first().toInt());
        return 0;
    }
    if (asked("month")) {
        // Only the full size, without the smaller ones before it.
        benchmarkScale(dir.path(), invoices, {1000});
        benchmarkPhotographicMonth(dir.path(), 1000);
        return 0;
    }
    // First in the full run, because its run 1 is meant to be this process's first window.
    benchmarkFirstOfd(dir.path());
    benchmarkHandOff(invoices.first());
    benchmarkAdding(invoices);
    benchmarkEndToEnd(dir.path());
    benchmarkOfd(dir.path(), invoices);
    // The word quick leaves out the month of 1,000 and, below, cuts the photographs to 100; the
    // other parts run at their usual size.
    benchmarkScale(dir.path(), invoices, asked("quick") ? QList<int>{10, 100} : QList<int>{10, 100, 1000});
    benchmarkPhotographicMonth(dir.path(), asked("quick") ? 100 : 1000);
    return 0;
}
