/*
 * Starts a main window on a store file, changes its invoice list, lets the window go and checks
 * what a second window reads from the same file. In these tests keepSession comes before the files
 * are added, and the windows on one store live one after the other, usually by way of an inner
 * block. The test PDFs are written once and shared, while the store's folder is removed before
 * each run of a test function. Two tests reach the store by another way: one lets the real program
 * fill it and kills that, the other rewrites its rows in older layouts through SQL.
 */
#include "invoicelist/invoicelist.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "rendering/invoicerenderer.h"
#include "session/sessionkeeper.h"
#include "session/sessionstore.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/textinvoices.h"
#include "ui/mainwindow.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <numeric>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using WindowChange = std::function<void(MainWindow &window, const QStringList &files)>;
// Lets a test table hold a function: addColumn and QFETCH pass their values through Qt's metatype
// system, which has to know the type.
Q_DECLARE_METATYPE(WindowChange)

namespace {

// Long enough for OCR of a photo on a machine kept busy by other tests.
constexpr int readingTimeoutMs = 120'000;

// What the note bar over the preview says, or nothing where it is hidden.
QString noteShown(const MainWindow &window)
{
    // Most windows here are never shown, so isVisible would be false for their labels. isVisibleTo
    // asks instead whether the label would show if the window did. The search goes through nested
    // children, and the first label with the words wins.
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&window) && label->text().contains(QStringLiteral("上次")))
            return label->text();
    }
    return {};
}

