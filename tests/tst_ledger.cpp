/*
 * Checks the record of invoices already handed in, from the key that identifies one up to the
 * windows and the command line program. Records are written straight through LedgerStore, to an
 * SQLite file or a PostgreSQL server, or through Ledger, which keeps what it could not send in an
 * outbox and sends it later. The tests share one temporary folder and the default ledger path, so
 * they depend on init() and on file names that do not collide. Three tests need a server described
 * in the environment and one needs root; they skip themselves otherwise.
 */
#include "invoicelist/invoicelist.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "ledger/ledger.h"
#include "ledger/ledgeroutbox.h"
#include "ledger/ledgerstore.h"
#include "ledger/ledgertable.h"
#include "ledger/listrecords.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/textinvoices.h"
#include "tests/support/windowinspection.h"
#include "ui/ledgerwindow.h"
#include "ui/mainwindow.h"
#include "ui/sharedledgerdialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>
#include <unistd.h>

using namespace WindowInspection;

// QFETCH and addColumn carry values in a QVariant, which takes this type only once it is declared
// here.
Q_DECLARE_METATYPE(InvoiceFacts)

namespace {

// Amount and tax stay unset, and the total counts in hundredths: 106000 is ¥1,060.00. Tests that
// sum or export these records depend on both.
InvoiceFacts numbered(const QString &code, const QString &number, const QString &seller = {})
{
    InvoiceFacts facts;
    facts.code = code;
    facts.number = number;
    facts.seller = seller;
    facts.issueDate = QStringLiteral("2026-11-03");
    facts.total = 106000;
    return facts;
}

// The fields are filled by position, so a new field in LedgerRecord shifts them. The default hash
// "h" is the one the tests pass to ledgerKey again when they look a record up, and the recording
// time is fixed, so records differ in age only where a test changes it.
LedgerRecord recordOf(const InvoiceFacts &facts, const QString &output, const QByteArray &hash = "h")
{
    return {ledgerKey(facts, hash), {}, facts, hash, QStringLiteral("a.pdf"),
            QDateTime(QDate(2026, 11, 3), QTime(9, 30), Qt::UTC), output};
}

std::optional<SharedLedgerSettings> testServer()
{
    // Holds pairs such as "host=db;port=5432;dbname=x". Unset or empty means there is no server,
    // and the callers skip.
    const QString described = qEnvironmentVariable("TAVREL_TEST_POSTGRES");
    if (described.isEmpty())
        return std::nullopt;
    QHash<QString, QString> parts;
    for (const QString &part : described.split(QLatin1Char(';'))) {
        // Only the first equals sign splits a part, so a password may contain one, but it cannot
        // contain a semicolon. A name left out reads as empty text, and a port left out as 0.
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        parts.insert(part.left(equals), part.mid(equals + 1));
    }
    return SharedLedgerSettings{parts.value(QStringLiteral("host")), parts.value(QStringLiteral("port")).toInt(),
                                parts.value(QStringLiteral("dbname")), parts.value(QStringLiteral("user")),
                                parts.value(QStringLiteral("password"))};
}

// Another desk's connection to the shared ledger, holding its table locked in a
// transaction until it commits; not open where it could not.
QSqlDatabase anotherDeskHoldingTheTable(const SharedLedgerSettings &server, const QString &name)
{
    // The connection is registered under the name given, so the caller must let go of its handle
    // before it calls removeDatabase with that name.
    QSqlDatabase desk = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    desk.setHostName(server.host);
    desk.setPort(server.port);
    desk.setDatabaseName(server.database);
    desk.setUserName(server.user);
    desk.setPassword(server.password);
    // The order matters: the lock lives only as long as the transaction around it, so the
    // transaction comes first. This lock mode holds up plain reads as well as writes. Whichever
    // step fails, the connection is closed, and isOpen() tells the caller.
    if (!desk.open() || !desk.transaction()
        || !QSqlQuery(desk).exec(QStringLiteral("LOCK TABLE ledger_invoices IN ACCESS EXCLUSIVE MODE")))
        desk.close();
    return desk;
}

// A server on this machine that refuses TLS and asks for the password in clear text, as
// one pretending to be the office's would; what it was sent.
class ServerWithoutTls : public QObject
{
public:
    ServerWithoutTls()
    {
        // No port is given, so the system picks a free one, which settings() reads back
        // afterwards.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *client = server.nextPendingConnection();
            // The client is also the context object, so the handler goes with the socket. It runs
            // from the event loop of the thread that made this server, so a blocking connection
            // attempt on that same thread would wait for an answer that cannot come.
            connect(client, &QTcpSocket::readyRead, client, [this, client] {
                const QByteArray bytes = client->readAll();
                // Collected over every connection, so one search of these bytes covers repeated
                // attempts too.
                received += bytes;
                constexpr quint32 sslRequestCode = 80877103;
                // A PostgreSQL client asks for TLS with eight bytes: a length, then this code,
                // both big-endian. A message of another size or code gets the request for the
                // password instead.
                if (bytes.size() == 8 && qFromBigEndian<quint32>(bytes.constData() + 4) == sslRequestCode)
                    client->write("N"); // no TLS here
                else
                    client->write(QByteArray("R\0\0\0\x08\0\0\0\x03", 9)); // the password, in clear text
            });
        });
    }

    // Valid only once the constructor is listening. The password is a fixed text, so a test can
    // look for it among the received bytes.
    SharedLedgerSettings settings() const
    {
        return {QStringLiteral("127.0.0.1"), server.serverPort(), QStringLiteral("tavrel_ledger"), QStringLiteral("tavrel"),
                QStringLiteral("not-for-a-fake-server")};
    }

    QByteArray received;

private:
    QTcpServer server;
};

} // namespace

