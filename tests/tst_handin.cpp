/*
 * Runs one list of files through a MainWindow and through the command line program, then compares
 * the two PDFs page by page and the records both left behind. The settings are stored by
 * chooseInTheWindow, so it comes before either face runs. The faces share the input files and
 * those settings, but write to separate PDFs and data folders, chosen through XDG_DATA_HOME. The
 * window runs inside this process with its dialogs answered in advance, the command line as a
 * child process whose error output is read once it ends. Records are read straight from the
 * databases, not from what a face tells.
 */
#include "ledger/ledgeroutbox.h"
#include "ledger/ledgerrecord.h"
#include "ledger/ledgerstore.h"
#include "paper/pagemargins.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/ofdfixtures.h"
#include "tests/support/pdfpages.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <QSet>

#include <algorithm>

#include <memory>

// A month handed in through the window and through the command line, with the same
// choices, gives the same paper and the same records on the ledger.
class HandInTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bothFacesHandInAlike_data();
    void bothFacesHandInAlike();
    void bothFacesTellWhatTheyCouldNotAdd();
    void bothFacesKeepTheRecordsTheLedgerCannotTake();

private:
    // Holds paths alone; the PDF and the folder come into being when a face runs or a test
    // prepares them.
    struct Face
    {
        QString pdf;
        QString dataFolder; // the ledger's, a fresh one for each face
    };
    // What each face told on the way: the window's boxes, the command line's lines.
    QStringList handInThroughTheWindow(const QStringList &files, const Face &face, bool keepRepeats);
    QString handInThroughTheCommandLine(const QStringList &arguments, const Face &face);
    static void comparePages(const Face &window, const Face &commandLine);
    // The window's choices, kept for the next window and read by the command line.
    static void chooseInTheWindow(int perSheet, bool byKind, bool paste, bool summary, double margin);
    // The keys the face's ledger holds, each with its file's name, sorted.
    static QStringList recordsOf(const Face &face);
    // The same of the records that wait in the face's outbox for the ledger.
    static QStringList waitingRecordsOf(const Face &face);

    // Holds the input files for as long as the test object lives, since QTemporaryDir deletes its
    // folder when destroyed. The lists below keep paths into it.
    QTemporaryDir dir;
    QStringList invoices;
    QStringList tickets;
};

void HandInTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // The window's choices are the program's own, which the command line reads.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    // Both names are also part of the data path: recordsOf and waitingRecordsOf spell them out
    // below the data folder, so a change here has to be made there too.
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    // The lists are addressed by position later: invoices take 0 to 4 and tickets 5 to 7 once
    // joined, so invoice-1.pdf is index 0 and ticket-1.pdf is index 5.
    for (int number = 1; number <= 5; ++number)
        invoices.append(Fixtures::write(dir.path(), QStringLiteral("invoice-%1.pdf").arg(number), Fixtures::invoice(number)));
    for (int number = 1; number <= 3; ++number)
        tickets.append(Fixtures::write(dir.path(), QStringLiteral("ticket-%1.pdf").arg(number),
                                       Fixtures::colourPage(QSizeF(200, 100), QColor::fromHsv(number * 90, 255, 220))));
}

void HandInTest::bothFacesHandInAlike_data()
{
    // QFETCH finds a column by its name and type, so these have to match the variables fetched in
    // bothFacesHandInAlike.
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<bool>("byKind");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<bool>("summary");
    QTest::addColumn<bool>("keepRepeats");
    QTest::addColumn<double>("margin"); // the window's, which the command line takes too
    QTest::addColumn<QList<int>>("order"); // of the invoices, then the tickets; a repeat twice

    // Tickets are mixed in among the invoices, so that sorting by kind has something to move:
    // index 5, the first ticket, stands between invoices 1 and 2.
    const QList<int> month{0, 1, 5, 2, 6, 3, 4, 7};
    const double margin = PageMargins::defaultMillimetres;
    QTest::newRow("cut, two a sheet") << 2 << false << false << false << false << margin << month;
    QTest::newRow("cut, four a sheet, a wider margin") << 4 << false << false << false << false << 12.0 << month;
    QTest::newRow("by kind") << 2 << true << false << false << false << margin << month;
    QTest::newRow("with a summary") << 2 << false << false << true << false << margin << month;
    QTest::newRow("paste sheets") << 2 << false << true << false << false << margin << month;
    QTest::newRow("paste sheets by kind, with a summary") << 4 << true << true << true << false << margin << month;
    // Index 0 comes twice, giving four files of which three are different.
    QTest::newRow("a repeat skipped") << 2 << false << false << true << false << margin << QList<int>{0, 1, 0, 2};
    QTest::newRow("a repeat kept") << 2 << false << true << true << true << margin << QList<int>{0, 1, 0, 2};
}

