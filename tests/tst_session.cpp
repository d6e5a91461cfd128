/*
 * Drives real main windows through saving and restoring their invoice list, with a store file
 * under a temporary folder. Most tests fill one window, let it go out of scope, then give a second
 * window the same store path and compare what comes back. Others put the store in a bad state
 * between the two windows, by damaged bytes, an entry format of another number, a full disk or a
 * second window open at once, and check the note bar and the store's tables. The last group
 * shrinks the memory budget of pages, so that pages have to be read back from the store. The
 * invoices written at the start are shared, while the store folder is removed before each test and
 * each data row.
 */
#include "invoicelist/invoicelist.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "handin/handin.h"
#include "handin/sheetsettings.h"
#include "keptpage/pagebudget.h"
#include "printing/sheetprinting.h"
#include "settings/programsettings.h"
#include "rendering/invoicerenderer.h"
#include "session/sessionkeeper.h"
#include "session/sessionstore.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/textinvoices.h"
#include "ui/mainwindow.h"
#include "ui/notebar.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <numeric>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using WindowChange = std::function<void(MainWindow &window, const QStringList &files)>;
// The alias is needed here: the function type holds a comma, which the macro would take for a
// second argument. Declaring the metatype lets a change be a column of test data and be fetched by
// QFETCH.
Q_DECLARE_METATYPE(WindowChange)

namespace {

// Long enough for OCR of a photo on a machine kept busy by other tests.
constexpr int readingTimeoutMs = 120'000;

// What the note bar over the preview says, or nothing where it is hidden.
QString noteShown(const MainWindow &window)
{
    // isVisibleTo asks whether the label would show if the window did, so this works for windows a
    // test never shows. Only a label with 上次 in its text counts: a note without that word gives an
    // empty string, the same as no note.
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&window) && label->text().contains(QStringLiteral("上次")))
            return label->text();
    }
    return {};
}

// Everything the list keeps of an invoice, page and all.
void compareEntries(const QList<InvoiceEntry> &restored, const QList<InvoiceEntry> &kept)
{
    // The sizes are compared first, as the loop indexes both lists by the rows of kept. A failed
    // check leaves this helper only, and the calling test goes on to its next line.
    QCOMPARE(restored.size(), kept.size());
    for (qsizetype row = 0; row < kept.size(); ++row) {
        const InvoiceEntry &a = restored.at(row);
        const InvoiceEntry &b = kept.at(row);
        QCOMPARE(a.path, b.path);
        QVERIFY(a.facts == b.facts);
        QVERIFY(a.readFacts == b.readFacts);
        // Places are compared on their own, so a difference in them fails here whether or not the
        // equality of facts looks at them.
        QVERIFY(a.facts.places == b.facts.places && a.readFacts.places == b.readFacts.places);
        QCOMPARE(a.typedFacts, b.typedFacts);
        QCOMPARE(a.contentHash, b.contentHash);
        QCOMPARE(a.quarterTurns, b.quarterTurns);
        QCOMPARE(a.copies, b.copies);
        QCOMPARE(a.trim, b.trim);
        QCOMPARE(a.ticket, b.ticket);
        QCOMPARE(a.fromPicture, b.fromPicture);
        QVERIFY(a.qrFacts == b.qrFacts);
        QCOMPARE(a.inkBox, b.inkBox);
        QCOMPARE(a.duplicate, b.duplicate);
        QCOMPARE(a.addedSerial, b.addedSerial);
        // Compared as an int, so that a failure prints both values.
        QCOMPARE(int(a.ocrState), int(b.ocrState));
        QCOMPARE(a.drawnFromXml, b.drawnFromXml);
        QCOMPARE(a.handedIn, b.handedIn);
        QCOMPARE(a.image.size(), b.image.size());
        QCOMPARE(a.image.bytes(), b.image.bytes());
        QCOMPARE(a.image.previewCopy(), b.image.previewCopy());
    }
}

} // namespace

// The list outlives the window: saved as it changes, put back at the next start, after a
// close and after the program was killed; a store that cannot be read is set aside.
class SessionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before every data row as well as every test, so no row sees the store of
    // the one before.
    void init();
    void restoresTheListAfterClosing_data();
    void restoresTheListAfterClosing();
    void readsAgainWhatOcrHadNotRead();
    void restoresAfterTheProgramWasKilled();
    void setsADamagedStoreAside_data();
    void setsADamagedStoreAside();
    void keepsItsFilesPrivate();
    void addsFilesGivenAtStartToWhatWasRestored();
    void readsAStoreOfAnEarlierFormat_data();
    void readsAStoreOfAnEarlierFormat();
    void tellsASecondWindowThatItKeepsNothing();
    void showsAListItCannotWriteAndKeepsItOnceThereIsRoom();
    void keepsWhatItCouldNotShowOnceThereIsRoom();
    void restoresWhatItCanOfADamagedList();
    void leavesAListOfALaterVersionAsItIs();
    void warnsWhenTheDiskFillsAndSavesOnceThereIsRoom();
    void keepsAMonthPastItsBudgetInTheStore();
    void tellsAPageDamagedInTheStore();
    void keepsPagesHeldForUndoReadable();