// The ledger of invoices handed in: what is one invoice, that it lasts, that two writers
// make one entry, that damage and hostile text are told and kept out, the window's
// questions, the 台账 window, and an office's real PostgreSQL server.
class LedgerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test function and again before each data row. Tests that count the entries
    // at the default path rely on it: one left over from an earlier test would make their counts
    // wrong.
    void init() { Fixtures::forgetHandedInInvoices(); }
    void tellsOneInvoiceFromAnother_data();
    void tellsOneInvoiceFromAnother();
    void recordsEachInvoiceOnceAndKeepsIt();
    void twoProgramsRecordingAtOnceMakeOneEntry();
    void refusesADamagedLedgerAndTheWindowGoesOn_data();
    void refusesADamagedLedgerAndTheWindowGoesOn();
    void keepsHostileTextAsText();
    void asksAboutInvoicesHandedInBefore_data();
    void asksAboutInvoicesHandedInBefore();
    void findsRemovesAndTakesBackInTheLedgerWindow();
    void sharesALedgerOnAPostgresServer();
    void findsAnInvoiceByEveryKey_data();
    void findsAnInvoiceByEveryKey();
    void marksEveryRowHandedInByAnExport();
    void marksARowWhoseTypedNumberWasHandedIn();
    void keepsEveryRecordOfTwoWritersInTheOutbox();
    void waitsForAHeldWriteWithinTheBusyTimeout();
    void keepsWhatALockedServerDidNotTake();
    void keepsItsFilesPrivate();
    void saysSoWhenNoRecordCanBeKept();
    void neverSendsThePasswordWithoutTls();
    void searchesAStalledLedgerWithoutHoldingTheWindow();

private:
    // Returns the path to add. The number is the one part of the page text that varies, so two
    // calls with the same number describe the same invoice.
    QString invoiceFile(const QString &name, const QString &number)
    {
        return Fixtures::write(dir.path(), name, Fixtures::pdfWithText(Fixtures::vatInvoice(number, QStringLiteral("¥1,060.00"))));
    }

    // Lives as long as the test object and is shared by the tests, so a new test needs database
    // names of its own to start from an empty ledger.
    QTemporaryDir dir;
};

void LedgerTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // The program's own names: the ledger the command line keeps is the one looked at.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    // Qt's standard data folders depend on these two names, so they are set before a test asks for
    // the default path.
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
}

void LedgerTest::tellsOneInvoiceFromAnother_data()
{
    QTest::addColumn<InvoiceFacts>("first");
    QTest::addColumn<QByteArray>("firstHash");
    QTest::addColumn<InvoiceFacts>("second");
    QTest::addColumn<QByteArray>("secondHash");
    QTest::addColumn<bool>("same");

    QTest::newRow("one number, downloaded twice: two files, one invoice")
            << numbered({}, "25442000000123456789") << QByteArray("a") << numbered({}, "25442000000123456789")
            << QByteArray("b") << true;
    QTest::newRow("one code and number, read apart from what else differs")
            << numbered("044031900111", "12345678", "甲") << QByteArray("a") << numbered("044031900111", "12345678", "乙")
            << QByteArray("b") << true;
    // The hashes are equal here on purpose: where there is a number, code and number decide, and
    // the same content does not join two invoices.
    QTest::newRow("one number under two codes: two invoices")
            << numbered("044031900111", "12345678") << QByteArray("a") << numbered("044031900222", "12345678")
            << QByteArray("a") << false;
    // Without a number only the hash is left to compare, so this row and the next differ in
    // nothing else.
    QTest::newRow("no number: the same file is the same invoice")
            << InvoiceFacts{} << QByteArray("a") << InvoiceFacts{} << QByteArray("a") << true;
    QTest::newRow("no number: another file is another")
            << InvoiceFacts{} << QByteArray("a") << InvoiceFacts{} << QByteArray("b") << false;
}

void LedgerTest::tellsOneInvoiceFromAnother()
{
    QFETCH(InvoiceFacts, first);
    QFETCH(QByteArray, firstHash);
    QFETCH(InvoiceFacts, second);
    QFETCH(QByteArray, secondHash);
    QFETCH(bool, same);
    // Two empty keys would compare as equal, so the key must first prove to hold something.
    QVERIFY(!ledgerKey(first, firstHash).isEmpty());
    QCOMPARE(ledgerKey(first, firstHash) == ledgerKey(second, secondHash), same);
}