void HandInTest::bothFacesHandInAlike()
{
    QFETCH(int, perSheet);
    QFETCH(bool, byKind);
    QFETCH(bool, paste);
    QFETCH(bool, summary);
    QFETCH(bool, keepRepeats);
    QFETCH(double, margin);
    QFETCH(QList<int>, order);

    const QStringList all = invoices + tickets;
    QStringList files;
    for (const int index : std::as_const(order))
        files.append(all.at(index));
    // A new folder for each row, so no ledger holds records from an earlier row.
    QTemporaryDir faces;
    const Face window{faces.filePath(QStringLiteral("window.pdf")), faces.filePath(QStringLiteral("window-data"))};
    const Face commandLine{faces.filePath(QStringLiteral("command-line.pdf")), faces.filePath(QStringLiteral("command-line-data"))};

    chooseInTheWindow(perSheet, byKind, paste, summary, margin);
    // This changes the environment of the whole process, so it has to be set before the window
    // that hands in is built. The child process gets its own value instead.
    qputenv("XDG_DATA_HOME", QFile::encodeName(window.dataFolder));
    handInThroughTheWindow(files, window, keepRepeats);
    // The margin is not among these arguments: it reaches the command line only through the
    // settings the window has kept.
    QStringList arguments;
    arguments << QStringLiteral("--per-sheet") << QString::number(perSheet);
    if (byKind)
        arguments << QStringLiteral("--by-kind");
    if (paste)
        arguments << QStringLiteral("--paste-sheet");
    if (summary)
        arguments << QStringLiteral("--summary");
    if (keepRepeats)
        arguments << QStringLiteral("--keep-repeats");
    handInThroughTheCommandLine(arguments + files, commandLine);

    comparePages(window, commandLine);
    // The command line has waited for its ledger; the window's writes on a thread of its own.
    const QStringList recorded = recordsOf(commandLine);
    // Two empty lists would compare equal, so first make sure that something was recorded. For the
    // order 0, 1, 0, 2 the set has three members, hence at least three records.
    QVERIFY(recorded.size() >= QSet<int>(order.cbegin(), order.cend()).size());
    // Reads the window's ledger again until it matches or the time runs out.
    QTRY_COMPARE(recordsOf(window), recorded);
}

// A file refused and a page that lost its seal are told alike by both faces.
void HandInTest::bothFacesTellWhatTheyCouldNotAdd()
{
    // The package stays whole except for the seal's picture, which starts with a PNG signature but
    // has no image after it. The page can still be added, without its seal.
    QMap<QString, QByteArray> parts = OfdFixtures::invoiceParts();
    parts[QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat")] =
            OfdFixtures::signedValueWithPicture(QByteArray("\x89PNG\r\n\x1a\n" "not a picture"));
    const QStringList files{invoices.at(0), Fixtures::write(dir.path(), QStringLiteral("unsealed.ofd"), OfdFixtures::package(parts)),
                            Fixtures::write(dir.path(), QStringLiteral("broken.pdf"), Fixtures::truncated())};
    QTemporaryDir faces;
    const Face window{faces.filePath(QStringLiteral("window.pdf")), faces.filePath(QStringLiteral("window-data"))};
    const Face commandLine{faces.filePath(QStringLiteral("command-line.pdf")), faces.filePath(QStringLiteral("command-line-data"))};
    chooseInTheWindow(2, false, false, false, PageMargins::defaultMillimetres);
    qputenv("XDG_DATA_HOME", QFile::encodeName(window.dataFolder));
    const QStringList told = handInThroughTheWindow(files, window, false);
    const QString said = handInThroughTheCommandLine(files, commandLine);

    // The lost seal and the refused file share one box, so its text is split into lines below.
    QCOMPARE(told.size(), 1);
    const QStringList lines = told.first().split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("%1（未显示：印章）").arg(files.at(1))), qPrintable(told.first()));
    // Only the path at the start of the line is checked, which leaves the wording of the reason
    // free.
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&files](const QString &line) { return line.startsWith(files.at(2)); }),
             qPrintable(told.first()));
    // The command line may say more than the window, but has to contain each line of the box word
    // for word.
    for (const QString &line : lines)
        QVERIFY2(said.contains(line), qPrintable(line + QStringLiteral(" / ") + said));
    comparePages(window, commandLine);
}