private:
    // A month of grainy pictures and text pages, past a budget of 1 MiB; the pages each
    // file gives, as the window keeps them.
    // Each test's own: an invoice handed in by one is held back from the next.
    QStringList pastTheBudget(int test, QList<QImage> *expected);
    // The store has a folder of its own below dir, so that removing that folder also takes the log
    // and any file set aside beside it. The folder is left for the window to make, as one test
    // checks the mode it is given.
    QString storePath() const { return dir.filePath(QStringLiteral("kept/session.sqlite")); }
    // The list an earlier window kept of files, closed since.
    void keepInAnEarlierWindow(const QStringList &files)
    {
        // Callers read or alter the store as soon as this returns, so they count on the window
        // having saved by the time it is destroyed at the end of the scope. With no files it
        // leaves a store with an empty list.
        MainWindow earlier;
        earlier.keepSession(storePath());
        earlier.addFiles(files);
    }

    // Lives as long as the test object. Files written straight into it stay from one test to the
    // next, so tests give theirs distinct names.
    QTemporaryDir dir;
    // In the order a.pdf, b.pdf, c.pdf. Tests compare whole lists of paths with it, so the order
    // counts.
    QStringList invoices;
};

void SessionTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // 'a' + number - 1 turns 1, 2, 3 into the names a, b, c.
    for (int number = 1; number <= 3; ++number)
        invoices.append(Fixtures::write(dir.path(), QStringLiteral("%1.pdf").arg(QChar('a' + number - 1)),
                                        Fixtures::invoice(number)));
}

void SessionTest::init()
{
    // Before the first test the folder does not exist, and there is nothing to remove.
    QDir(QFileInfo(storePath()).path()).removeRecursively();
}

void SessionTest::restoresTheListAfterClosing_data()
{
    QTest::addColumn<WindowChange>("change");

    // Each change runs on a window that already holds the three copies, before its entries are
    // noted down. This row changes nothing and is the plain case.
    QTest::newRow("as added") << WindowChange([](MainWindow &, const QStringList &) {});
    QTest::newRow("moved") << WindowChange([](MainWindow &window, const QStringList &) {
        // The window hands out its list as const, while the commands need to change it, hence the
        // cast here and in the rows below. Going through the undo history makes the change the way
        // a command does, rather than behind the window's back.
        window.undoHistory().push(new MoveInvoices(const_cast<InvoiceList &>(window.invoices()), {2}, 0));
    });
    QTest::newRow("turned") << WindowChange([](MainWindow &window, const QStringList &) {
        window.undoHistory().push(new TurnInvoices(const_cast<InvoiceList &>(window.invoices()), {1}, 1));
    });
    QTest::newRow("copied and trimmed") << WindowChange([](MainWindow &window, const QStringList &) {
        auto &list = const_cast<InvoiceList &>(window.invoices());
        // Two commands on different rows, so that one setting restored to the wrong row would show
        // in the comparison.
        window.undoHistory().push(new SetCopies(list, {0}, 3));
        window.undoHistory().push(new SetTrim(list, {2}, true));
    });
    QTest::newRow("票种 corrected") << WindowChange([](MainWindow &window, const QStringList &) {
        window.undoHistory().push(new SetTicket(const_cast<InvoiceList &>(window.invoices()), {1}, true, QStringLiteral("改正票种")));
    });
    QTest::newRow("facts typed over what was read") << WindowChange([](MainWindow &window, const QStringList &) {
        auto &list = const_cast<InvoiceList &>(window.invoices());
        const TypedFacts typed{{FactField::Seller, QStringLiteral("上海某某科技有限公司")}, {FactField::Total, QStringLiteral("1060.00")}};
        window.undoHistory().push(new TypeFacts(list, 1, typed, QStringLiteral("修改")));
    });
    QTest::newRow("an original moved away after adding") << WindowChange([](MainWindow &, const QStringList &files) {
        // With the file gone from its path, the restored page can only come from the store.
        QVERIFY(QFile::rename(files.at(0), files.at(0) + QStringLiteral(".moved")));
    });
    QTest::newRow("a repeat kept") << WindowChange([](MainWindow &window, const QStringList &files) {
        DialogDriver dialogs;
        // The answer is queued before the call that raises the question, since the driver lives
        // only until the end of this lambda.
        dialogs.click(QStringLiteral("仍然添加"));
        window.addFiles({files.at(1)});
    });
    // An empty list has to come back empty, and then no note about the last list may appear.
    QTest::newRow("emptied") << WindowChange([](MainWindow &window, const QStringList &) { window.clearFiles(); });
}

void SessionTest::restoresTheListAfterClosing()
{
    QFETCH(WindowChange, change);
    // Each row works on copies of its own, because one of them renames a file and the shared
    // invoices must stay where they are for later tests.
    QTemporaryDir files;
    QStringList copies;
    for (const QString &invoice : std::as_const(invoices)) {
        copies.append(files.filePath(QFileInfo(invoice).fileName()));
        QVERIFY(QFile::copy(invoice, copies.last()));
    }
    // Copied out of the window, so it outlives the scope below. That scope ends the first window
    // before the next one opens the store: with both open, the second would keep nothing.
    QList<InvoiceEntry> kept;
    {
        MainWindow window;
        window.keepSession(storePath());
        window.addFiles(copies);
        change(window, copies);
        // Taken after the change, so the comparison is with the changed list and not with the one
        // added.
        kept = window.invoices().entries();
        window.show();
        window.close();
    }
    MainWindow restored;
    restored.keepSession(storePath());
    compareEntries(restored.invoices().entries(), kept);
    // An invoice gives as many images as it has copies: one set to 3 copies adds 3 to the sum, not
    // 1.
    QCOMPARE(restored.sheetOrderImages().size(), std::accumulate(kept.cbegin(), kept.cend(), 0, [](int sum, const InvoiceEntry &entry) {
                 return sum + entry.copies;
             }));
    // Its page is the one kept, wherever the file went.
    for (const InvoiceImage &page : restored.sheetOrderImages())
        QVERIFY(!page.decoded().isNull());
    // Both sides are booleans: the note is missing exactly when the kept list was empty.
    QCOMPARE(noteShown(restored).isEmpty(), kept.isEmpty());
    if (!kept.isEmpty())
        QCOMPARE(noteShown(restored), QStringLiteral("已恢复上次的 %1 张发票").arg(kept.size()));
    // A fresh history: nothing to take back yet.
    QCOMPARE(restored.undoHistory().count(), 0);
}