// Everything the list keeps of an invoice, page and all.
void compareEntries(const QList<InvoiceEntry> &restored, const QList<InvoiceEntry> &kept)
{
    // A failed QCOMPARE returns from this helper only, and the calling test goes on to its next
    // line. The sizes come first so that at(row) below stays within both lists.
    QCOMPARE(restored.size(), kept.size());
    for (qsizetype row = 0; row < kept.size(); ++row) {
        const InvoiceEntry &a = restored.at(row);
        const InvoiceEntry &b = kept.at(row);
        QCOMPARE(a.path, b.path);
        QVERIFY(a.facts == b.facts);
        QVERIFY(a.readFacts == b.readFacts);
        // Places need a check of their own: the comparison of facts does not notice them, as the
        // test of the first format relies on when it expects equal facts without places.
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
        QCOMPARE(int(a.ocrState), int(b.ocrState));
        QCOMPARE(a.drawnFromXml, b.drawnFromXml);
        QCOMPARE(a.handedIn, b.handedIn);
        // The page is compared as stored bytes and as preview, so a restored entry that had its
        // facts but a different or empty page would fail.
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

private:
    // The store has a subfolder to itself, so that init can remove it with whatever lies beside
    // the store, such as a write-ahead log or a damaged copy, and leave the invoices in place.
    QString storePath() const { return dir.filePath(QStringLiteral("kept/session.sqlite")); }

    QTemporaryDir dir;
    // Paths of a.pdf, b.pdf and c.pdf, in that order. Tests compare restored paths with this list,
    // so nothing may rename these files or reorder the list.
    QStringList invoices;
};

void SessionTest::initTestCase()
{
    // QTemporaryDir reports a failure to create its folder only here. A failure in initTestCase
    // keeps the other tests from running.
    QVERIFY(dir.isValid());
    for (int number = 1; number <= 3; ++number)
        invoices.append(Fixtures::write(dir.path(), QStringLiteral("%1.pdf").arg(QChar('a' + number - 1)),
                                        Fixtures::invoice(number)));
}

void SessionTest::init()
{
    // Qt Test calls init before each test function and again before each row of its table, so no
    // row starts with the list of the one before.
    QDir(QFileInfo(storePath()).path()).removeRecursively();
}

void SessionTest::restoresTheListAfterClosing_data()
{
    // Each change runs after three files were added and before the list is noted down for
    // comparison, so it may alter the window's list or the files on disk.
    QTest::addColumn<WindowChange>("change");

    QTest::newRow("as added") << WindowChange([](MainWindow &, const QStringList &) {});
    // The window hands out its list as const, while the commands need to change it. The cast
    // reaches that same list, and the command goes through the window's own history.
    QTest::newRow("moved") << WindowChange([](MainWindow &window, const QStringList &) {
        window.undoHistory().push(new MoveInvoices(const_cast<InvoiceList &>(window.invoices()), {2}, 0));
    });
    QTest::newRow("turned") << WindowChange([](MainWindow &window, const QStringList &) {
        window.undoHistory().push(new TurnInvoices(const_cast<InvoiceList &>(window.invoices()), {1}, 1));
    });
    QTest::newRow("copied and trimmed") << WindowChange([](MainWindow &window, const QStringList &) {
        auto &list = const_cast<InvoiceList &>(window.invoices());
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
    // The file is gone from its path before the second start, so the restored page can only come
    // from the store. QVERIFY here leaves the lambda, not the test.
    QTest::newRow("an original moved away after adding") << WindowChange([](MainWindow &, const QStringList &files) {
        QVERIFY(QFile::rename(files.at(0), files.at(0) + QStringLiteral(".moved")));
    });
    // The answer has to be arranged before addFiles, because the question about the repeated file
    // comes up while that call runs. The list then has four entries, two of them for the same
    // path.
    QTest::newRow("a repeat kept") << WindowChange([](MainWindow &window, const QStringList &files) {
        DialogDriver dialogs;
        dialogs.click(QStringLiteral("仍然添加"));
        window.addFiles({files.at(1)});
    });
    // An empty list has to be saved too. If clearing were not stored, the three invoices would
    // come back.
    QTest::newRow("emptied") << WindowChange([](MainWindow &window, const QStringList &) { window.clearFiles(); });
}

void SessionTest::restoresTheListAfterClosing()
{
    QFETCH(WindowChange, change);
    // Each row works on copies in a folder of its own, since one of them renames a file that later
    // tests would miss.
    QTemporaryDir files;
    QStringList copies;
    for (const QString &invoice : std::as_const(invoices)) {
        copies.append(files.filePath(QFileInfo(invoice).fileName()));
        QVERIFY(QFile::copy(invoice, copies.last()));
    }
    QList<InvoiceEntry> kept;
    {
        // The block ends the first window's life before the second opens the same store.
        MainWindow window;
        window.keepSession(storePath());
        window.addFiles(copies);
        change(window, copies);
        // A copy of the list, taken before closing, so it outlives the window it came from.
        kept = window.invoices().entries();
        window.show();
        window.close();
    }
    MainWindow restored;
    restored.keepSession(storePath());
    compareEntries(restored.invoices().entries(), kept);
    // An invoice with several copies gives that many images in sheet order. With three copies of
    // the first invoice and one of each other, the sum is 3 + 1 + 1 = 5.
    QCOMPARE(restored.sheetOrderImages().size(), std::accumulate(kept.cbegin(), kept.cend(), 0, [](int sum, const InvoiceEntry &entry) {
                 return sum + entry.copies;
             }));
    // Its page is the one kept, wherever the file went.
    for (const InvoiceImage &page : restored.sheetOrderImages())
        QVERIFY(!page.decoded().isNull());
    // The note appears exactly when something was restored. For the emptied list both sides are
    // true, and the text below is not checked.
    QCOMPARE(noteShown(restored).isEmpty(), kept.isEmpty());
    if (!kept.isEmpty())
        QCOMPARE(noteShown(restored), QStringLiteral("已恢复上次的 %1 张发票").arg(kept.size()));
    // A fresh history: nothing to take back yet.
    QCOMPARE(restored.undoHistory().count(), 0);
}

void SessionTest::readsAgainWhatOcrHadNotRead()
{
    // The invoice is rendered and then saved as a picture, so its total has to be read by OCR and
    // cannot be taken from PDF text.
    const QImage page = renderFirstInvoicePage(Fixtures::write(
            dir.path(), QStringLiteral("page.pdf"),
            Fixtures::pdfWithText(Fixtures::vatInvoice(QStringLiteral("12345678"), QStringLiteral("¥1,060.00")))));
    const QString photo = Fixtures::write(dir.path(), QStringLiteral("photo.jpg"), Fixtures::photographed(page, 0, 1));
    {
        MainWindow window;
        window.keepSession(storePath());
        window.addFiles({photo});
        // Closed before OCR could read it.
        QCOMPARE(int(window.invoices().at(0).ocrState), int(OcrState::Pending));
    }
    {
        MainWindow restored;
        restored.keepSession(storePath());
        QCOMPARE(restored.invoices().count(), 1);
        // Waits for the reading to end in whatever state, running the event loop meanwhile. An end
        // other than Read then fails on the next line at once, and not only after the full two
        // minutes.
        QTRY_VERIFY_WITH_TIMEOUT(restored.invoices().at(0).ocrState != OcrState::Pending, readingTimeoutMs);
        QCOMPARE(int(restored.invoices().at(0).ocrState), int(OcrState::Read));
        // Totals are kept in fen: ¥1,060.00 is 1060 × 100 = 106000.
        QCOMPARE(restored.invoices().at(0).facts.total, std::optional<qint64>(106000));
    }
    // Once read, it stays read, and which OCR read it is kept.
    MainWindow again;
    // There is no waiting after this call, so the state checked next must have come from the store
    // and not from a second reading.
    again.keepSession(storePath());
    QCOMPARE(int(again.invoices().at(0).ocrState), int(OcrState::Read));
    QCOMPARE(int(again.invoices().at(0).ocrReader), int(OcrReader::TextLineModels));
}

void SessionTest::restoresAfterTheProgramWasKilled()
{
    // The program keeps its list in the suite's data folder, as it would in the user's.
    const QString programStore =
            QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Corvane/Tavrel/session.sqlite"));
    // init removes only the folder of storePath. A list left here by an earlier run would
    // otherwise satisfy the count below before the program had stored anything.
    QDir(QFileInfo(programStore).path()).removeRecursively();
    QProcess program;
    // Starting from the present environment passes XDG_DATA_HOME on, so that the program writes
    // where this test looks. The offscreen platform lets it run without a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_EXECUTABLE), invoices);
    QVERIFY(program.waitForStarted());
    // Gives -1 while there is no file, or while it cannot be opened or read yet, which keeps those
    // cases apart from a stored list of 0. The waiting below can thus call it again and again
    // while the program is still writing.
    const auto storedCount = [&programStore] {
        if (!QFileInfo::exists(programStore))
            return qsizetype(-1);
        QString error;
        const std::unique_ptr<SessionStore> store = SessionStore::open(programStore, &error);
        const std::optional<QList<InvoiceEntry>> entries = store ? store->load(&error) : std::nullopt;
        return entries ? entries->size() : qsizetype(-1);
    };
    // The program may be killed only once all three invoices are in the store, or the test would
    // depend on how far it had come.
    QTRY_COMPARE_WITH_TIMEOUT(storedCount(), invoices.size(), 60'000);
    // On Unix this is SIGKILL, so neither a close event nor a destructor can save anything.
    // Waiting for the end makes sure the process has let go of the store before a window opens it.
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

    QTest::newRow("not a database") << QByteArray("this is not a list of invoices").repeated(200);
    // The length of 16 is given because the text ends in a zero byte, at which the constructor
    // would otherwise stop. The file thus starts with SQLite's proper signature, followed by 100
    // bytes that make no usable header.
    QTest::newRow("cut short") << QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\x01');
}

void SessionTest::setsADamagedStoreAside()
{
    QFETCH(QByteArray, bytes);
    // init removed the folder, so it has to exist again before the damaged file can be written
    // into it.
    QDir().mkpath(QFileInfo(storePath()).path());
    Fixtures::write(QFileInfo(storePath()).path(), QFileInfo(storePath()).fileName(), bytes);
    {
        MainWindow window;
        window.keepSession(storePath());
        QCOMPARE(window.invoices().count(), 0);
        QVERIFY2(noteShown(window).contains(QStringLiteral("上次的发票列表无法读取")), qPrintable(noteShown(window)));
        const QStringList aside = QDir(QFileInfo(storePath()).path()).entryList({QStringLiteral("session.sqlite.damaged-*")});
        // One file set aside, no more: the name's ending varies, so the pattern finds it and the
        // count rules out a second copy.
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(storePath()).path() + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes); // as it was, for whoever wants to look into it
        // A new one takes its place.
        window.addFiles({invoices.at(0)});
    }
    // The second start shows that the new store was really written under the old name and can be
    // read, with the one invoice added after the damage.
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
        // Saved at once, so that the files are there to be examined. The checks stay inside the
        // block because SQLite normally deletes its -wal file when the last connection closes.
        QVERIFY(window.sessionKeeper()->saveNow());
        for (const QString &file : {storePath(), storePath() + QStringLiteral("-wal")}) {
            struct stat status = {};
            QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
            // The mask drops the file type from st_mode and leaves the permission bits: 0600 lets
            // only the owner read and write, and 0700 on the folder lets only the owner enter.
            QCOMPARE(status.st_mode & 0777, mode_t(0600));
        }
        struct stat folder = {};
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(storePath()).path()).constData(), &folder), 0);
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
    restored.keepSession(storePath());
    restored.openPaths({invoices.at(1), invoices.at(2)});
    // The order counts: a.pdf from the store comes first, then b.pdf and c.pdf as given. The check
    // is repeated while the event loop runs, so the files may be added after openPaths returns.
    QTRY_COMPARE(restored.invoices().paths(), invoices);
}