// A ledger that cannot be opened (here a folder where its file would be): both faces hand
// the month in all the same, and keep the same records waiting for it.
void HandInTest::bothFacesKeepTheRecordsTheLedgerCannotTake()
{
    const QStringList files = invoices.mid(0, 3);
    QTemporaryDir faces;
    const Face window{faces.filePath(QStringLiteral("window.pdf")), faces.filePath(QStringLiteral("window-data"))};
    const Face commandLine{faces.filePath(QStringLiteral("command-line.pdf")), faces.filePath(QStringLiteral("command-line-data"))};
    // mkpath makes a folder named ledger.sqlite, which SQLite cannot open as a database. It has to
    // be there before either face runs.
    for (const Face *face : {&window, &commandLine})
        QVERIFY(QDir(face->dataFolder).mkpath(QStringLiteral("Corvane/Tavrel/ledger.sqlite")));
    chooseInTheWindow(2, false, false, false, PageMargins::defaultMillimetres);
    qputenv("XDG_DATA_HOME", QFile::encodeName(window.dataFolder));
    handInThroughTheWindow(files, window, false);
    const QString said = handInThroughTheCommandLine(files, commandLine);

    QVERIFY2(said.contains(QStringLiteral("台账暂不可用，记录将在下次可用时补上")), qPrintable(said));
    comparePages(window, commandLine);
    const QStringList waiting = waitingRecordsOf(commandLine);
    // One record for each of the three files. Without this check two empty outboxes would pass as
    // alike.
    QCOMPARE(waiting.size(), files.size());
    QTRY_COMPARE(waitingRecordsOf(window), waiting);
}

// The answers are queued before the call that raises the boxes, because a modal box would hold
// that call until it is closed. The order is refusals, then repeats, then the save dialog.
QStringList HandInTest::handInThroughTheWindow(const QStringList &files, const Face &face, bool keepRepeats)
{
    MainWindow window;
    DialogDriver dialogs;
    // A repeat is the same path given twice: four files with three different paths expect the
    // question about repeats.
    const bool repeats = files.size() != QSet<QString>(files.cbegin(), files.cend()).size();
    // Which files raise a box is foretold from their names, so a new fixture that the window
    // reports on needs a name that matches here. An .ofd file counts even when it is added, as its
    // lost seal is told.
    const bool refusals = std::any_of(files.cbegin(), files.cend(), [](const QString &file) {
        return file.endsWith(QStringLiteral(".ofd")) || file.contains(QStringLiteral("broken"));
    });
    if (refusals)
        dialogs.press(QMessageBox::Ok);
    if (repeats)
        dialogs.click(keepRepeats ? QStringLiteral("仍然添加") : QStringLiteral("跳过重复"));
    window.addFiles(files);
    // Collected before the save dialog is queued, so the list holds what was told while adding.
    QStringList told;
    for (const SeenDialog &seen : dialogs.seen())
        told.append(seen.text);
    dialogs.saveAs(face.pdf);
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    // qFail records the failure but does not return, unlike QVERIFY, which cannot be used in a
    // function that returns a value. The text collected so far still goes back to the caller.
    if (!dialogs.allAnswered())
        QTest::qFail("a box or the save dialog was not shown", __FILE__, __LINE__);
    return told;
}