void SessionTest::readsAgainWhatOcrHadNotRead()
{
    // The page is rendered to a picture and then photographed, so the text of the PDF is gone and
    // the total can only come from OCR.
    const QImage page = renderFirstInvoicePage(Fixtures::write(
            dir.path(), QStringLiteral("page.pdf"),
            Fixtures::pdfWithText(Fixtures::vatInvoice(QStringLiteral("12345678"), QStringLiteral("¥1,060.00")))));
    const QString photo = Fixtures::write(dir.path(), QStringLiteral("photo.jpg"), Fixtures::photographed(page, 0, 1));
    ReadingChecks checks;
    {
        MainWindow window;
        window.keepSession(storePath());
        // Pending is the state that must reach the store: the next window takes it as the sign
        // that the photo has yet to be read.
        window.addFiles({photo});
        // Closed before OCR could read it.
        QCOMPARE(int(window.invoices().at(0).ocrState), int(OcrState::Pending));
    }
    {
        MainWindow restored;
        restored.keepSession(storePath());
        QCOMPARE(restored.invoices().count(), 1);
        // The macro keeps the event loop running while it waits, so results of the reading can be
        // delivered to the window.
        QTRY_VERIFY_WITH_TIMEOUT(restored.invoices().at(0).ocrState != OcrState::Pending, readingTimeoutMs);
        QCOMPARE(int(restored.invoices().at(0).ocrState), int(OcrState::Read));
        // The amount is counted in fen: ¥1,060.00 is 1060 × 100 = 106000.
        QCOMPARE(restored.invoices().at(0).facts.total, std::optional<qint64>(106000));
        // Copied out here because this window is gone by the time the third one is compared with
        // it.
        checks = restored.invoices().at(0).readingChecks;
        QVERIFY(checks.read.contains(FactField::Total));
    }
    // Once read, it stays read; which OCR read it and how sure it was are kept.
    MainWindow again;
    again.keepSession(storePath());
    QCOMPARE(int(again.invoices().at(0).ocrState), int(OcrState::Read));
    QCOMPARE(int(again.invoices().at(0).ocrReader), int(OcrReader::TextLineModels));
    QVERIFY(again.invoices().at(0).readingChecks == checks);
}

void SessionTest::restoresAfterTheProgramWasKilled()
{
    // The program keeps its list in the suite's data folder, as it would in the user's.
    const QString programStore =
            QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Corvane/Tavrel/session.sqlite"));
    // init() clears only the folder below dir. A list left here by an earlier run would be
    // restored by the program and upset the count waited for.
    QDir(QFileInfo(programStore).path()).removeRecursively();
    QProcess program;
    // The child inherits the environment of the test, XDG_DATA_HOME with it, so both mean the same
    // store. Only the platform plugin is replaced, so that it needs no display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_EXECUTABLE), invoices);
    QVERIFY(program.waitForStarted());
    // Polled while the program is running. Every failure, from a missing file to a list that does
    // not load, gives -1, which can never equal the number of invoices, so the wait just goes on.
    const auto storedCount = [&programStore] {
        // Checked first, so the store is not opened from here before the program has made the
        // file.
        if (!QFileInfo::exists(programStore))
            return qsizetype(-1);
        QString error;
        // The store is released at the end of each poll, and so is not held by this process when
        // the window below opens it.
        const std::unique_ptr<SessionStore> store = SessionStore::open(programStore, &error);
        const std::optional<SessionStore::Loaded> loaded = store ? store->load(&error) : std::nullopt;
        return loaded ? loaded->entries.size() : qsizetype(-1);
    };
    QTRY_COMPARE_WITH_TIMEOUT(storedCount(), invoices.size(), 60'000);
    // On Unix this sends SIGKILL, so no destructor and no close handler runs in the program:
    // whatever comes back was saved while it ran. Waiting for the end makes sure the program has
    // let go of the store before the window opens it.
    program.kill();
    QVERIFY(program.waitForFinished());

    MainWindow restored;
    restored.keepSession(programStore);
    QStringList paths = restored.invoices().paths();
    QCOMPARE(paths, invoices);
    QCOMPARE(noteShown(restored), QStringLiteral("已恢复上次的 3 张发票"));
}

void SessionTest::setsADamagedStoreAside_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // 30 characters 200 times, 6000 bytes without the opening that SQLite looks for.
    QTest::newRow("not a database") << QByteArray("this is not a list of invoices").repeated(200);
    // The length 16 is given because the text ends in a zero byte that belongs to SQLite's opening
    // string; without it the array would stop at 15. With the 100 filler bytes the file has 116,
    // so it starts like a database but has no sound content.
    QTest::newRow("cut short") << QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\x01');
}