namespace {

// An entry as an earlier format wrote it: the first before 票种 could be corrected and
// before facts kept where they were read, the second before they kept the buyer's tax ID.
QByteArray earlierFormatData(const InvoiceEntry &entry, quint8 format)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Fixed, so that the bytes do not vary with the Qt version the test is built with.
    out.setVersion(QDataStream::Qt_6_0);
    const auto facts = [&out, format](const InvoiceFacts &facts) {
        if (format == 3) {
            out << facts;
            return;
        }
        out << facts.type << facts.code << facts.number << facts.issueDate << facts.seller << facts.buyer;
        // Each amount is a flag followed by a number. 106000 is written as true, 106000 and a
        // missing one as false, 0, which keeps it apart from an amount of zero.
        for (const std::optional<qint64> &fen : {facts.amount, facts.tax, facts.total})
            out << bool(fen) << fen.value_or(0);
        out << facts.details;
        if (format == 2) {
            // The number of places goes first, since nothing else marks where the pairs end.
            out << qint32(facts.places.size());
            for (auto place = facts.places.cbegin(); place != facts.places.cend(); ++place)
                out << qint32(place.key()) << place.value();
        }
    };
    // The format comes first, so that a reader can tell which layout follows.
    out << format << entry.path;
    facts(entry.facts);
    out << entry.contentHash << entry.duplicate << entry.addedSerial << qint32(entry.quarterTurns) << qint32(entry.copies)
        << entry.inkBox << qint8(-1);
    facts(entry.readFacts);
    out << qint32(entry.typedFacts.size());
    for (const auto &[field, text] : entry.typedFacts)
        out << qint32(field) << text;
    out << quint8(entry.ocrState) << entry.drawnFromXml << entry.handedIn;
    // Format 1 ends with the line above. The later ones go on with the QR code's facts and whether
    // the invoice came from a picture.
    if (format >= 2) {
        out << qint8(-1);
        facts(entry.qrFacts);
        out << entry.fromPicture;
    }
    return data;
}

} // namespace