QString HandInTest::handInThroughTheCommandLine(const QStringList &arguments, const Face &face)
{
    QProcess program;
    // Starts from a copy of this process's environment, where XDG_DATA_HOME still names the
    // window's folder, and replaces that entry for the child alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), face.dataFolder);
    program.setProcessEnvironment(environment);
    // The arguments go over as a list, with no shell between, so a path with spaces stays one
    // argument.
    program.start(QStringLiteral(TAVREL_EXECUTABLE), QStringList{QStringLiteral("--output"), face.pdf} + arguments);
    if (!program.waitForFinished(120'000))
        QTest::qFail("the command line did not end", __FILE__, __LINE__);
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    // Exit codes 0 and 3 are both accepted here; with another code the program's own error output
    // becomes the failure message.
    if (program.exitCode() != 0 && program.exitCode() != 3)
        QTest::qFail(qPrintable(said), __FILE__, __LINE__);
    return said;
}

void HandInTest::chooseInTheWindow(int perSheet, bool byKind, bool paste, bool summary, double margin)
{
    MainWindow window;
    window.findChild<QRadioButton *>(perSheet == 4 ? QStringLiteral("fourPerSheetButton") : QStringLiteral("twoPerSheetButton"))->click();
    // A click toggles a check box, so it is made only where the state differs. The window opens
    // with the choices kept from the row before: if "summary" was on and is wanted on again, a
    // click would turn it off.
    const auto choose = [&window](const char *name, bool chosen) {
        auto *button = window.findChild<QAbstractButton *>(QLatin1String(name));
        if (button->isChecked() != chosen)
            button->click();
    };
    choose("byKindBox", byKind);
    choose("pasteSheetButton", paste);
    choose("summaryBox", summary);
    // Set on every call, as otherwise the 12.0 of one row would carry over into the next.
    window.findChild<QDoubleSpinBox *>(QStringLiteral("marginBox"))->setValue(margin);
}

void HandInTest::comparePages(const Face &window, const Face &commandLine)
{
    const int pages = PdfPages::count(window.pdf);
    // Two PDFs without pages would have equal counts and pass the loop untouched.
    QVERIFY(pages > 0);
    QCOMPARE(PdfPages::count(commandLine.pdf), pages);
    for (int page = 0; page < pages; ++page) {
        // Text and picture are both compared, since equal pixels do not prove that the same text
        // can be read from the page. A failed check leaves this function but not the test that
        // called it.
        QCOMPARE(PdfPages::text(commandLine.pdf, page), PdfPages::text(window.pdf, page));
        QVERIFY2(PdfPages::render(commandLine.pdf, page, 40) == PdfPages::render(window.pdf, page, 40),
                 qPrintable(QStringLiteral("page %1").arg(page + 1)));
    }
}

QStringList HandInTest::recordsOf(const Face &face)
{
    QString error;
    const std::unique_ptr<LedgerStore> store =
            LedgerStore::openLocal(QDir(face.dataFolder).filePath(QStringLiteral("Corvane/Tavrel/ledger.sqlite")), &error);
    QStringList records;
    // A ledger that does not open and a search that fails both give an empty list, not a failure.
    // That lets QTRY_COMPARE keep asking, and is why the callers check the size as well.
    for (const LedgerRecord &record : store ? store->search({}, 1000, &error).value_or(QList<LedgerRecord>()) : QList<LedgerRecord>())
        records.append(record.key + QLatin1Char(' ') + record.fileName);
    // Sorted so that the comparison does not depend on the order in which the records were written
    // or found.
    records.sort();
    return records;
}

QStringList HandInTest::waitingRecordsOf(const Face &face)
{
    QString error;
    const std::unique_ptr<LedgerOutbox> outbox =
            LedgerOutbox::open(QDir(face.dataFolder).filePath(QStringLiteral("Corvane/Tavrel/ledger-outbox.sqlite")), &error);
    QStringList records;
    // No outbox and a failed read both end as an empty optional, which the loop below takes as an
    // empty list.
    const auto waiting = outbox ? outbox->waiting(&error) : std::nullopt;
    for (const LedgerOutbox::Waiting &record : waiting.value_or(QList<LedgerOutbox::Waiting>()))
        records.append(record.record.key + QLatin1Char(' ') + record.record.fileName);
    records.sort();
    return records;
}

// Supplies main with the application object that the widgets need. The moc file is included after
// it because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(HandInTest)
#include "tst_handin.moc"