void SessionTest::setsADamagedStoreAside()
{
    QFETCH(QByteArray, bytes);
    // No window has run yet for this row and init() removed the folder, so the test has to make
    // it.
    QDir().mkpath(QFileInfo(storePath()).path());
    Fixtures::write(QFileInfo(storePath()).path(), QFileInfo(storePath()).fileName(), bytes);
    {
        MainWindow window;
        window.keepSession(storePath());
        QCOMPARE(window.invoices().count(), 0);
        QVERIFY2(noteShown(window).contains(QStringLiteral("上次的发票列表无法读取")), qPrintable(noteShown(window)));
        // The end of the name varies, hence the wildcard. Exactly one match shows that the store
        // was moved once.
        const QStringList aside = QDir(QFileInfo(storePath()).path()).entryList({QStringLiteral("session.sqlite.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(storePath()).path() + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes); // as it was, for whoever wants to look into it
        // A new one takes its place.
        window.addFiles({invoices.at(0)});
    }
    MainWindow restored;
    restored.keepSession(storePath());
    QCOMPARE(restored.invoices().count(), 1);
}

void SessionTest::keepsItsFilesPrivate()
{
#ifdef Q_OS_UNIX
    {
        MainWindow window;
        window.keepSession(storePath());
        window.addFiles({invoices.at(0)});
        // Saved at once, so that both files exist when they are looked at. The window has to stay
        // open meanwhile, since SQLite removes the -wal file when the last connection closes
        // normally.
        QVERIFY(window.sessionKeeper()->saveNow());
        for (const QString &file : {storePath(), storePath() + QStringLiteral("-wal")}) {
            // The word struct is needed, as a function of the same name hides the type.
            struct stat status = {};
            QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
            // The mask drops the file type bits that st_mode also carries. 0600 is reading and
            // writing for the owner and nothing for anyone else.
            QCOMPARE(status.st_mode & 0777, mode_t(0600));
        }
        struct stat folder = {};
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(storePath()).path()).constData(), &folder), 0);
        // A folder needs the execute bit to be entered, so the owner's share is 7 here and not 6.
        QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    }
#else
    QSKIP("file modes are Unix's");
#endif
}

void SessionTest::addsFilesGivenAtStartToWhatWasRestored()
{
    {
        MainWindow window;
        window.keepSession(storePath());
        window.addFiles({invoices.at(0)});
    }
    MainWindow restored;
    // The list is restored before the paths are opened, so a.pdf comes first and the new ones
    // follow it, which is the order of invoices. The last check waits, as opening need not be done
    // when the call returns.
    restored.keepSession(storePath());
    restored.openPaths({invoices.at(1), invoices.at(2)});
    QTRY_COMPARE(restored.invoices().paths(), invoices);
}

namespace {

// An entry as an earlier format wrote it: the first before 票种 could be corrected and
// before facts kept where they were read, the second before they kept the buyer's tax ID.
QByteArray earlierFormatData(const InvoiceEntry &entry, quint8 format)
{
    // Formats only grow: each later one adds to the record of the one before. The format number is
    // a single byte and comes first, so the first byte of the data column tells which layout
    // follows.
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Fixed, as the way QDataStream writes Qt's own types depends on its version. It has to be the
    // one the store reads with.
    out.setVersion(QDataStream::Qt_6_0);
    // Formats 1 and 2 are written field by field, without the buyer's tax ID; from 3 on the stream
    // operator of the facts is used. It is called for facts, readFacts and, from format 2,
    // qrFacts.
    const auto facts = [&out, format](const InvoiceFacts &facts) {
        if (format >= 3) {
            out << facts;
            return;
        }
        out << facts.type << facts.code << facts.number << facts.issueDate << facts.seller << facts.buyer;
        // An absent amount is written as false and 0, so it takes as many bytes as a present one
        // and the fields after it stay in step.
        for (const std::optional<qint64> &fen : {facts.amount, facts.tax, facts.total})
            out << bool(fen) << fen.value_or(0);
        out << facts.details;
        // Only format 2 gets here with places: a count, then key and value pairs. Format 1 writes
        // none, so its entries come back without them.
        if (format == 2) {
            out << qint32(facts.places.size());
            for (auto place = facts.places.cbegin(); place != facts.places.cend(); ++place)
                out << qint32(place.key()) << place.value();
        }
    };
    out << format << entry.path;
    facts(entry.facts);
    out << entry.contentHash << entry.duplicate << entry.addedSerial << qint32(entry.quarterTurns) << qint32(entry.copies)
        << entry.inkBox << qint8(-1);
    facts(entry.readFacts);
    out << qint32(entry.typedFacts.size());
    for (const auto &[field, text] : entry.typedFacts)
        out << qint32(field) << text;
    out << quint8(entry.ocrState) << entry.drawnFromXml << entry.handedIn;
    if (format >= 2) {
        out << qint8(-1);
        facts(entry.qrFacts);
        out << entry.fromPicture;
    }
    // Each of these fields goes at the very end. A record of format 5, for example, has the reader
    // and the failure but stops before the checks.
    if (format >= 4)
        out << quint8(entry.ocrReader);
    if (format >= 5)
        out << quint8(entry.ocrFailure);
    if (format >= 6)
        out << entry.readingChecks;
    return data;
}

// The note bar over the preview, whatever it says.
QFrame *noteBarOf(const MainWindow &window)
{
    return window.findChild<QFrame *>(QStringLiteral("noteBar"));
}

QString noteText(const MainWindow &window)
{
    // Unlike noteShown, this gives the text whatever it says and also while the bar is hidden, so
    // tests check for hiding separately. The label must exist in the window.
    return window.findChild<QLabel *>(QStringLiteral("noteText"))->text();
}

// Runs statement on the store at path, as another program would.
bool alterStore(const QString &path, const QString &statement)
{
    // The inner block destroys the database handle and the query before the connection is removed:
    // Qt warns about a connection removed while still in use. Its own connection name keeps it
    // apart from the others in this process.
    bool done = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("alterStore"));
        database.setDatabaseName(path);
        QSqlQuery query(database);
        // A statement that matches no row counts as failed. Otherwise a wrong position would leave
        // the store unharmed and the test would check nothing.
        done = database.open() && query.exec(statement) && query.numRowsAffected() > 0;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("alterStore"));
    return done;
}