void SessionTest::readsAStoreOfAnEarlierFormat_data()
{
    QTest::addColumn<int>("format");

    QTest::newRow("the first") << 1;
    QTest::newRow("the second") << 2;
    QTest::newRow("the third") << 3;
    QTest::newRow("this version's, for comparison") << 4;
}

// The list kept by an earlier version comes back whole, without what that version did not
// keep; this version's keeps the buyer's tax ID.
void SessionTest::readsAStoreOfAnEarlierFormat()
{
    QFETCH(int, format);

    // A fourth invoice, known to carry a buyer's tax ID. The check on kept.last() makes sure of
    // that, as losing the ID could not be noticed otherwise.
    const QString withTaxIds = Fixtures::write(
            dir.path(), QStringLiteral("tax-ids.pdf"),
            Fixtures::pdfWithText(Fixtures::vatInvoice(QStringLiteral("12345679"), QStringLiteral("¥1,060.00"))));
    QList<InvoiceEntry> kept;
    {
        MainWindow window;
        window.keepSession(storePath());
        window.addFiles(invoices + QStringList{withTaxIds});
        const TypedFacts typed{{FactField::Seller, QStringLiteral("上海某某科技有限公司")}};
        window.undoHistory().push(new TypeFacts(const_cast<InvoiceList &>(window.invoices()), 0, typed, QStringLiteral("修改")));
        kept = window.invoices().entries();
    }
    QCOMPARE(kept.last().facts.buyerTaxId, Fixtures::vatInvoiceBuyerTaxId);
    // The window has written its rows in the present format and is gone. For formats 1 to 3 each
    // row's data is now replaced in place, while format 4 is read as it stands.
    if (format < 4) {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlierFormat"));
        database.setDatabaseName(storePath());
        QVERIFY(database.open());
        QSqlQuery query(database);
        for (qsizetype position = 0; position < kept.size(); ++position) {
            QVERIFY(query.prepare(QStringLiteral("UPDATE entries SET data = ? WHERE position = ?")));
            query.addBindValue(earlierFormatData(kept.at(position), quint8(format)));
            query.addBindValue(position);
            QVERIFY(query.exec());
            // An UPDATE that matches no row still succeeds, so the count is what shows that the
            // entry was really rewritten.
            QCOMPARE(query.numRowsAffected(), 1);
        }
        database.close();
    }
    // Comes after the block because Qt wants no database or query object left on a connection when
    // it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("earlierFormat"));

    MainWindow restored;
    restored.keepSession(storePath());
    QCOMPARE(restored.invoices().count(), kept.size());
    for (qsizetype row = 0; row < kept.size(); ++row) {
        const InvoiceEntry &entry = restored.invoices().at(row);
        InvoiceFacts expected = kept.at(row).facts;
        // Formats 1 and 2 list the facts one by one without the buyer's tax ID, so it comes back
        // empty. Format 3 streams the facts whole and keeps it.
        if (format < 3)
            expected.buyerTaxId.clear();
        QVERIFY(entry.facts == expected);
        QCOMPARE(entry.typedFacts, kept.at(row).typedFacts);
        // Places may be missing for two reasons only: format 1 did not write them, or the invoice
        // had none to begin with.
        QCOMPARE(entry.facts.places.isEmpty(), format == 1 || kept.at(row).facts.places.isEmpty());
        QVERIFY(!entry.ticket);
    }
    QCOMPARE(noteShown(restored), QStringLiteral("已恢复上次的 %1 张发票").arg(kept.size()));
}

QTEST_MAIN(SessionTest)
#include "tst_session.moc"
