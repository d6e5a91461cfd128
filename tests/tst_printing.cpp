/*
 * Drives the main window's printing with scripted dialogs and checks what comes out: PDFs that a
 * test queue writes into a folder are rendered and compared by size, colour and position. A
 * DialogDriver gets its answers before a button is clicked, because the dialogs open and are
 * answered while the click is still running. Printing tests list the folder first and take a
 * readable PDF with a new name as their job's output, so a job left unawaited could be mistaken
 * for the next one's. Tests that depend on the queues skip themselves when the scheduler or its
 * queues cannot be reached.
 */
#include "printing/sheetprinting.h"
#include "sheets/sheetlayout.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>

namespace {

// The queues and the folder that scripts/print-queues.sh sets up.
const QString queue = QStringLiteral("TavrelTest");
// Listed like any printer, so the dialog can select it, but a job sent to it is expected to fail.
const QString rejectingQueue = QStringLiteral("TavrelRejecting");
const QString queueOutput = QStringLiteral("/var/spool/cups-pdf/tavrel-test");

// The order matters: file i of colourFiles() is filled with colour i, and the tests tell by it
// which invoice landed in a cell. Six files can be told apart; a seventh would be red again.
const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::magenta, Qt::cyan, Qt::yellow};

// Bare names, not paths, sorted by name. The list is empty when the folder holds no PDF or does
// not exist.
QStringList printedFiles()
{
    return QDir(queueOutput).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

// The file the queue writes for the next job, once it opens as a PDF; empty after the time.
QString waitForPrintedFile(const QStringList &before, int timeoutMs = 60'000)
{
    QElapsedTimer timer;
    timer.start();
    // The time is checked only between rounds, so a call can last slightly longer than the
    // timeout.
    while (timer.elapsed() < timeoutMs) {
        for (const QString &name : printedFiles()) {
            const QString path = QDir(queueOutput).filePath(name);
            // A new name alone is not enough: the file may still be growing, and it counts only
            // once it has a page to show.
            if (!before.contains(name) && PdfPages::count(path) > 0)
                return path;
        }
        // qWait() keeps the event loop going between looks, so the window's own work on the job
        // can proceed meanwhile.
        QTest::qWait(200);
    }
    return {};
}

// Answers the print dialog: picks the queue, and the sheets from..to when given.
DialogDriver::Answer printTo(const QString &printer, int from = 0, int to = 0)
{
    // Captured by value: the answer runs when the dialog opens, long after printTo() has returned
    // and its arguments are gone.
    return [printer, from, to](QWidget *dialog) {
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        QVERIFY(printers);
        // findText() gives -1 for a queue the dialog does not list, which leaves nothing selected;
        // the comparison below then fails with the name. A failed check leaves only this answer,
        // before accept() is reached.
        printers->setCurrentIndex(printers->findText(printer));
        QCOMPARE(printers->currentText(), printer);
        // Sheets count from 1, so 0 can stand for "no range" and leaves the dialog's own choice as
        // it is; "to" is then ignored.
        if (from > 0) {
            dialog->findChild<QRadioButton *>(QStringLiteral("printRange"))->setChecked(true);
            dialog->findChild<QSpinBox *>(QStringLiteral("from"))->setValue(from);
            dialog->findChild<QSpinBox *>(QStringLiteral("to"))->setValue(to);
        }
        static_cast<QDialog *>(dialog)->accept();
    };
}

// The page area of the queue's A4 page, in its own device pixels, and its resolution.
QPair<QRect, int> queuePage()
{
    // Positions are only comparable if this printer is set up like the one that printed: the pixel
    // rectangle depends on the resolution, the paper and its orientation alike.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    return {printer.pageRect(QPrinter::DevicePixel).toRect(), printer.resolution()};
}

// Compares channel by channel, as conversion and rendering shift colours a little. The limit
// itself is excluded: with 40, a red of 216 against 255 passes (39 apart) and 215 does not.
bool isNear(const QColor &found, const QColor &expected, int tolerance = 40)
{
    return qAbs(found.red() - expected.red()) < tolerance && qAbs(found.green() - expected.green()) < tolerance
           && qAbs(found.blue() - expected.blue()) < tolerance;
}

} // namespace

// A skip must come from the test function itself: QSKIP in a helper only leaves the helper.
#define SKIP_WITHOUT_QUEUES()                                                                                       \
    do {                                                                                                           \
        const QString why = whyNoQueues();                                                                         \
        if (!why.isEmpty())                                                                                        \
            QSKIP(qPrintable(why));                                                                                \
    } while (false)

// Qt Test runs the slots in the order declared here, with init() before each one. A slot ending in
// _data supplies the rows for the slot it is named after.
class PrintingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void printsEverySheetOnA4_data();
    void printsEverySheetOnA4();
    void printsTheChosenSheetsOnly();
    void printsTheSummaryAloneOrFirst();
    void printsFromTheCommandLine();
    void refusedJobIsTold();
    void printedJobIsNotedAndItsPrinterProposedNext();
    void printsWithTheChosenMargin();
    void cancelledJobPrintsNothing();
    void nothingToPrintIsTold();
    void cancelReturnsWhileThePrintSystemHangs();
    void tellsWhyThePrintSystemRefused_data();
    void tellsWhyThePrintSystemRefused();
    void removesSpoolsOfAKilledWindow();
    void shortcutsOpenTheirDialogs_data();
    void shortcutsOpenTheirDialogs();

private:
    static QString whyNoQueues();
    QStringList colourFiles(int count);
    QString printThroughTheWindow(MainWindow &window, const DialogDriver::Answer &answer);

    // Shared by the tests for their input files and removed with this object.
    QTemporaryDir dir;
};