qint64 countInStore(const QString &path, const QString &table)
{
    // Stays -1 if the store cannot be opened or asked, which tells a failure from an empty table.
    qint64 count = -1;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("countInStore"));
        database.setDatabaseName(path);
        QSqlQuery query(database);
        // The table name is joined in as it stands, so callers may add a condition, as in
        // "entries_set_aside WHERE bytes IS NOT NULL".
        if (database.open() && query.exec(QStringLiteral("SELECT count(*) FROM ") + table) && query.next())
            count = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("countInStore"));
    return count;
}

// Files written by this process fail past the first byte while it lives, as on a full disk.
struct FullDisk
{
    // The limit holds for the whole process, every thread and every file, so tests keep the scope
    // of this object small. SIGXFSZ is ignored before the limit is set, because its default action
    // ends the process. It stays ignored afterwards.
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
        // Only the soft limit goes to 0. The hard limit keeps its value, as a process without
        // privileges could not raise it again and the destructor could not restore the old state.
        const rlimit none{0, before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk() { setrlimit(RLIMIT_FSIZE, &before); }
    rlimit before{};
};

} // namespace

void SessionTest::readsAStoreOfAnEarlierFormat_data()
{
    QTest::addColumn<int>("format");

    QTest::newRow("the first") << 1;
    QTest::newRow("the second") << 2;
    QTest::newRow("the third") << 3;
    QTest::newRow("the fourth") << 4;
    QTest::newRow("the fifth") << 5;
    QTest::newRow("the sixth") << 6;
    // For this row the store is left as the window wrote it.
    QTest::newRow("this version's, for comparison") << 7;
}

// The list kept by an earlier version comes back whole, without what that version did not
// keep; this version's keeps the buyer's tax ID.
void SessionTest::readsAStoreOfAnEarlierFormat()
{
    QFETCH(int, format);

    const QString withTaxIds = Fixtures::write(
            dir.path(), QStringLiteral("tax-ids.pdf"),
            Fixtures::pdfWithText(Fixtures::vatInvoice(QStringLiteral("12345679"), QStringLiteral("¥1,060.00"))));
    QList<InvoiceEntry> kept;
    {
        MainWindow window;
        window.keepSession(storePath());
        // The invoice with the tax ID is added last, so that kept.last() is the one checked below.
        window.addFiles(invoices + QStringList{withTaxIds});
        const TypedFacts typed{{FactField::Seller, QStringLiteral("上海某某科技有限公司")}};
        window.undoHistory().push(new TypeFacts(const_cast<InvoiceList &>(window.invoices()), 0, typed, QStringLiteral("修改")));
        kept = window.invoices().entries();
    }
    // Makes sure there is a tax ID to lose; without one, clearing it for the early formats would
    // prove nothing.
    QCOMPARE(kept.last().facts.buyerTaxId, Fixtures::vatInvoiceBuyerTaxId);
    // The window's scope has ended, so it no longer writes to the store while the entries are
    // replaced. Only the data column changes; pages and positions stay.
    if (format < 7) {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlierFormat"));
        database.setDatabaseName(storePath());
        QVERIFY(database.open());
        QSqlQuery query(database);
        for (qsizetype position = 0; position < kept.size(); ++position) {
            QVERIFY(query.prepare(QStringLiteral("UPDATE entries SET data = ? WHERE position = ?")));
            query.addBindValue(earlierFormatData(kept.at(position), quint8(format)));
            query.addBindValue(position);
            QVERIFY(query.exec());
            // Exactly one row for each position: the store numbers its entries from 0 in the order
            // of the list.
            QCOMPARE(query.numRowsAffected(), 1);
        }
        database.close();
    }
    // Outside the block above, where the handle and the query are already gone. For format 7 no
    // such connection was added, and the call does nothing.
    QSqlDatabase::removeDatabase(QStringLiteral("earlierFormat"));

    MainWindow restored;
    restored.keepSession(storePath());
    QCOMPARE(restored.invoices().count(), kept.size());
    for (qsizetype row = 0; row < kept.size(); ++row) {
        const InvoiceEntry &entry = restored.invoices().at(row);
        InvoiceFacts expected = kept.at(row).facts;
        // Formats 1 and 2 have no field for the tax ID, so its loss is expected there and
        // everything else must match.
        if (format < 3)
            expected.buyerTaxId.clear();
        QVERIFY(entry.facts == expected);
        QCOMPARE(entry.typedFacts, kept.at(row).typedFacts);
        // Places are missing either because format 1 dropped them or because the invoice had none.
        // With format 2 and an invoice that had places, the right side is false, so they must be
        // there.
        QCOMPARE(entry.facts.places.isEmpty(), format == 1 || kept.at(row).facts.places.isEmpty());
        // No entry here had its 票种 corrected, so none may come back with a correction, whichever
        // format it was read from.
        QVERIFY(!entry.ticket);
    }
    QCOMPARE(noteShown(restored), QStringLiteral("已恢复上次的 %1 张发票").arg(kept.size()));
}

