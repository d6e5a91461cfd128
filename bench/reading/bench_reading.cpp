// Reading what invoices say: facts from text, QR codes and XML, OCR through the window,
// the workers' memory by thread count, and the pictures people hand in. Modes: facts,
// ocr, workers, photos.

#include "bench/common/benchmarking.h"

namespace {

// What reading an invoice's facts costs beside rendering its page, in this process.
void benchmarkFacts(const QStringList &paths)
{
    // The heading spells out what is timed because the columns come from separate timers over the
    // same page. The corner column repeats part of the QR column's work, so the two must not be
    // added up.
    std::printf("\nReading what %lld typical invoices say, per invoice, in ms (render: opening and\n"
                "rendering the page; text: its text with positions; facts: read from that text, and\n"
                "where each fact stands on the page; QR: looking for a QR code on a page that has none,\n"
                "the top left corner and then the whole page, done only where the page has no text to\n"
                "read or text naming an invoice that leaves its number or date unknown; corner: the\n"
                "corner alone, looked at for a witness on every Chinese page whose text gave the\n"
                "number and date; ink: finding the part of the page with ink, for\n"
                "trimming white margins; the shares are of the rendering)\n",
                static_cast<long long>(paths.size()));
    // These are sums of milliseconds over all invoices, divided only when printed.
    double render = 0, text = 0, facts = 0, qr = 0, corner = 0, ink = 0;
    for (const QString &path : paths) {
        const std::unique_ptr<InvoicePdf> pdf = InvoicePdf::open(path);
        // The rendering fills in which page it chose, and pageText below is asked for that same
        // page, so the rendering has to come first.
        int page = -1;
        QImage image;
        QList<PageText> texts;
        render += elapsedMs([&] { image = pdf->renderFirstValidPage(&page); });
        text += elapsedMs([&] { texts = pdf->pageText(page); });
        // The factor 200.0 / 72, about 2.78, turns PDF points, 72 to the inch, into pixels at 200
        // dpi, so that the places fit the image whose size is passed along. Both calls are in the
        // one timer: reading the facts and finding where they stand.
        facts += elapsedMs([&] { placesOfFacts(factsFromPageText(texts), texts, 200.0 / 72, image.size()); });
        qr += elapsedMs([&] { readQrCode(image); });
        // This is the same search as the line before, limited to the corner, so the two timings
        // show what looking at the rest of the page adds.
        corner += elapsedMs([&] { readQrCode(image, nullptr, QrSearch::Corner); });
        // Dividing by 25.4 gives pixels per millimetre.
        ink += elapsedMs([&] { inkBounds(image, invoiceDpi / 25.4); });
    }
    // With an empty list the averages divide by 1 instead of 0. The template argument is spelled
    // out because the literal and the list's size differ in type.
    const double count = std::max<qsizetype>(1, paths.size());
    std::printf("%10s %10s %10s %10s %10s %10s %12s %12s %12s %12s\n", "render", "text", "facts", "QR", "corner", "ink",
                "text+facts", "QR", "corner", "ink");
    // The shares divide sum by sum, so slow pages weigh more than quick ones. With renderings of
    // 100 and 300 ms and 10 ms of QR search on each, the share is 20 / 400, or 5%, not the 6.7%
    // that averaging the two shares would give.
    std::printf("%10.1f %10.2f %10.2f %10.1f %10.1f %10.2f %11.1f%% %11.1f%% %11.1f%% %11.1f%%\n", render / count,
                text / count, facts / count, qr / count, corner / count, ink / count, 100 * (text + facts) / render,
                100 * qr / render, 100 * corner / render, 100 * ink / render);
}

// Facts from data files beside rendering their page: a railway ticket's PDF with its XBRL
// attached, against the same page without it, and an e-invoice's XML, read and drawn.
void benchmarkDataFacts(const QString &dir)
{
    const QString ticket = Fixtures::write(dir, QStringLiteral("ticket.pdf"), Fixtures::railwayTicketPdf(Fixtures::railwayXbrl()));
    // It comes from the same builder with nothing to attach, so the gap between the two ticket
    // medians is the cost of the attachment.
    const QString bare = Fixtures::write(dir, QStringLiteral("bare-ticket.pdf"), Fixtures::railwayTicketPdf({}));
    const QString xml = Fixtures::write(dir, QStringLiteral("invoice.xml"), Fixtures::einvoiceXml("01", true));
    QList<double> ticketMs, bareMs, xmlMs;
    // The three files take turns within each round, so a machine that slows down or speeds up
    // during the run affects all three alike.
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

// Photos of invoices read by OCR: per photo and per scanned page against decoding or
// rendering it, and 40 photos added through the window end to end.
void benchmarkOcr(const QString &dir)
{
    QDir(dir).mkpath(QStringLiteral("photos"));
    QStringList photos;
    QList<QImage> pages;
    for (int number = 1; number <= 40; ++number) {
        // The PDF stays in the folder under its number, because the first five are rendered again
        // by name when rendering is timed.
        const QImage page = renderFirstInvoicePage(
                Fixtures::write(dir, QStringLiteral("page-%1.pdf").arg(number), Fixtures::invoice(number)));
        // Five pages are enough for the medians. Index 0 here, photos.at(0) and page-1.pdf all
        // belong to invoice 1, which the loop below relies on.
        if (number <= 5)
            pages.append(page);
        // The two varying arguments follow the number: the first runs from -1.6 to 1.6 in steps of
        // 0.8, the second is 1, 1.3 or 1.6. Photo 7 gets 0 and 1.3. The pairs repeat after 15
        // photos, and every run makes the same set.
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
        // When OCR returns nothing, the facts stay empty, so the photo adds nothing to the counts
        // but its time still enters the median.
        const InvoiceFacts facts = text ? factsFromOcrText(text->words) : InvoiceFacts();
        // Only whether the variable is set matters, not its value. The printing is outside the
        // timers.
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
    // The 40 is 5 photos times the 8 fields named here, so it has to change with the number of
    // photos or with what the fixture prints.
    std::printf("totals read: %d of 5; fields read: %d of 40 (type, code, number, date, buyer, amount, tax, total;\n"
                " these invoices print no seller label)\n", totals, fields);

    MainWindow window;
    window.show();
    settle(1000);
    const double addMs = elapsedMs([&] { window.addFiles(photos); });
    // Counting goes on from the start of the adding, so this figure includes the first one. Events
    // have to be processed while waiting, as the window's work on this thread advances through
    // them.
    const double readMs = addMs + elapsedMs([&] {
        while (window.invoices().ocrPendingCount() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    });
    int withTotal = 0, wrongTotals = 0;
    for (const InvoiceEntry &entry : window.invoices().entries()) {
        // The number comes back out of the file name: photo-7.jpg has the base name photo-7, and
        // the part after the dash is 7.
        const int number = QFileInfo(entry.path).baseName().section(QLatin1Char('-'), 1).toInt();
        withTotal += bool(entry.facts.total);
        // Invoice 7 should total (100 + 7) * 106 = 11342. A total that was not read is not counted
        // as wrong; it is only missing from withTotal.
        wrongTotals += entry.facts.total && *entry.facts.total != (100 + number) * 106;
    }
    double workerPeak = 0;
    // The peaks are read while the window, and with it its workers, still exists. VmHWM is the
    // kernel's own record of the most memory a process had resident, so one look at the end is
    // enough for each process still running.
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
    // 5712 x 4284 is about 24.5 million pixels. It is scaled from the first photo, so the content
    // is the same and only the size differs.
    readInvoicePicture(path).scaled(5712, 4284, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(large, "jpg", 90);
    std::printf("\nOne worker on a phone photo (rendered, then read by OCR), MiB\n");
    std::printf("%12s %8s %10s %14s %12s %10s %8s\n", "photo", "threads", "resident", "address space", "committed",
                "read, ms", "total");
    // The first three rows differ only in threads, the last two only in the picture, so each
    // effect can be read off by itself.
    for (const auto &[picture, threads] : QList<std::pair<QString, int>>{{path, 2}, {path, 8}, {path, 16}, {large, 16}}) {
        RenderLimits limits;
        limits.workerCount = 1;
        limits.threadsPerWorker = threads;
        limits.workerMemoryBytes = RenderLimits::maxWorkerMemoryBytes;
        limits.timePerFile = std::chrono::minutes(2);
        // Each row gets a new pool and so a new worker process. The kernel's peaks cover a
        // process's whole life, and a worker used twice would carry the earlier row's peak into
        // the next.
        RenderPool pool;
        pool.setLimits(limits);
        // The worker must be up before its process id is looked up below.
        while (pool.readyWorkerCount() < 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The name is 15 characters long, the most Linux keeps of a process's name.
        const QString worker = QString::number(childProcesses("tavrel-render-w").value(0));
        double committed = 0;
        QTimer sampler;
        // The kernel keeps a peak for resident memory and for address space but none for VmData,
        // so this one is sampled and its largest value kept. The timer fires only while the loops
        // below process events, and a rise shorter than 10 ms can be missed.
        QObject::connect(&sampler, &QTimer::timeout, [&] { committed = std::max(committed, statusMiB(worker, "VmData")); });
        sampler.start(10);
        std::optional<LoadedInvoice> rendered;
        std::optional<OcrReading> read;
        // Both signals are connected before anything is submitted, so no result can arrive
        // unheard. The request numbers are ignored, since only one picture is under way.
        QObject::connect(&pool, &RenderPool::finished, [&](quint32, const LoadedInvoice &invoice) { rendered = invoice; });
        QObject::connect(&pool, &RenderPool::readingFinished,
                         [&](quint32, const OcrReading &reading) { read = reading; });
        QElapsedTimer clock;
        clock.start();
        pool.submit(picture, QSize(600, 600));
        while (!rendered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // OCR gets the image the worker rendered, not the file, so it can only be asked for once
        // the rendering is back.
        if (!rendered->isNull())
            pool.submitReading(rendered->image);
        // After a failed rendering no reading was submitted, and without the isNull test this loop
        // would wait for an answer that never comes.
        while (!rendered->isNull() && !read)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The clock started at the submission, so this covers rendering, reading and the waits
        // between them.
        const qint64 readMs = clock.elapsed();
        // The outer optional tells whether an answer came, the inner value whether it holds a
        // reading. If either is empty, the facts are empty and the total shows as unread.
        InvoiceFacts facts = read && read->read ? read->read->facts : InvoiceFacts();
        facts.completeFigures(); // as the list shows them
        const std::optional<qint64> total = facts.total;
        // Decoded again only for the width and height in the table, after the clock was read.
        const QImage decoded = readInvoicePicture(picture);
        std::printf("%12s %8d %10.0f %14.0f %12.0f %10lld %8s\n",
                    qPrintable(QStringLiteral("%1x%2").arg(decoded.width()).arg(decoded.height())), threads,
                    statusMiB(worker, "VmHWM"),
                    statusMiB(worker, "VmPeak"), committed, static_cast<long long>(readMs),
                    !total ? "unread" : total == photo.printed.total ? "right" : "wrong");
    }
    std::printf("\nThe pool's choice: workers, and the memory each may commit\n");
    std::printf("%6s %8s %8s %10s\n", "cores", "GB", "workers", "MiB each");
    for (const auto &[cores, gigabytes] : QList<std::pair<int, int>>{{2, 8}, {4, 8}, {8, 16}, {16, 32}, {64, 64}}) {
        // The cast comes before the shift because 8 << 30 is already 8589934592, too large for a
        // 32-bit int.
        const RenderLimits limits = RenderLimits::forMachine(cores, qint64(gigabytes) << 30);
        std::printf("%6d %8d %8d %10lld\n", cores, gigabytes, limits.workerCount,
                    static_cast<long long>(limits.workerMemoryBytes >> 20));
    }
}

// The pictures people hand in (photos of paper invoices, a scan, screenshots, a roll
// invoice), each read on one worker's share: the facts read and wrong of those printed,
// and the time OCR takes beside decoding.
void benchmarkRealisticPhotos(const QString &dir, OcrReader reader, bool hard = false)
{
    // The text-line models are skipped where they are not the available reader. Tesseract is tried
    // whatever that answer is.
    if (reader == OcrReader::None || (reader == OcrReader::TextLineModels && availableOcrReader() != reader))
        return;
    setTextLineThreads(1); // as a worker reads
    readFactsByOcr(Fixtures::solidImage(QSize(2000, 1200), Qt::white), reader); // the models loaded
    int printedFields = 0, readFields = 0, wrongFields = 0, totals = 0, readTotals = 0, wrongTotals = 0;
    QList<double> ocrMs;
    std::printf("\n%s pictures read by %s (fields read/wrong of those printed; ms to decode, to read)\n",
                hard ? "Hurried" : "Realistic", reader == OcrReader::TextLineModels ? "the text-line models (PP-OCR)" : "Tesseract");
    for (int variant = 0; variant < 2; ++variant) {
        for (const Fixtures::InvoicePhoto &photo : hard ? Fixtures::hardInvoicePhotos(variant) : Fixtures::invoicePhotos(variant)) {
            // Setting the variable puts the pictures in a folder that outlives the run, while the
            // default one is temporary. The variant in front of the name keeps the two variants of
            // a picture apart.
            const QString path = Fixtures::write(qEnvironmentVariable("TAVREL_BENCH_PHOTO_DIR", dir),
                                                 QStringLiteral("%1-%2").arg(variant).arg(photo.name), photo.bytes);
            RenderedInvoice invoice;
            // As the worker keeps it, and the window's OCR then reads it.
            const double decodeMs = elapsedMs([&] {
                // The three steps belong together: the page is rendered, brought to the size that
                // is kept, then stored and decoded again, so OCR sees what storing left of it. The
                // decoding time printed covers all three.
                invoice = renderFirstInvoice(path);
                keepAtPrintableSize(invoice);
                invoice.page = keptPageOf(invoice, {}).decoded();
            });
            // This fills in the facts of the invoice itself, which the comparison below then
            // reads.
            ocrMs.append(elapsedMs([&] { completeByOcr(invoice, reader); }));
            if (qEnvironmentVariableIsSet("TAVREL_BENCH_SHOW_OCR")) {
                // A second OCR pass, only to show the text, and outside the timing.
                if (const std::optional<OcrText> text = ocrPageTextBy(reader, invoice.page))
                    std::printf("%s\n", qPrintable(pageLines(text->words).join(QLatin1Char('\n'))));
            }
            int read = 0, wrong = 0, printed = 0;
            for (const FactField field : allFactFields()) {
                // Only printed facts are scored; one that was read but is not on the paper goes
                // unnoticed here, except for the total.
                if (!hasFact(photo.printed, field))
                    continue;
                ++printed;
                if (!hasFact(invoice.facts, field)) {
                    if (qEnvironmentVariableIsSet("TAVREL_BENCH_SHOW_OCR"))
                        std::printf("    unread: %s\n", qPrintable(factText(photo.printed, field)));
                    continue;
                }
                ++read;
                // The facts are compared as text. A wrong one also counts as read: with 8 printed,
                // 7 read and 1 wrong, 6 are right.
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
            // Two optionals are compared, so a total read from a picture whose printed facts hold
            // none counts as wrong too.
            wrongTotals += invoice.facts.total && invoice.facts.total != photo.printed.total;
            std::printf("%-42s %2d/%d read, %d wrong, total %-3s %6.0f %7.0f\n", qPrintable(QFileInfo(path).fileName()), read,
                        printed, wrong, invoice.facts.total ? "yes" : "no", decodeMs, ocrMs.last());
        }
    }
    std::printf("fields: %d of %d read, %d wrong; totals: %d of %d read, %d wrong; OCR median %.0f ms, slowest %.0f ms per picture\n",
                readFields, printedFields, wrongFields, readTotals, totals, wrongTotals, median(ocrMs),
                *std::max_element(ocrMs.cbegin(), ocrMs.cend()));
}

} // namespace

int main(int argc, char **argv)
{
    // The application object has to exist before the window is made and before any events are
    // processed.
    QApplication application(argc, argv);
    // The folder and the files written into it are deleted when main returns.
    QTemporaryDir dir;
    const QStringList invoices = prepareBenchmark(dir);
    // A group runs unless another mode was asked for, so naming none runs all four. Name one at
    // most: with two, each switches the other off and nothing runs.
    if (!asked("ocr") && !asked("workers") && !asked("photos")) {
        benchmarkDataFacts(dir.path());
        benchmarkFacts(invoices);
    }
    if (!asked("facts") && !asked("workers") && !asked("photos"))
        benchmarkOcr(dir.path());
    if (!asked("facts") && !asked("ocr") && !asked("photos"))
        benchmarkWorkers(dir.path());
    if (!asked("facts") && !asked("ocr") && !asked("workers")) {
        // The ordinary pictures go through both readers before the hard ones do, so the results of
        // the two readers for one set stand next to each other.
        for (const bool hard : {false, true}) {
            benchmarkRealisticPhotos(dir.path(), OcrReader::TextLineModels, hard);
            benchmarkRealisticPhotos(dir.path(), OcrReader::Tesseract, hard);
        }
    }
    return 0;
}