void PrintingTest::initTestCase()
{
    // A failure here stops the whole run, since the tests have nowhere to put their input.
    QVERIFY(dir.isValid());
}

// Clears what an earlier test left in the settings, such as the remembered printer, so that no
// test depends on which ones ran before it.
void PrintingTest::init()
{
    Fixtures::forgetHandedInInvoices();
    QSettings().clear();
}

// Why the queues cannot be printed to here, or nothing when they can. Asked of the
// scheduler itself: where it is installed but not running, the queues it once had are
// still listed, and a job sent to them waits for minutes.
QString PrintingTest::whyNoQueues()
{
    QProcess lpstat;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // lpstat translates its answer; the C locale keeps it to the English words searched for below.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    lpstat.setProcessEnvironment(environment);
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-r")});
    // Also false when the program could not be started at all, so a machine without lpstat ends up
    // here as well as one where it takes over ten seconds.
    if (!lpstat.waitForFinished(10'000))
        return QStringLiteral("No CUPS client (lpstat) answered: CUPS is not installed here.");
    if (!lpstat.readAllStandardOutput().contains("scheduler is running"))
        return QStringLiteral("The CUPS scheduler is not running: scripts/print-queues.sh starts it (as root).");
    // Both queues and the output folder have to be there: without the folder a job could be
    // printed, but its result could not be found.
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (!printers.contains(queue) || !printers.contains(rejectingQueue) || !QDir(queueOutput).exists())
        return QStringLiteral("No CUPS queues to print to: scripts/print-queues.sh sets them up (as root).");
    return {};
}

QStringList PrintingTest::colourFiles(int count)
{
    QStringList paths;
    // The remainder wraps round the colours, so any count works: index 6 takes colour 0 again.
    for (int index = 0; index < count; ++index)
        paths.append(Fixtures::write(dir.path(), QStringLiteral("colour-%1.pdf").arg(index),
                                     Fixtures::colourPage(QSizeF(200, 100), colours.at(index % colours.size()))));
    return paths;
}

// Prints by the window's print button and returns the path of the resulting PDF. Empty means
// either that the dialogs were not as expected or that no file came in time.
QString PrintingTest::printThroughTheWindow(MainWindow &window, const DialogDriver::Answer &answer)
{
    // Taken before the click: a quick queue could have written the file by the time the click
    // returns, and it would then pass for an old one.
    const QStringList before = printedFiles();
    DialogDriver dialogs;
    dialogs.answer(answer);
    window.findChild<QPushButton *>(QStringLiteral("printButton"))->click();
    // Exactly one dialog may have appeared. A second one, such as an error message, means no file
    // is coming, and returning now spares the full minute's wait.
    if (dialogs.seen().size() != 1 || dialogs.seen().at(0).className != QLatin1String("QPrintDialog"))
        return {};
    return waitForPrintedFile(before);
}

void PrintingTest::printsEverySheetOnA4_data()
{
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<int>("pages");

    // The last sheet may be partly filled: 5 invoices by two take 2 + 2 + 1, by four 4 + 1.
    QTest::newRow("two per sheet: 5 invoices on 3 pages") << 2 << 3;
    QTest::newRow("four per sheet: 5 invoices on 2 pages") << 4 << 2;
}

void PrintingTest::printsEverySheetOnA4()
{
    SKIP_WITHOUT_QUEUES();
    QFETCH(int, perSheet);
    QFETCH(int, pages);

    MainWindow window;
    window.addFiles(colourFiles(5));
    window.findChild<QRadioButton *>(perSheet == 2 ? QStringLiteral("twoPerSheetButton")
                                                   : QStringLiteral("fourPerSheetButton"))->click();
    const QString printed = printThroughTheWindow(window, printTo(queue));
    QVERIFY2(!printed.isEmpty(), "the queue wrote no file");

    QCOMPARE(PdfPages::count(printed), pages);
    // In whole points, 595 by 842, so that fractions from the conversion do not matter.
    const QSize a4 = QPageSize(QPageSize::A4).size(QPageSize::Point).toSize();
    for (int page = 0; page < pages; ++page)
        QCOMPARE(PdfPages::pageSize(printed, page).toSize(), a4);

    // Each invoice of the first page in its cell, and the grey cut line across the page.
    const double dpi = 100;
    const QImage first = PdfPages::render(printed, 0, dpi);
    // The layout is worked out again from the queue's own page area, giving the positions the
    // window should have used.
    const auto [area, resolution] = queuePage();
    const SheetLayout layout(perSheet, area.size());
    // Layout positions start at the corner of the printable area, the rendered image at the corner
    // of the paper, hence the added topLeft(). The factor turns device pixels into image pixels:
    // at a resolution of 600, pixel 1200 lands on 1200 * 100 / 600 = 200.
    const auto rendered = [&](const QPoint &devicePixel) -> QPoint {
        return (QPointF(area.topLeft() + devicePixel) * (dpi / resolution)).toPoint();
    };
    // Only the first page is examined; 5 invoices fill all its slots for either layout, so slot 0
    // must be red, slot 1 green and so on.
    for (int slot = 0; slot < perSheet; ++slot)
        QVERIFY2(isNear(first.pixelColor(rendered(layout.cell(slot).center())), colours.at(slot)),
                 qPrintable(QString::number(slot)));
    const QLine cut = layout.cutLines().at(0);
    // Counts the columns along the line where something is drawn. With a tolerance of 8, a channel
    // of 247 or less already counts as not white, which catches a faint line.
    int grey = 0;
    for (int x = rendered(cut.p1()).x(); x < rendered(cut.p2()).x(); ++x) {
        const QPoint at(x, rendered(cut.p1()).y());
        // The hairline may fall on either of two rows once rendered.
        if (!isNear(first.pixelColor(at), Qt::white, 8) || !isNear(first.pixelColor(at + QPoint(0, 1)), Qt::white, 8))
            ++grey;
    }
    // A quarter of the width is enough, so gaps in the line are accepted while a few stray marks
    // are not: across 800 pixels, more than 200 must be marked.
    QVERIFY2(grey > (rendered(cut.p2()).x() - rendered(cut.p1()).x()) / 4, qPrintable(QString::number(grey)));
}

void PrintingTest::printsTheSummaryAloneOrFirst()
{
    SKIP_WITHOUT_QUEUES();
    MainWindow window;
    window.addFiles(colourFiles(3));
    window.showInvoiceTable();
    // The summary has its own button, so the steps of printThroughTheWindow() are done by hand
    // here.
    const QStringList before = printedFiles();
    {
        // The block ends this driver before printThroughTheWindow() below creates its own.
        DialogDriver dialogs;
        dialogs.answer(printTo(queue));
        window.findChild<QPushButton *>(QStringLiteral("printSummaryButton"))->click();
        QCOMPARE(dialogs.seen().size(), 1);
    }
    QString printed = waitForPrintedFile(before);
    QVERIFY2(!printed.isEmpty(), "the queue wrote no file");
    // The queue's converter keeps no text to read back: the summary is told by its look,
    // black type on white, where a sheet has its invoices' colours.
    const auto isSummary = [](const QString &path, int page) {
        // A coarse image of about 248 by 351 pixels for A4 is enough to count colours, and keeps
        // the loop over every pixel short.
        const QImage image = PdfPages::render(path, page, 30);
        int coloured = 0, dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                // Each comparison adds 1 or 0. Greys have a saturation of 0 and the test colours
                // one near 255, so 100 separates them even after conversion.
                coloured += colour.saturation() > 100;
                dark += colour.lightness() < 100;
            }
        }
        // The dark pixels are required too, as an empty page would otherwise pass for a summary.
        return coloured == 0 && dark > 50;
    };
    QCOMPARE(PdfPages::count(printed), 1);
    QVERIFY(isSummary(printed, 0));

    // Ticked, it comes first; the dialog offers its page among the sheets'.
    window.findChild<QCheckBox *>(QStringLiteral("summaryBox"))->setChecked(true);
    // The summary and two sheets for the three invoices make 3 pages; the range 1 to 2 keeps the
    // summary and the first sheet.
    printed = printThroughTheWindow(window, printTo(queue, 1, 2));
    QVERIFY2(!printed.isEmpty(), "the queue wrote no file");
    QCOMPARE(PdfPages::count(printed), 2);
    QVERIFY(isSummary(printed, 0));
    QVERIFY(!isSummary(printed, 1));
}