void SessionTest::tellsASecondWindowThatItKeepsNothing()
{
    MainWindow first;
    first.keepSession(storePath());
    first.addFiles({invoices.at(0)});
    // The first window has its list on disk and stays open through the whole test, so the second
    // one meets a store that is in use and not empty.
    QVERIFY(first.sessionKeeper()->saveNow());

    MainWindow second;
    second.keepSession(storePath());
    QCOMPARE(second.invoices().count(), 0); // the first window's, not this one's to show
    QVERIFY(!noteBarOf(second)->isHidden());
    QCOMPARE(noteText(second), QStringLiteral("另一个窗口正在保存发票列表，这个窗口的列表关闭后不会保留"));
    QVERIFY(second.findChild<NoteBar *>()->isWarning());
    second.addFiles({invoices.at(1)});
    // Shown, so that isVisible() below tells whether closing went through.
    second.show();

    // Asked each time it is to close: the first answer keeps it open.
    DialogDriver dialogs;
    // Each answer is queued before the close that asks for it. 取消 must leave the window visible
    // and 仍然关闭 must let it go, which makes two dialogs in all.
    dialogs.click(QStringLiteral("取消"));
    second.close();
    QTRY_VERIFY(dialogs.allAnswered());
    QVERIFY(second.isVisible());
    dialogs.click(QStringLiteral("仍然关闭"));
    second.close();
    QTRY_VERIFY(dialogs.allAnswered());
    QVERIFY(!second.isVisible());
    QCOMPARE(dialogs.seen().size(), 2);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("发票列表不会保留"));
    QVERIFY(dialogs.seen().at(0).text.contains(QStringLiteral("这个窗口中的 1 张发票不会保留")));
    QCOMPARE(first.invoices().count(), 1);
}

void SessionTest::showsAListItCannotWriteAndKeepsItOnceThereIsRoom()
{
    // The store has to exist before the disk fills, as there would otherwise be no saved list to
    // show.
    keepInAnEarlierWindow(invoices.mid(0, 2));
    MainWindow window;
    {
        // Only opening the session meets the full disk. Room is back when the scope ends, yet the
        // window goes on without keeping until the retry is clicked.
        const FullDisk full;
        window.keepSession(storePath());
    }
    // What was saved last is shown, and the bar says it is not kept.
    QCOMPARE(window.invoices().paths(), invoices.mid(0, 2));
    QCOMPARE(noteText(window), QStringLiteral("数据文件夹已满（或只读），发票列表无法保存；已显示上次保存的 2 张发票"));
    QVERIFY(window.findChild<NoteBar *>()->isWarning());
    QVERIFY(!window.sessionKeeper()->isKeeping());
    window.addFiles({invoices.at(2)});

    // Room again: a retry writes all that was done meanwhile.
    auto *retry = window.findChild<QPushButton *>(QStringLiteral("noteActionButton"));
    QVERIFY(retry->isVisibleTo(&window));
    QCOMPARE(retry->text(), QStringLiteral("重试保存"));
    retry->click();
    QVERIFY(window.sessionKeeper()->isKeeping());
    QCOMPARE(noteText(window), QStringLiteral("发票列表已保存，关闭后会保留"));
    QVERIFY(!window.findChild<NoteBar *>()->isWarning());
    QVERIFY(window.sessionKeeper()->saveNow());

    // The 2 invoices restored and the 1 added while nothing was being kept.
    QCOMPARE(countInStore(storePath(), QStringLiteral("entries")), 3);
}