// Three records are written for two invoices, and the file is then opened anew to show what
// lasted.
void LedgerTest::recordsEachInvoiceOnceAndKeepsIt()
{
    const QString path = dir.filePath(QStringLiteral("kept.sqlite"));
    const InvoiceFacts a = numbered({}, "25442000000000000001");
    const InvoiceFacts b = numbered({}, "25442000000000000002");
    QString error;
    {
        // The block ends the first store, so the second one below reads from the file and not from
        // anything kept in memory.
        const auto store = LedgerStore::openLocal(path, &error);
        QVERIFY2(store, qPrintable(error));
        QVERIFY2(store->record({recordOf(a, QStringLiteral("十一月报销.pdf")), recordOf(b, QStringLiteral("十一月报销.pdf"))}, &error), qPrintable(error));
        // Handed in again, elsewhere: the first record stands.
        QVERIFY(store->record({recordOf(a, QStringLiteral("十二月报销.pdf"))}, &error));
        QCOMPARE(store->count(&error), std::optional<qint64>(2));
    }
    // Next month, after a restart.
    const auto store = LedgerStore::openLocal(path, &error);
    QVERIFY2(store, qPrintable(error));
    // One key was recorded and the other was not. A size of 1 shows that an unknown key is left
    // out of the result rather than mapped to an empty record.
    const auto found = store->find({ledgerKey(a, "h"), ledgerKey(numbered({}, "9"), "h")}, &error);
    QVERIFY(found);
    QCOMPARE(found->size(), 1);
    const LedgerRecord record = found->value(ledgerKey(a, "h"));
    QCOMPARE(record.output, QStringLiteral("十一月报销.pdf"));
    QCOMPARE(record.facts, a);
    // The date is shown in local time, so it is worked out here too: 09:30 UTC on 3 November is
    // still 2 November in a zone ten hours behind.
    QCOMPARE(handedInText(record), QStringLiteral("已于 %1 导出：十一月报销.pdf").arg(record.recordedAt.toLocalTime().date().toString(Qt::ISODate)));
    // Written ahead in a log, as two windows can read while one writes: the file says so.
    {
        // A connection of its own, separate from the store's. The block ends both the query and
        // the handle before the name is removed, as Qt requires.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mode"));
        database.setDatabaseName(path);
        QVERIFY(database.open());
        QSqlQuery mode(database);
        QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mode"));
}

// Runs the real executable twice on one invoice. Whether the two overlap fully or one finishes
// first, the ledger must end with a single entry.
void LedgerTest::twoProgramsRecordingAtOnceMakeOneEntry()
{
    const QString invoice = invoiceFile(QStringLiteral("once.pdf"), QStringLiteral("77777777"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The platform set for this test is not handed on, so the program chooses its own.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QList<QProcess *> programs;
    for (const char *output : {"first.pdf", "second.pdf"}) {
        auto *program = new QProcess(this);
        program->setProcessEnvironment(environment);
        // Both are started before either is waited for; waiting inside this loop would run them
        // one after the other and test no race.
        program->start(QStringLiteral(TAVREL_EXECUTABLE),
                       {QStringLiteral("--output"), dir.filePath(QString::fromLatin1(output)), invoice});
        programs.append(program);
    }
    for (QProcess *program : programs) {
        QVERIFY(program->waitForFinished(120'000));
        // Both merge it: each looked before the other recorded.
        QVERIFY2(program->exitCode() == 0 || program->readAllStandardError().contains("已交过"),
                 qPrintable(QString::number(program->exitCode())));
        delete program;
    }
    QString error;
    const auto store = LedgerStore::openLocal(Ledger::defaultPath(), &error);
    QVERIFY2(store, qPrintable(error));
    QCOMPARE(store->count(&error), std::optional<qint64>(1));
}

void LedgerTest::refusesADamagedLedgerAndTheWindowGoesOn_data()
{
    QTest::addColumn<QByteArray>("damage"); // what the file is made
    QTest::addColumn<QString>("told");

    // The line is 40 bytes in UTF-8, so 200 of them make 8,000 bytes, well beyond the 100-byte
    // header that SQLite reads first.
    QTest::newRow("not a database") << QByteArray("这不是台账，只是一段文字。\n").repeated(200) << QStringLiteral("台账文件已损坏");
    // This value is not file content but a marker, which the test answers by raising the version
    // in a real ledger.
    QTest::newRow("a later program's") << QByteArray("later") << QStringLiteral("更新版本");
}

void LedgerTest::refusesADamagedLedgerAndTheWindowGoesOn()
{
    QFETCH(QByteArray, damage);
    QFETCH(QString, told);

    const QString path = Ledger::defaultPath();
    // The plain text is written without the store, so nothing else would make the folder for it.
    QDir().mkpath(QFileInfo(path).path());
    if (damage == "later") {
        QString error;
        {
            // A sound ledger is made first and closed by the block, so that its version row exists
            // to be changed.
            const auto store = LedgerStore::openLocal(path, &error);
            QVERIFY(store);
        }
        const QString name = QStringLiteral("later");
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            database.setDatabaseName(path);
            QVERIFY(database.open());
            // Version 99 is above what the program knows. The query is a temporary and is gone by
            // the end of the statement, so the connection can be closed and removed after it.
            QVERIFY(QSqlQuery(database).exec(QStringLiteral("UPDATE ledger_meta SET value = '99' WHERE name = 'schema_version'")));
            database.close();
        }
        QSqlDatabase::removeDatabase(name);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damage);
    }
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    // Taken before the program first opens the damaged file, to be compared with what is there at
    // the end.
    const QByteArray bytes = before.readAll();
    before.close();

    QString error;
    QVERIFY(!LedgerStore::openLocal(path, &error));
    QVERIFY2(error.contains(told), qPrintable(error));

    // The window adds, and says what is wrong with the ledger; the file is left as it was.
    MainWindow window;
    window.show();
    window.addFiles({invoiceFile(QStringLiteral("still.pdf"), QStringLiteral("12121212"))});
    QCOMPARE(fileRowNames(window), QStringList{"still.pdf"});
    auto *problem = window.findChild<QLabel *>(QStringLiteral("ledgerProblemLabel"));
    // The row is there as soon as the file is added, but word of the ledger may come later, so the
    // label is waited for.
    QTRY_VERIFY(problem->isVisible());
    QVERIFY2(problem->text().contains(told), qPrintable(problem->text()));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Only the plain text is compared byte for byte. A real SQLite file may change when its
    // write-ahead log is folded back into it.
    if (damage != "later")
        QCOMPARE(after.readAll(), bytes);
}

void LedgerTest::keepsHostileTextAsText()
{
    QString error;
    const auto store = LedgerStore::openLocal(dir.filePath(QStringLiteral("hostile.sqlite")), &error);
    QVERIFY2(store, qPrintable(error));
    // The quote and bracket would end a text value pasted into a statement. The seller search
    // below and the final count of 3 show that it was stored as plain text and the table still
    // stands.
    const InvoiceFacts dropping = numbered({}, "11111111", QStringLiteral("x'); DROP TABLE ledger_invoices; --"));
    const InvoiceFacts percent = numbered({}, "100%_22", QStringLiteral("百分公司"));
    const InvoiceFacts plain = numbered({}, "1000222", QStringLiteral("普通公司"));
    QVERIFY(store->record({recordOf(dropping, "a.pdf"), recordOf(percent, "a.pdf"), recordOf(plain, "a.pdf")}, &error));

    LedgerQuery query;
    query.seller = QStringLiteral("DROP TABLE");
    QCOMPARE(store->search(query, 10, &error)->size(), 1);
    // A wildcard typed is a character looked for.
    query = {};
    // Taken as a pattern, these two characters would match all three numbers. One result, the
    // number that really contains them, shows that they are looked for literally.
    query.number = QStringLiteral("%_");
    const auto found = store->search(query, 10, &error);
    QCOMPARE(found->size(), 1);
    QCOMPARE(found->first().facts.number, QStringLiteral("100%_22"));
    QCOMPARE(store->count(&error), std::optional<qint64>(3));

    // Saved as a spreadsheet takes it: a formula-like name as text, a red-letter total as a number.
    InvoiceFacts red = numbered({}, "33333333", QStringLiteral("=HYPERLINK(\"x\")"));
    // Hundredths again: -28250 must come out as -282.50.
    red.total = -28250;
    const QString csv = QString::fromUtf8(ledgerCsv({recordOf(red, "a.pdf")}));
    // An apostrophe goes before the equals sign so a spreadsheet takes the cell as text, and the
    // quotes inside the field are doubled as CSV requires.
    QVERIFY2(csv.contains(QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"")), qPrintable(csv));
    // The commas on both sides show that a negative number gets neither quotes nor apostrophe,
    // although it begins with a minus sign.
    QVERIFY2(csv.contains(QStringLiteral(",-282.50,")), qPrintable(csv));
}

void LedgerTest::asksAboutInvoicesHandedInBefore_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("skipped, as the box offers first") << QStringLiteral("跳过重复") << QStringList{"b.pdf"};
    QTest::newRow("added anyway, marked") << QStringLiteral("仍然添加") << QStringList{"a.pdf", "b.pdf"};
}

// Exports one invoice, clears the list, then adds it again beside a new one and answers the
// question that comes up.
void LedgerTest::asksAboutInvoicesHandedInBefore()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, rows);

    const QString a = invoiceFile(QStringLiteral("a.pdf"), QStringLiteral("31313131"));
    const QString b = invoiceFile(QStringLiteral("b.pdf"), QStringLiteral("32323232"));
    MainWindow window;
    window.show();
    window.addFiles({a});
    DialogDriver dialogs;
    const QString output = dir.filePath(QStringLiteral("十一月报销.pdf"));
    QFile::remove(output); // each case saves it anew
    // The answer is set up before the call that opens the dialog, because that call does not
    // return until the dialog is closed. The later answers follow the same order.
    dialogs.saveAs(output);
    window.downloadPdf();
    // The invoice must have reached the ledger before it is added again, or there would be nothing
    // to ask about.
    QVERIFY(window.handedInLedger().waitForWrites(30'000));
    // With the list empty, the question can come only from the ledger and not from a row already
    // there.
    window.clearFiles();

    dialogs.click(answer);
    window.addFiles({a, b});
    const SeenDialog &asked = dialogs.seen().last();
    QCOMPARE(asked.title, QStringLiteral("重复的发票"));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The export was recorded just now, so today's date is looked for and not the fixed one of
    // recordOf.
    QVERIFY2(asked.text.contains(QStringLiteral("a.pdf 已于 %1 导出：十一月报销.pdf").arg(today)), qPrintable(asked.text));
    QVERIFY(!asked.text.contains(QStringLiteral("b.pdf")));
    QCOMPARE(fileRowNames(window), rows);
    // Only the answer that adds anyway leaves two rows. The repeated invoice is then row 0 and
    // must carry the mark in both its data and its tool tip.
    if (rows.size() == 2) {
        QCOMPARE(window.invoices().index(0).data(InvoiceList::HandedInRole).toString(),
                 QStringLiteral("已于 %1 导出：十一月报销.pdf").arg(today));
        QVERIFY(fileRow(window, 0).toolTip.contains(QStringLiteral("台账：已于")));
    }
    // Either way one step takes the batch back.
    window.undoHistory().undo();
    QVERIFY(window.invoices().isEmpty());
}

void LedgerTest::findsRemovesAndTakesBackInTheLedgerWindow()
{
    QString error;
    {
        const auto store = LedgerStore::openLocal(Ledger::defaultPath(), &error);
        QVERIFY2(store, qPrintable(error));
        LedgerRecord october = recordOf(numbered({}, "1", QStringLiteral("上海庚辛贸易有限公司")), "a.pdf");
        // Moved back to 3 October, so this record is the oldest and must come last in the table.
        // The other two share one recording time, so their order is not tested.
        october.recordedAt = october.recordedAt.addMonths(-1);
        QVERIFY(store->record({october, recordOf(numbered({}, "2", QStringLiteral("广州丙丁服务有限公司")), "a.pdf"),
                               recordOf(numbered({}, "3", QStringLiteral("广州丙丁服务有限公司")), "b.pdf")},
                              &error));
    }
    MainWindow window;
    window.show();
    // A shortcut reaches only an active window, so being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    auto *ledgerWindow = window.findChild<LedgerWindow *>();
    QVERIFY(ledgerWindow && ledgerWindow->isVisible());
    QTableView *table = ledgerWindow->view();
    // Opening the window starts a search that may end later, so the rows are waited for.
    QTRY_COMPARE(table->model()->rowCount(), 3);
    // Newest handed in first; the count and the sums of what is shown.
    QCOMPARE(table->model()->index(2, 3).data().toString(), QStringLiteral("1"));
    auto *status = ledgerWindow->findChild<QLabel *>(QStringLiteral("ledgerStatusLabel"));
    // Three totals of 1,060.00 make 3,180.00. Amount and tax were left unset in these records, so
    // a dash is shown instead of a sum of zero.
    QCOMPARE(status->text(), QStringLiteral("共 3 条　金额 —　税额 —　价税合计 ¥3,180.00"));

    ledgerWindow->findChild<QLineEdit *>(QStringLiteral("ledgerSellerField"))->setText(QStringLiteral("丙丁"));
    ledgerWindow->findChild<QPushButton *>(QStringLiteral("ledgerFindButton"))->click();
    // Checked without waiting: the button's click returns only once the search is over.
    QCOMPARE(table->model()->rowCount(), 2);

    table->selectRow(0);
    DialogDriver dialogs;
    // Enter takes the safe answer.
    dialogs.answer([](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); });
    ledgerWindow->removeSelected();
    QCOMPARE(table->model()->rowCount(), 2);
    dialogs.press(QMessageBox::Yes);
    ledgerWindow->removeSelected();
    QCOMPARE(table->model()->rowCount(), 1);
    // Opens the ledger anew for each count, so it tells what is in the file and not what the
    // window shows: 2 of 3 after the removal, 3 again once it is undone.
    const auto count = [&error] { return LedgerStore::openLocal(Ledger::defaultPath(), &error)->count(&error); };
    QCOMPARE(count(), std::optional<qint64>(2));
    auto *undo = ledgerWindow->findChild<QToolButton *>(QStringLiteral("ledgerUndoButton"));
    QVERIFY(undo->isVisible() && undo->isEnabled());
    undo->click();
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(count(), std::optional<qint64>(3));

    // Saved where the user chose, and said so.
    const QString exported = dir.filePath(QStringLiteral("台账.csv"));
    QFile::remove(exported);
    dialogs.saveAs(exported);
    ledgerWindow->findChild<QPushButton *>(QStringLiteral("ledgerExportButton"))->click();
    QVERIFY(QFileInfo::exists(exported));
    // The seller search is still in force, so the export takes the 2 rows shown and not the 3 in
    // the ledger.
    QVERIFY2(status->text().startsWith(QStringLiteral("已导出 2 条到")), qPrintable(status->text()));
}