void PrintingTest::printsFromTheCommandLine()
{
    SKIP_WITHOUT_QUEUES();
    // Runs the program itself as a separate process and returns its exit code, with its error
    // output in *error. The parameter hides the constant of the same name, so that other queues
    // can be tried.
    const auto printed = [this](const QString &queue, QString *error) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without these variables the program is not pointed to any display, as when it is started
        // from a plain console or a script.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TAVREL_EXECUTABLE), QStringList{QStringLiteral("--print=") + queue} + colourFiles(3));
        program.waitForFinished(120'000);
        *error = QString::fromLocal8Bit(program.readAllStandardError());
        return program.exitCode();
    };
    const QStringList before = printedFiles();
    QString error;
    QCOMPARE(printed(queue, &error), 0);
    const QString file = waitForPrintedFile(before);
    QVERIFY2(!file.isEmpty(), "the queue wrote no file");
    // Three invoices, two to a sheet when nothing else is asked for.
    QCOMPARE(PdfPages::count(file), 2);

    // An unknown printer and a refused job both end with code 1; the message on the error output
    // is what tells them apart.
    QCOMPARE(printed(QStringLiteral("NoSuchQueue"), &error), 1);
    QVERIFY2(error.contains(QStringLiteral("没有这台打印机：NoSuchQueue")), qPrintable(error));
    QCOMPARE(printed(rejectingQueue, &error), 1);
    QVERIFY2(error.contains(QStringLiteral("打印")), qPrintable(error));
}