// A window that may not write reads the list as its file holds it, without the log of the
// last changes beside it: a retry keeps what it did not show rather than write over it.
void SessionTest::keepsWhatItCouldNotShowOnceThereIsRoom()
{
    // Makes the store with an empty list, so that the file itself holds no entries when the reader
    // below starts.
    keepInAnEarlierWindow({});
    {
        // Held open meanwhile, as another reader would: the last changes stay in the log.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(storePath());
        QVERIFY(holder.open());
        QSqlQuery reading(holder);
        // The result is not read to its end, so the statement stays active and with it the read
        // transaction. The 2 invoices saved next are then held back in the log instead of being
        // folded into the file.
        QVERIFY(reading.exec(QStringLiteral("SELECT count(*) FROM entries")));
        keepInAnEarlierWindow(invoices.mid(0, 2));
        MainWindow window;
        {
            const FullDisk full;
            window.keepSession(storePath());
        }
        QVERIFY(!window.sessionKeeper()->isKeeping());
        window.addFiles({invoices.at(2)});
        window.findChild<QPushButton *>(QStringLiteral("noteActionButton"))->click();
        QVERIFY(window.sessionKeeper()->isKeeping());
        QVERIFY(window.sessionKeeper()->saveNow());
        // The 2 invoices in the log and the 1 added here. Had the retry written only the window's
        // own list, there would be 1.
        QCOMPARE(countInStore(storePath(), QStringLiteral("entries")), 3);
        // Ends the read. The query and the handle then go out of scope with the block, before the
        // connection is removed.
        reading.finish();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

void SessionTest::restoresWhatItCanOfADamagedList()
{
    keepInAnEarlierWindow(invoices);
    // Two bytes take the place of the middle entry's record, while its page is left alone.
    QVERIFY(alterStore(storePath(), QStringLiteral("UPDATE entries SET data = x'00ff' WHERE position = 1")));

    {
        MainWindow window;
        window.keepSession(storePath());
        QCOMPARE(window.invoices().paths(), QStringList({invoices.at(0), invoices.at(2)}));
        QCOMPARE(noteText(window),
                 QStringLiteral("已恢复上次的 2 张发票；1 张的记录已损坏，未能恢复（已单独保存在发票列表文件中）"));
        QVERIFY(window.findChild<NoteBar *>()->isWarning());
        // The warning here is about the lost entry only: the window still saves, unlike one that
        // met a full disk.
        QVERIFY(window.sessionKeeper()->isKeeping());
    }
    // The damaged entry stays apart, with its page, through the saves that follow.
    QCOMPARE(countInStore(storePath(), QStringLiteral("entries")), 2);
    QCOMPARE(countInStore(storePath(), QStringLiteral("entries_set_aside WHERE bytes IS NOT NULL")), 1);
}

void SessionTest::leavesAListOfALaterVersionAsItIs()
{
    keepInAnEarlierWindow(invoices);
    // A later version's entry format.
    QVERIFY(alterStore(storePath(), QStringLiteral("UPDATE entries SET data = CAST(x'09' || substr(data, 2) AS BLOB)")));
    {
        MainWindow window;
        window.keepSession(storePath());
        QCOMPARE(window.invoices().count(), 0);
        QVERIFY2(noteText(window).contains(QStringLiteral("较新版本")), qPrintable(noteText(window)));
        QVERIFY(window.findChild<NoteBar *>()->isWarning());
        // Gives the window something it would save, so that the count below also shows that a
        // change made here does not reach the store.
        window.addFiles({invoices.at(0)});
    }
    // Nothing set aside, nothing written over: the later version finds its list whole.
    QCOMPARE(countInStore(storePath(), QStringLiteral("entries WHERE hex(substr(data, 1, 1)) = '09'")), 3);
    QVERIFY(QDir(QFileInfo(storePath()).path()).entryList({QStringLiteral("session.sqlite.damaged-*")}).isEmpty());
}

void SessionTest::warnsWhenTheDiskFillsAndSavesOnceThereIsRoom()
{
    {
        MainWindow window;
        window.keepSession(storePath());
        window.addFiles({invoices.at(0)});
        // A first save with room, so that the failure below is that of a running session and not
        // of opening one.
        QVERIFY(window.sessionKeeper()->saveNow());
        {
            const FullDisk full;
            window.addFiles({invoices.at(1)});
            // Waited for while the disk is still full, because saving follows the change with some
            // delay. Outside this scope the save would succeed and no warning would come.
            QTRY_VERIFY(window.findChild<NoteBar *>()->isWarning());
        }
        // Copied now, since the click below replaces the text of the bar.
        const QString told = noteText(window);
        QVERIFY2(told.startsWith(QStringLiteral("无法保存发票列表，关闭后将不能恢复：")), qPrintable(told));
        // In the user's words, and how much memory the pages now take there.
        QVERIFY2(told.contains(QRegularExpression(QStringLiteral("发票页面都留在内存中，已占 \\d+ MB$"))), qPrintable(told));
        // Once the unit is taken out, no Latin letter may be left, so an English message from the
        // database or the system would fail here.
        QVERIFY2(!QString(told).remove(QStringLiteral(" MB")).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qPrintable(told));
        window.findChild<QPushButton *>(QStringLiteral("noteActionButton"))->click();
        QCOMPARE(noteText(window), QStringLiteral("发票列表已保存"));
    }
    MainWindow restored;
    restored.keepSession(storePath());
    QCOMPARE(restored.invoices().paths(), invoices.mid(0, 2));
}

namespace {

// A picture of paper's grain, as a camera takes it: kept as a photograph.
QByteArray grainyPicture(int seed)
{
    QImage grain(1400, 1000, QImage::Format_RGB32);
    // The noise depends on the seed alone: unsigned arithmetic wraps the same way everywhere, so a
    // seed gives the same picture on each run, and different seeds give different files.
    quint32 noise = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < grain.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grain.scanLine(y));
        for (int x = 0; x < grain.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            // noise >> 26 gives 0 to 63 and the remainder 0 to 31, so paper lies between 150 and
            // 244. With at most 7 taken from green and 12 from blue, every channel stays within 0
            // to 255. The remainder makes patches of 50 by 40 pixels: at x = 100, y = 80 with seed
            // 10 it is 2 + 2 + 10 = 14.
            const int paper = 150 + int(noise >> 26) + (x / 50 + y / 40 + seed) % 32;
            line[x] = qRgb(paper, paper - int((noise >> 8) & 7), paper - 12);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    grain.save(&buffer, "png");
    return png;
}

// The page the window keeps of the file at path, rendered anew.
QImage keptPageOfFile(const QString &path)
{
    // Works out the expected page from the file, without a window or a store, so that a page
    // spoilt on its way through either shows up. The size is adjusted in place, and so before the
    // kept page is made.
    RenderedInvoice rendered = renderFirstInvoice(path);
    keepAtPrintableSize(rendered);
    return keptPageOf(rendered, QSize(600, 600)).decoded();
}

// The budget of the kept pages, set for a test and put back after it.
struct KeptPagesBudget
{
    // Only the setting is saved here, so the object has to be made before the window that is to
    // work with it. Declared first in a test, it is also destroyed last, after the windows.
    explicit KeptPagesBudget(int mebibytes) { saveSetting(Setting::KeptPagesMiB, mebibytes); }
    ~KeptPagesBudget()
    {
        // The limit is in bytes and the setting in MiB: shifting by 20 divides by 1048576. The
        // running budget is set as well, as it outlives the test's windows.
        saveSetting(Setting::KeptPagesMiB, int(PageBudget::defaultLimit >> 20));
        PageBudget::instance().setLimit(PageBudget::defaultLimit);
    }
};

} // namespace

QStringList SessionTest::pastTheBudget(int test, QList<QImage> *expected)
{
    // Gives 7 files: 4 pictures, then 3 PDFs. Test 1 takes the numbers 10 to 13 and 10 to 12, test
    // 2 starts at 20, so no two tests share a file. The expected pages are appended in the order
    // of the files, so an index fits both lists.
    QStringList files;
    for (int seed = 10 * test; seed < 10 * test + 4; ++seed)
        files.append(Fixtures::write(dir.path(), QStringLiteral("grain-%1.png").arg(seed), grainyPicture(seed)));
    for (int number = 10 * test; number < 10 * test + 3; ++number)
        files.append(Fixtures::write(dir.path(), QStringLiteral("budget-%1.pdf").arg(number), Fixtures::invoice(number)));
    for (const QString &file : std::as_const(files))
        expected->append(keptPageOfFile(file));
    return files;
}

// Past its budget, the pages the store holds leave memory; the preview, the export and
// printing read them back as they were added, and so does the next start, which reads
// none until it is used.
void SessionTest::keepsAMonthPastItsBudgetInTheStore()
{
    const KeptPagesBudget budget(1);
    QList<QImage> expected;
    const QStringList files = pastTheBudget(1, &expected);
    // Decodes every page and compares it pixel by pixel. A failed check leaves the lambda only;
    // the test goes on and is still reported as failed.
    const auto checkPages = [&expected](const MainWindow &window) {
        QCOMPARE(window.invoices().count(), expected.size());
        for (qsizetype row = 0; row < expected.size(); ++row)
            QVERIFY2(window.invoices().at(row).image.decoded() == expected.at(row), qPrintable(QString::number(row)));
    };
    {
        MainWindow window;
        window.show();
        window.keepSession(storePath());
        window.addFiles(files);
        QVERIFY(window.sessionKeeper()->saveNow());
        // A reference to the window's own list, so each try below sees the pages as they are then.
        const QList<InvoiceEntry> &entries = window.invoices().entries();
        // Waits until at least 3 of the 7 pages have left memory; without that, the checks after
        // it would not show that pages are read back from the store.
        QTRY_VERIFY(std::count_if(entries.cbegin(), entries.cend(), [](const InvoiceEntry &entry) {
                        return !entry.image.isInMemory();
                    }) >= 3);
        checkPages(window);
        const QString pdf = dir.filePath(QStringLiteral("month.pdf"));
        {
            DialogDriver dialogs;
            dialogs.saveAs(pdf);
            window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
            QVERIFY(dialogs.allAnswered());
        }
        // Two invoices share a sheet and the last one may stand alone: (7 + 1) / 2 = 4.
        QCOMPARE(PdfPages::count(pdf), (files.size() + 1) / 2);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        prepareSheetPrinter(printer, 3.5);
        const HandIn handIn(window.invoices(), savedHandInOptions());
        const std::unique_ptr<SheetsPrintJob> job = printJobOf(printer, handIn);
        QCOMPARE(int(job->run()), int(PrintResult::Printed));
        QCOMPARE(PdfPages::count(printer.outputFileName()), (files.size() + 1) / 2);
        // What stays in memory is the budget, and at most a page over it.
        QVERIFY2(PageBudget::instance().inMemory() <= (qint64(2) << 20), qPrintable(QString::number(PageBudget::instance().inMemory())));
    }
    MainWindow restored;
    restored.show();
    restored.keepSession(storePath());
    // Checked before checkPages, which decodes the pages and so may bring them back into memory.
    for (const InvoiceEntry &entry : restored.invoices().entries())
        QVERIFY(!entry.image.isInMemory());
    checkPages(restored);
}

// A page whose stored bytes are not those kept is told by its place in the list, and never
// drawn.
void SessionTest::tellsAPageDamagedInTheStore()
{
    const KeptPagesBudget budget(1);
    QList<QImage> expected;
    keepInAnEarlierWindow(pastTheBudget(2, &expected));
    // The blob keeps its length, so a check of the size alone would not notice; only the content
    // differs. The inner query finds the page that belongs to the second entry.
    QVERIFY(alterStore(storePath(), QStringLiteral("UPDATE pages SET bytes = zeroblob(length(bytes)) "
                                                   "WHERE id = (SELECT page FROM entries WHERE position = 1)")));
    MainWindow restored;
    restored.keepSession(storePath());
    QVERIFY(restored.invoices().at(1).image.decoded().isNull());
    // The neighbour still reads, so the damage stays with its own page.
    QVERIFY(restored.invoices().at(0).image.decoded() == expected.at(0));
    const QString pdf = dir.filePath(QStringLiteral("damaged.pdf"));
    DialogDriver dialogs;
    // Two answers are queued before the click: the name to save under, then OK for the message
    // about the page.
    dialogs.saveAs(pdf);
    dialogs.press(QMessageBox::Ok);
    restored.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    QVERIFY(dialogs.allAnswered());
    // Positions count from 0 and the message from 1, so position 1 is told as 第 2 张.
    QVERIFY2(dialogs.seen().last().text.endsWith(QStringLiteral("第 2 张发票的页面已损坏，请重新添加")),
             qPrintable(dialogs.seen().last().text));
    // The export has to give up without leaving a file that lacks a page.
    QVERIFY(!QFileInfo::exists(pdf));
}

// Invoices removed, their pages let go from memory, come back whole with undo: the store
// keeps their pages while the steps to undo hold them.
void SessionTest::keepsPagesHeldForUndoReadable()
{
    const KeptPagesBudget budget(1);
    QList<QImage> expected;
    const QStringList files = pastTheBudget(3, &expected);
    MainWindow window;
    window.keepSession(storePath());
    window.addFiles(files);
    // The pages must be in the store before they can leave memory, so the list is saved once
    // before anything is removed.
    QVERIFY(window.sessionKeeper()->saveNow());
    auto &list = const_cast<InvoiceList &>(window.invoices());
    window.undoHistory().push(new RemoveInvoices(list, {0, 1, 2, 3}, QStringLiteral("删除")));
    // This save writes a list without the 4 pictures, which is the moment their pages could be
    // dropped from the store. The undo step still refers to them, so they have to survive it.
    QVERIFY(window.sessionKeeper()->saveNow());
    window.undoHistory().undo();
    // Saves the list with the pictures back in it, so the check below also covers pages taken up
    // again by the store.
    QVERIFY(window.sessionKeeper()->saveNow());
    for (qsizetype row = 0; row < expected.size(); ++row)
        QVERIFY2(window.invoices().at(row).image.decoded() == expected.at(row), qPrintable(QString::number(row)));
}

// Starts an application and runs the private slots as tests. The moc file is included after it
// because the class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(SessionTest)
#include "tst_session.moc"