void LedgerTest::sharesALedgerOnAPostgresServer()
{
    const std::optional<SharedLedgerSettings> server = testServer();
    if (!server)
        QSKIP("No PostgreSQL server: scripts/test.sh starts one and sets TAVREL_TEST_POSTGRES.");
    QString error;
    {
        const auto store = LedgerStore::openShared(*server, &error);
        QVERIFY2(store, qPrintable(error));
        // Each run starts from an empty ledger on the server.
        QStringList keys;
        // An empty query matches every record, up to the limit. If the search fails the list is
        // empty, nothing is removed, and the count further down shows it.
        for (const LedgerRecord &record : store->search({}, 100'000, &error).value_or(QList<LedgerRecord>{}))
            keys.append(record.key);
        QVERIFY(store->remove(keys, &error));
    }
    // Two people record the same invoice at the same moment: one entry.
    const InvoiceFacts shared = numbered({}, "25442000000000000777", QStringLiteral("共享公司"));
    // The store is opened inside the function because a Qt database connection may be used only in
    // the thread that made it.
    const auto recordFromAnotherDesk = [&server, &shared] {
        QString failure;
        const auto store = LedgerStore::openShared(*server, &failure);
        return store && store->record({recordOf(shared, QStringLiteral("desk.pdf"))}, &failure);
    };
    QFuture<bool> first = QtConcurrent::run(recordFromAnotherDesk);
    QFuture<bool> second = QtConcurrent::run(recordFromAnotherDesk);
    QVERIFY(first.result() && second.result());
    const auto store = LedgerStore::openShared(*server, &error);
    QVERIFY2(store, qPrintable(error));
    // Both calls reported success, so the one that came second found the entry there and took that
    // as done, not as a failure.
    QCOMPARE(store->count(&error), std::optional<qint64>(1));

    // The server out of reach: said, and what could not be sent is sent once it is back.
    SharedLedgerSettings gone = *server;
    // Only the port changes, to one where no PostgreSQL server is expected, so connecting fails
    // while the other settings stay right.
    gone.port = 1;
    Ledger ledger;
    ledger.useShared(gone);
    const InvoiceFacts later = numbered({}, "25442000000000000778");
    ledger.record({recordOf(later, QStringLiteral("offline.pdf"))});
    // False means that not everything was sent. The record is not lost: it waits until a reachable
    // server is set below.
    QVERIFY(!ledger.waitForWrites(30'000));
    QTRY_VERIFY(ledger.problem().contains(QStringLiteral("无法连接共享台账")));
    ledger.useShared(*server);
    QVERIFY(ledger.waitForWrites(30'000));
    const auto found = ledger.find({ledgerKey(later, "h")});
    QVERIFY(found && found->contains(ledgerKey(later, "h")));
    // The invoice shared by both desks and the one recorded while the server was away.
    QCOMPARE(store->count(&error), std::optional<qint64>(2));
}

void LedgerTest::findsAnInvoiceByEveryKey_data()
{
    QTest::addColumn<InvoiceFacts>("read");         // what the handed-in file's page gave
    QTest::addColumn<QString>("typed");             // the number typed over it; empty for none
    QTest::addColumn<InvoiceFacts>("laterRead");    // what the later file's page gives
    QTest::addColumn<QByteArray>("laterHash");

    const InvoiceFacts none;
    const InvoiceFacts read = numbered({}, "25442000000000004242");
    // The later page gives no number, so only the content hash can lead back. The record must
    // therefore be found by its hash although its main key comes from the number.
    QTest::newRow("recorded by its number: the same file found by its content next month")
            << read << QString() << none << QByteArray("photo");
    QTest::newRow("a number typed over a photo: the same photo found next month")
            << none << QStringLiteral("25442000000000004242") << none << QByteArray("photo");
    QTest::newRow("a number typed over a photo: another file of that number found")
            << none << QStringLiteral("25442000000000004242") << read << QByteArray("its PDF");
    QTest::newRow("recorded by its file alone: found by its file") << none << QString() << none << QByteArray("photo");
}

// Builds the records from a list, as an export does, writes them twice, and then looks the invoice
// up with the keys a later file would have.
void LedgerTest::findsAnInvoiceByEveryKey()
{
    QFETCH(InvoiceFacts, read);
    QFETCH(QString, typed);
    QFETCH(InvoiceFacts, laterRead);
    QFETCH(QByteArray, laterHash);

    InvoiceList handedIn;
    InvoiceEntry entry{QStringLiteral("photo.jpg"), {}, read, QByteArray("photo"), false, 0};
    handedIn.append(entry);
    if (!typed.isEmpty())
        handedIn.setTypedFacts({0}, {TypedFacts{{FactField::Number, typed}}});
    QString error;
    // The hash of the row's tag gives each data row a file of its own. It needs to differ only
    // within one run, and it avoids the spaces and colons that the tags contain.
    const auto store = LedgerStore::openLocal(dir.filePath(QStringLiteral("keys-%1.sqlite").arg(qHash(QString::fromUtf8(QTest::currentDataTag())))), &error);
    QVERIFY2(store, qPrintable(error));
    const QList<LedgerRecord> records = handedInRecords(handedIn, QStringLiteral("十一月报销.pdf"));
    QVERIFY(store->record(records, &error));
    // Recorded again from the list as it is, and from the other file: still one invoice.
    QVERIFY(store->record(records, &error));
    QCOMPARE(store->count(&error), std::optional<qint64>(1));

    const QStringList laterKeys = ledgerKeys(laterRead, laterRead, laterHash);
    const std::optional<QHash<QString, LedgerRecord>> found = store->find(laterKeys, &error);
    QVERIFY(found);
    QVERIFY2(!found->isEmpty(), qPrintable(laterKeys.join(QLatin1Char(' '))));
    // The result is keyed by whichever key matched. Only one invoice was recorded, so the first
    // hit is enough.
    QCOMPARE(found->cbegin()->output, QStringLiteral("十一月报销.pdf"));
}

// A number typed into a row already in the list is looked up too.
void LedgerTest::marksARowWhoseTypedNumberWasHandedIn()
{
    // The row starts unmarked, the ledger then learns of another number under the same code, and
    // typing that number must bring up the mark.
    MainWindow window;
    window.addFiles({invoiceFile(QStringLiteral("typed.pdf"), QStringLiteral("12121212"))});
    QVERIFY(window.invoices().at(0).handedIn.isEmpty());
    // Handed in before under its code and another number: the one the page misprints.
    const InvoiceFacts handedIn = numbered(window.invoices().at(0).facts.code, "12121213");
    {
        // A second ledger object on the default path plays the earlier export. It waits for its
        // write, so the record is there before the number is typed.
        Ledger ledger;
        ledger.useLocal();
        QVERIFY(ledger.record({recordOf(handedIn, QStringLiteral("十月报销.pdf"))}));
        QVERIFY(ledger.waitForWrites(30'000));
    }
    // The window gives out its list as const, so the cast is needed to build the command. Going
    // through the undo history takes the same path as an undoable edit.
    window.undoHistory().push(new TypeFacts(const_cast<InvoiceList &>(window.invoices()), 0,
                                            {{FactField::Number, handedIn.number}}, QStringLiteral("修改")));
    QTRY_VERIFY(!window.invoices().at(0).handedIn.isEmpty());
    QVERIFY(window.invoices().at(0).handedIn.contains(QStringLiteral("十月报销.pdf")));
}

// Every row of the month says 已交 once it is exported, typed or read alike, before the
// ledger has written a thing.
void LedgerTest::marksEveryRowHandedInByAnExport()
{
    // Changes the total of row 0 by hand and leaves two rows as read, so one export covers both
    // kinds.
    MainWindow window;
    window.addFiles({invoiceFile(QStringLiteral("exported-1.pdf"), QStringLiteral("31313131")),
                     invoiceFile(QStringLiteral("exported-2.pdf"), QStringLiteral("31313132")),
                     invoiceFile(QStringLiteral("exported-3.pdf"), QStringLiteral("31313133"))});
    window.undoHistory().push(new TypeFacts(const_cast<InvoiceList &>(window.invoices()), 0,
                                            {{FactField::Total, QStringLiteral("1061.00")}}, QStringLiteral("修改")));
    DialogDriver dialogs;
    dialogs.saveAs(dir.filePath(QStringLiteral("一次导出的月份.pdf")));
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    QVERIFY(dialogs.allAnswered());

    for (qsizetype row = 0; row < window.invoices().count(); ++row) {
        const QModelIndex index = window.invoices().index(row);
        // Checked at once, without retrying, so a mark that waited for the ledger's write would
        // fail here.
        QVERIFY2(index.data(InvoiceList::HandedInRole).toString().contains(QStringLiteral("一次导出的月份.pdf")),
                 qPrintable(QString::number(row)));
    }
}

// Two programs that find the ledger out of reach at the same moment: each record waits.
void LedgerTest::keepsEveryRecordOfTwoWritersInTheOutbox()
{
    const QString path = dir.filePath(QStringLiteral("outbox/two-writers.sqlite"));
    // Opens an outbox of its own on the calling thread and stops at the first record that is not
    // kept. If opening fails the loop does not start and the result is false.
    const auto writeFifty = [&path](int first) {
        QString error;
        const auto outbox = LedgerOutbox::open(path, &error);
        bool kept = bool(outbox);
        for (int number = first; kept && number < first + 50; ++number)
            kept = outbox->add({recordOf(numbered({}, QString::number(number)), QStringLiteral("a.pdf"))}, &error);
        return kept;
    };
    // The ranges 1000 to 1049 and 2000 to 2049 do not overlap, so 100 distinct records must be
    // waiting. A smaller count means that one writer overwrote or dropped the other's.
    QFuture<bool> one = QtConcurrent::run(writeFifty, 1000);
    QFuture<bool> other = QtConcurrent::run(writeFifty, 2000);
    QVERIFY(one.result() && other.result());
    QString error;
    const auto outbox = LedgerOutbox::open(path, &error);
    QVERIFY2(outbox, qPrintable(error));
    QCOMPARE(outbox->waiting(&error).value_or(QList<LedgerOutbox::Waiting>()).size(), 100);

    // Sent once the ledger is there, and only then taken out.
    Ledger ledger(nullptr, path);
    ledger.useLocal(dir.filePath(QStringLiteral("outbox/ledger.sqlite")));
    QVERIFY(ledger.waitForWrites(30'000));
    // Read through the connection opened earlier, which must see what the ledger's own connection
    // has taken out.
    const std::optional<QList<LedgerOutbox::Waiting>> left = outbox->waiting(&error);
    QVERIFY(left && left->isEmpty());
    const auto store = LedgerStore::openLocal(dir.filePath(QStringLiteral("outbox/ledger.sqlite")), &error);
    QCOMPARE(store->count(&error), std::optional<qint64>(100));
}

// Another program writing the ledger for a while: a record waits for it, within the busy
// timeout, rather than give up and let an invoice handed in be merged again.
void LedgerTest::waitsForAHeldWriteWithinTheBusyTimeout()
{
    const QString path = dir.filePath(QStringLiteral("held.sqlite"));
    QString error;
    // Makes the tables and closes again, so the held transaction below meets a finished ledger.
    QVERIFY(LedgerStore::openLocal(path, &error));
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    holder.setDatabaseName(path);
    QVERIFY(holder.open());
    QSqlQuery hold(holder);
    // Takes SQLite's write lock at once, without writing anything; a plain BEGIN would wait until
    // the first write.
    QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    QFuture<bool> recorded = QtConcurrent::run([&path] {
        QString failure;
        const auto store = LedgerStore::openLocal(path, &failure);
        return store && store->record({recordOf(numbered({}, "31415926"), QStringLiteral("held.pdf"))}, &failure);
    });
    // The other program ends its write well within the timeout.
    QTimer::singleShot(1000, this, [&holder] { holder.commit(); });
    QTRY_VERIFY_WITH_TIMEOUT(recorded.isFinished(), 30'000);
    QVERIFY(recorded.result());
    // The query and the handle both refer to the connection and must let go of it before its name
    // is removed.
    hold = QSqlQuery();
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

// Another desk holds the shared ledger's table: the statement ends at its deadline, the
// record waits in the outbox, the end does not hang, and the record goes once the table
// is free.
void LedgerTest::keepsWhatALockedServerDidNotTake()
{
    const std::optional<SharedLedgerSettings> server = testServer();
    if (!server)
        QSKIP("No PostgreSQL server: scripts/test.sh starts one and sets TAVREL_TEST_POSTGRES.");
    QString error;
    // The table has to exist before the other desk can lock it, so a store is opened once and
    // dropped.
    QVERIFY2(LedgerStore::openShared(*server, &error), qPrintable(error)); // the table made
    QSqlDatabase desk = anotherDeskHoldingTheTable(*server, QStringLiteral("desk"));
    QVERIFY(desk.isOpen());

    const QString outboxPath = dir.filePath(QStringLiteral("locked/outbox.sqlite"));
    const InvoiceFacts facts = numbered({}, "25442000000000009999");
    {
        Ledger ledger(nullptr, outboxPath);
        ledger.useShared(*server);
        // True although the server cannot take it now: being kept in the outbox counts as
        // recorded, and the wait on the next line tells whether it was sent.
        QVERIFY(ledger.record({recordOf(facts, QStringLiteral("locked.pdf"))}));
        QVERIFY(!ledger.waitForWrites(30'000));
        // Told as busy, not as the statement the driver sent after the server refused to
        // prepare it.
        QTRY_VERIFY2(ledger.problem().contains(QStringLiteral("台账正被其他电脑或程序占用")), qPrintable(ledger.problem()));
        QVERIFY2(!ledger.problem().contains(QStringLiteral("syntax")), qPrintable(ledger.problem()));
    } // and the end waits no longer than its deadline
    const auto outbox = LedgerOutbox::open(outboxPath, &error);
    // A failed read of the outbox gives an empty list, so it fails here too and is not mistaken
    // for a record that was sent.
    QCOMPARE(outbox->waiting(&error).value_or(QList<LedgerOutbox::Waiting>()).size(), 1);

    QVERIFY(desk.commit());
    desk.close();
    // A new object on the same outbox path, as after a restart: nothing but the file carries the
    // record over.
    Ledger ledger(nullptr, outboxPath);
    ledger.useShared(*server);
    QVERIFY(ledger.waitForWrites(30'000));
    const auto found = ledger.find({ledgerKey(facts, "h")});
    QVERIFY(found && found->contains(ledgerKey(facts, "h")));
    desk = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("desk"));
}

void LedgerTest::keepsItsFilesPrivate()
{
    const QString folder = dir.filePath(QStringLiteral("private"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0); // as an older version left it
    QString error;
    // The store and the outbox stay open until the end of the test, because SQLite deletes a
    // write-ahead log when its last connection closes. The writes are needed too, or the logs
    // might not exist to be looked at.
    const auto store = LedgerStore::openLocal(QDir(folder).filePath(QStringLiteral("ledger.sqlite")), &error);
    QVERIFY2(store, qPrintable(error));
    QVERIFY(store->record({recordOf(numbered({}, "27182818"), QStringLiteral("a.pdf"))}, &error));
    const auto outbox = LedgerOutbox::open(QDir(folder).filePath(QStringLiteral("ledger-outbox.sqlite")), &error);
    QVERIFY2(outbox, qPrintable(error));
    QVERIFY(outbox->add({recordOf(numbered({}, "27182819"), QStringLiteral("a.pdf"))}, &error));
    for (const char *name : {"ledger.sqlite", "ledger.sqlite-wal", "ledger-outbox.sqlite", "ledger-outbox.sqlite-wal"}) {
        struct stat status = {};
        QVERIFY2(::stat(QFile::encodeName(QDir(folder).filePath(QLatin1String(name))).constData(), &status) == 0, name);
        // The mask drops the file type bits, leaving the permissions: read and write for the owner
        // and nothing for others.
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
    }
    struct stat status = {};
    QVERIFY(::stat(QFile::encodeName(folder).constData(), &status) == 0);
    // The folder began at 0755, so 0700 shows that opening a ledger also tightens a folder that
    // already exists.
    QCOMPARE(status.st_mode & 0777, mode_t(0700));
}

// A server on this machine that refuses TLS and asks for the password in clear text, as
// one pretending to be the office's would: refused, with its reason, and the password
// never goes.
void LedgerTest::neverSendsThePasswordWithoutTls()
{
    ServerWithoutTls fake;
    const SharedLedgerSettings settings = fake.settings();
    QString error;
    // Runs on another thread because the fake server answers from this thread's event loop. The
    // wait on the next line keeps that loop turning; a direct call would hang until it gave up.
    QFuture<bool> opened = QtConcurrent::run([&settings, &error] { return bool(LedgerStore::openShared(settings, &error)); });
    QTRY_VERIFY_WITH_TIMEOUT(opened.isFinished(), 30'000);
    QVERIFY(!opened.result());
    QVERIFY(!fake.received.contains(settings.password.toUtf8()));
    QVERIFY2(error.contains(QStringLiteral("服务器不支持加密连接")), qPrintable(error));

    // Chosen in the 共享台账 dialog: told there, and kept only when asked again.
    SharedLedgerDialog dialog({true, settings}, settings.password, nullptr);
    dialog.show();
    auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    // The first click tries the server. The reason checked below comes from the fake server's
    // answer, so the dialog must let events run on this thread while it tries.
    ok->click();
    QVERIFY(dialog.isVisible());
    QVERIFY2(dialog.findChild<QLabel *>(QStringLiteral("sharedLedgerProblem"))->text().contains(QStringLiteral("服务器不支持加密连接")),
             qPrintable(dialog.findChild<QLabel *>(QStringLiteral("sharedLedgerProblem"))->text()));
    // The changed text turns the same button into a second question, and only the click after it
    // accepts the settings without another refusal.
    QCOMPARE(ok->text(), QStringLiteral("仍然使用"));
    ok->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!fake.received.contains(settings.password.toUtf8()));
}

// The data folder's disk full: the merge is written, and the run says that what it handed
// in could not be kept for the ledger, and ends with a status that says something failed.
void LedgerTest::saysSoWhenNoRecordCanBeKept()
{
    if (::geteuid() != 0)
        QSKIP("A full disk is made as root, with a small tmpfs.");
    QTemporaryDir full;
    // The result is nonzero both when mount refuses and when it cannot be started, and either way
    // the test skips.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=256k"), QStringLiteral("tmpfs"), full.path()})
        != 0)
        QSKIP("No tmpfs can be mounted here.");
    // Runs on every way out from here, a failed check included. It is declared after the folder,
    // so the file system is unmounted before the folder is removed.
    const auto unmount = qScopeGuard([&full] { QProcess::execute(QStringLiteral("umount"), {full.path()}); });
    {
        QFile filler(QDir(full.path()).filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // Flushing after each block matters: QFile buffers its writes, so a full disk would
        // otherwise show late. At 4,096 bytes a block, 256 KB takes 64 at most, and the loop ends
        // at the first one refused.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QString invoice = invoiceFile(QStringLiteral("full.pdf"), QStringLiteral("46464646"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Sends only the program's data folder to the full disk. The merged PDF goes to the ordinary
    // temporary folder and can still be written.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), full.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_EXECUTABLE), {QStringLiteral("--output"), dir.filePath(QStringLiteral("full-out.pdf")), invoice});
    QVERIFY(program.waitForFinished(120'000));
    const QString said = QString::fromUtf8(program.readAllStandardError());
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("full-out.pdf"))));
    QVERIFY2(said.contains(QStringLiteral("无法保存待记录的台账")), qPrintable(said));
    // Not 0, although the PDF exists, so a script that calls the program learns that the record
    // was not kept.
    QCOMPARE(program.exitCode(), 3);
}

// Another desk holds the shared ledger's table: the 台账 window's search waits on its own
// thread, shows its progress, and 取消 gives the window back at once.
void LedgerTest::searchesAStalledLedgerWithoutHoldingTheWindow()
{
    const std::optional<SharedLedgerSettings> server = testServer();
    if (!server)
        QSKIP("No PostgreSQL server: scripts/test.sh starts one and sets TAVREL_TEST_POSTGRES.");
    LedgerWindow window([&server] {
        // The opener holds its own copy of the settings, so it can run on the search's thread
        // without touching this function's variables.
        return LedgerWindow::StoreOpener([settings = *server](QString *error) { return LedgerStore::openShared(settings, error); });
    }, nullptr);
    auto *status = window.findChild<QLabel *>(QStringLiteral("ledgerStatusLabel"));
    window.show();
    // The search made on opening must be over before the table is locked, or it would be the one
    // to stall.
    QTRY_VERIFY(status->text().startsWith(QStringLiteral("共 ")));

    QSqlDatabase desk = anotherDeskHoldingTheTable(*server, QStringLiteral("stalling desk"));
    QVERIFY(desk.isOpen());

    DialogDriver dialogs;
    // Set up before the click, which does not return until the search has ended or been cancelled.
    dialogs.cancelProgress();
    window.findChild<QPushButton *>(QStringLiteral("ledgerFindButton"))->click();
    QCOMPARE(dialogs.progressDialogsShown(), 1);
    QCOMPARE(status->text(), QStringLiteral("已取消"));

    // Releases the table before the window is destroyed at the end of the function, so a search
    // still waiting on the server can finish.
    QVERIFY(desk.commit());
    desk.close();
    desk = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("stalling desk"));
}

QTEST_MAIN(LedgerTest)
#include "tst_ledger.moc"