void PrintingTest::printsTheChosenSheetsOnly()
{
    SKIP_WITHOUT_QUEUES();
    MainWindow window;
    window.addFiles(colourFiles(6));
    // Six invoices make three sheets; the second holds those with index 2 and 3.
    const QString printed = printThroughTheWindow(window, printTo(queue, 2, 2));
    QVERIFY2(!printed.isEmpty(), "the queue wrote no file");

    QCOMPARE(PdfPages::count(printed), 1);
    // The second sheet: the third invoice above its cut line.
    const double dpi = 100;
    const auto [area, resolution] = queuePage();
    const QPoint centre = (QPointF(area.topLeft() + SheetLayout(2, area.size()).cell(0).center()) * (dpi / resolution)).toPoint();
    // Blue, index 2, proves that the right sheet came out: the first would show red here and the
    // third cyan.
    QVERIFY(isNear(PdfPages::render(printed, 0, dpi).pixelColor(centre), colours.at(2)));
}

void PrintingTest::printedJobIsNotedAndItsPrinterProposedNext()
{
    SKIP_WITHOUT_QUEUES();
    MainWindow window;
    window.addFiles(colourFiles(2));
    QString proposed;
    // Reads which printer the dialog has selected on opening, then rejects it so that no further
    // job is sent.
    const auto noteProposed = [&proposed](QWidget *dialog) {
        proposed = dialog->findChild<QComboBox *>(QStringLiteral("printers"))->currentText();
        static_cast<QDialog *>(dialog)->reject();
    };
    // Waited for, so that the next test's job is not taken for this one.
    QVERIFY2(!printThroughTheWindow(window, printTo(queue)).isEmpty(), "the queue wrote no file");
    auto *note = window.findChild<QFrame *>(QStringLiteral("noteBar"));
    QVERIFY(!note->isHidden());
    QCOMPARE(note->findChild<QLabel *>(QStringLiteral("noteText"))->text(), QStringLiteral("已发送到打印机：") + queue);
    // A job sent to a printer leaves no file for the user to look at, so the note must not offer
    // its folder.
    QVERIFY(note->findChild<QPushButton *>(QStringLiteral("noteOpenFolderButton"))->isHidden());
    {
        // The block ends this driver before the next one below takes over the dialogs.
        DialogDriver dialogs;
        dialogs.answer(noteProposed);
        window.findChild<QPushButton *>(QStringLiteral("printButton"))->click();
    }
    QCOMPARE(proposed, queue);

    // Whichever it was: the other queue, remembered, is proposed too.
    QSettings().setValue(QStringLiteral("printing/printer"), rejectingQueue);
    DialogDriver dialogs;
    dialogs.answer(noteProposed);
    window.findChild<QPushButton *>(QStringLiteral("printButton"))->click();
    // This second round shows that the proposal comes from the setting: a dialog that merely
    // favoured the first queue would pass the check above but not this one.
    QCOMPARE(proposed, rejectingQueue);
}

void PrintingTest::printsWithTheChosenMargin()
{
    SKIP_WITHOUT_QUEUES();
    MainWindow window;
    window.addFiles(colourFiles(1)); // as wide as its cell: it starts at the margin
    window.findChild<QDoubleSpinBox *>(QStringLiteral("marginBox"))->setValue(15);
    const QString printed = printThroughTheWindow(window, printTo(queue));
    QVERIFY2(!printed.isEmpty(), "the queue wrote no file");

    const QImage page = PdfPages::render(printed, 0, 254); // ten pixels a millimetre
    // With two cells on the page, a quarter of the height is the middle of the upper one, where
    // the only invoice lies.
    const int middle = page.height() / 4;
    // Walks from the paper's left edge to the first pixel that is not pure white. On an empty page
    // it stops at the right edge, near 2100, and the check below fails.
    int left = 0;
    while (left < page.width() && page.pixelColor(left, middle) == Qt::white)
        ++left;
    // 15 mm at ten pixels each give 150; 3 pixels allow for 0.3 mm of rounding.
    QVERIFY2(qAbs(left - 150) <= 3, qPrintable(QString::number(left)));
}

void PrintingTest::refusedJobIsTold()
{
    SKIP_WITHOUT_QUEUES();
    MainWindow window;
    window.addFiles(colourFiles(2));
    DialogDriver dialogs;
    dialogs.answer(printTo(rejectingQueue));
    // Meant for the second dialog: the answers are set in the order in which the print dialog and
    // the error message appear.
    dialogs.press(QMessageBox::Ok);
    window.findChild<QPushButton *>(QStringLiteral("printButton"))->click();

    QCOMPARE(dialogs.seen().size(), 2);
    QCOMPARE(dialogs.seen().at(1).title, QStringLiteral("错误"));
    // Only the beginning is compared, as the reason that follows the queue's name is the print
    // system's own wording.
    QVERIFY2(dialogs.seen().at(1).text.startsWith(QStringLiteral("打印失败：") + rejectingQueue),
             qPrintable(dialogs.seen().at(1).text));
}

void PrintingTest::cancelledJobPrintsNothing()
{
    SKIP_WITHOUT_QUEUES();
    QStringList inputs;
    // Enough pages that printing them takes well over the half second before the progress shows.
    for (int number = 0; number < 64; ++number)
        inputs.append(Fixtures::write(dir.path(), QStringLiteral("in-%1.pdf").arg(number), Fixtures::invoice(number)));
    MainWindow window;
    window.addFiles(inputs);
    // Listed before the click, so that a file from a job that was not stopped in time would show
    // up as new.
    const QStringList before = printedFiles();

    DialogDriver dialogs;
    dialogs.answer(printTo(queue));
    dialogs.cancelProgress();
    window.findChild<QPushButton *>(QStringLiteral("printButton"))->click();

    QCOMPARE(dialogs.progressDialogsShown(), 1);
    QCOMPARE(dialogs.seen().size(), 1); // no message after cancelling
    // A passing run sits through the full five seconds, since only the time running out gives an
    // empty result.
    QVERIFY(waitForPrintedFile(before, 5'000).isEmpty());
    // Nor is anything left behind in the temporary folder.
    QVERIFY(QDir::temp().entryList({QStringLiteral("tavrel-print-*")}).isEmpty());
}

void PrintingTest::cancelReturnsWhileThePrintSystemHangs()
{
    SKIP_WITHOUT_QUEUES();
    // A scheduler that takes connections and never answers, as a hung one does; libcups
    // reads where its scheduler is afresh on the print thread.
    QTcpServer hung;
    // No port is given, so the system picks a free one; serverPort() passes it on below.
    QVERIFY(hung.listen(QHostAddress::LocalHost));
    MainWindow window;
    window.addFiles(colourFiles(2));

    DialogDriver dialogs;
    // The address is changed only once the dialog is open, so the dialog is filled from the real
    // scheduler and can still offer the queue. It must happen before accept(), which lets the job
    // start.
    dialogs.answer([&hung](QWidget *dialog) {
        qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(hung.serverPort()));
        printTo(queue)(dialog);
    });
    dialogs.cancelProgress();
    // Runs on every way out, including a failed check that returns early; otherwise the following
    // tests would ask for their queues at a dead address.
    const auto restore = qScopeGuard([] { qunsetenv("CUPS_SERVER"); });
    QElapsedTimer clock;
    clock.start();
    window.findChild<QPushButton *>(QStringLiteral("printButton"))->click();

    QCOMPARE(dialogs.progressDialogsShown(), 1);
    // Back at once: the half second before the progress shows, then the cancel.
    QVERIFY2(clock.elapsed() < 5'000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(dialogs.seen().size(), 1);
    // Once the scheduler goes, the abandoned job ends, and nothing was printed to tell of.
    hung.close();
    // The wait runs the event loop, giving a late message from the abandoned job the chance to
    // appear; the count must still be 1 afterwards.
    QTest::qWait(1'000);
    QCOMPARE(dialogs.seen().size(), 1);
}

void PrintingTest::tellsWhyThePrintSystemRefused_data()
{
    // Each row breaks the printing in its own way while the dialog is open, and names the reason
    // the user must then be told.
    QTest::addColumn<bool>("removeThePrinter");
    QTest::addColumn<QString>("reason");

    QTest::newRow("the printer removed while the dialog was open") << true << QStringLiteral("打印机已不存在");
    QTest::newRow("the print service gone") << false << QStringLiteral("打印服务未运行");
}

void PrintingTest::tellsWhyThePrintSystemRefused()
{
    SKIP_WITHOUT_QUEUES();
    QFETCH(bool, removeThePrinter);
    QFETCH(QString, reason);

    const QString doomed = QStringLiteral("TavrelDoomed");
    // A queue of its own, because one row deletes it: the shared queues have to survive for the
    // other tests.
    QCOMPARE(QProcess::execute(QStringLiteral("lpadmin"),
                               {QStringLiteral("-p"), doomed, QStringLiteral("-v"), QStringLiteral("cups-pdf:/") + doomed,
                                QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("-E")}),
             0);
    // Covers the row that leaves the queue in place and any early return. Where it has already
    // been deleted, this second attempt fails harmlessly, as its result is not looked at.
    const auto removeQueue = qScopeGuard([&] { QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), doomed}); });
    // A busy scheduler may list the new queue a moment later; the print dialog lists what it lists.
    QTRY_VERIFY_WITH_TIMEOUT(QPrinterInfo::availablePrinterNames().contains(doomed), 30'000);
    const auto restore = qScopeGuard([] { qunsetenv("CUPS_SERVER"); });
    MainWindow window;
    window.addFiles(colourFiles(2));
    DialogDriver dialogs;
    // The damage is done between the opening of the dialog and its acceptance, so the queue can
    // still be selected from the list the dialog already has, and the failure comes up in the job
    // itself.
    dialogs.answer([&](QWidget *dialog) {
        if (removeThePrinter) {
            QCOMPARE(QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), doomed}), 0);
            // Gone for the scheduler, whatever the dialog still lists.
            QTRY_VERIFY_WITH_TIMEOUT(!QPrinterInfo::availablePrinterNames().contains(doomed), 30'000);
        } else
            qputenv("CUPS_SERVER", "127.0.0.1:1"); // nothing listens there
        printTo(doomed)(dialog);
    });
    dialogs.press(QMessageBox::Ok);
    window.findChild<QPushButton *>(QStringLiteral("printButton"))->click();

    QCOMPARE(dialogs.seen().size(), 2);
    QCOMPARE(dialogs.seen().at(1).title, QStringLiteral("错误"));
    // The whole text is compared: the queue's name on the first line and the reason from the row
    // on the second.
    QCOMPARE(dialogs.seen().at(1).text, QStringLiteral("打印失败：%1\n%2").arg(doomed, reason));
}

// Works on files alone, without a queue, so it is not skipped where CUPS is absent.
void PrintingTest::removesSpoolsOfAKilledWindow()
{
    const QString left = Fixtures::write(QDir::tempPath(), QStringLiteral("tavrel-print-Ab12Cd"), "%PDF-1.4 left behind");
    // One that another window is writing holds its lock.
    const QString live = Fixtures::write(QDir::tempPath(), QStringLiteral("tavrel-print-Ef34Gh"), "%PDF-1.4 going on");
    const auto removeLive = qScopeGuard([&live] { QFile::remove(live); });
    // Has to stay open until the checks are done, as closing it gives up the lock. Being declared
    // after removeLive, it is closed before that guard deletes the file.
    QFile liveFile(live);
    QVERIFY(liveFile.open(QIODevice::ReadOnly));
    // flock() ties the lock to this one opening of the file, so a second opening is refused it
    // even within the same process, and the test can play the other window. LOCK_NB makes a lock
    // already held fail at once instead of waiting.
    QCOMPARE(::flock(liveFile.handle(), LOCK_EX | LOCK_NB), 0);

    removeAbandonedPrintSpools();
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(QFileInfo::exists(live));
}

// With no files added, the button must lead to a message and not to the print dialog. No job is
// sent, so the queues are not needed.
void PrintingTest::nothingToPrintIsTold()
{
    MainWindow window;
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Ok);
    window.findChild<QPushButton *>(QStringLiteral("printButton"))->click();

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("提示"));
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("请先上传PDF文件"));
}

void PrintingTest::shortcutsOpenTheirDialogs_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("dialogClass");
    QTest::addColumn<QString>("title");

    QTest::newRow("Ctrl+O adds files") << QKeySequence(Qt::CTRL | Qt::Key_O) << "QFileDialog" << "选择要上传的PDF文件";
    QTest::newRow("Ctrl+S saves the PDF") << QKeySequence(Qt::CTRL | Qt::Key_S) << "QFileDialog" << "保存PDF文件";
    // The empty title means that it is not compared; for this dialog the class is enough.
    QTest::newRow("Ctrl+P prints") << QKeySequence(Qt::CTRL | Qt::Key_P) << "QPrintDialog" << "";
}

void PrintingTest::shortcutsOpenTheirDialogs()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, dialogClass);
    QFETCH(QString, title);

    MainWindow window;
    window.show();
    // Key presses are meant for the active window, so the test waits until this one is.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.addFiles(colourFiles(1));
    // On a busy machine adding may show its progress, which takes the activation away: the
    // window asks for it back, and the keys go to it once it has it.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    DialogDriver dialogs;
    // Set before the keys are sent: the dialog opens while they are handled, and it has to be
    // dismissed for keySequence() to return.
    dialogs.cancel();
    QTest::keySequence(&window, keys);

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).className, dialogClass);
    if (!title.isEmpty())
        QCOMPARE(dialogs.seen().at(0).title, title);
}

// Supplies main() with an application object, which the widgets need. The .moc include below
// brings in the generated code for a Q_OBJECT class declared in a source file.
QTEST_MAIN(PrintingTest)
#include "tst_printing.moc"
