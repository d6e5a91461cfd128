/*
 * Tests fetching invoice mail from a live IMAP server, both by starting the program's executable
 * and through a MainWindow in this process. The tests put their own mail on the server through
 * libcurl, then compare exit status, standard error and the sheet count of the PDF written. The
 * server's mailbox and the program's record of mail already fetched carry over from one test
 * function to the next, so the declared order of the slots is part of the test. For the same
 * reason a new delivery takes an invoice number that no earlier one used. Without TAVREL_TEST_IMAP
 * the whole class is skipped.
 */
#include "invoicelist/invoicelist.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/mailfixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/zipentries.h"
#include "ui/mainwindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <curl/curl.h>

#include <memory>

namespace {

// The Dovecot server the test command starts, as TAVREL_TEST_IMAP describes it.
struct MailServer
{
    // authority is the path of a CA file: it goes to libcurl as CURLOPT_CAINFO and to the program
    // as --mail-ca.
    QString host, user, password, authority;
    int port = 0;    // STARTTLS
    int tlsPort = 0; // implicit TLS

    // Gives nullopt when the variable is unset or empty. A field left out of the description
    // becomes an empty string, and a port left out or not a number becomes 0.
    static std::optional<MailServer> ofEnvironment()
    {
        const QString described = qEnvironmentVariable("TAVREL_TEST_IMAP");
        if (described.isEmpty())
            return std::nullopt;
        QHash<QString, QString> fields;
        // The key ends at the first '=' and the value is all that follows, so password=a=b gives
        // the password a=b. A key given twice keeps its last value.
        for (const QString &field : described.split(QLatin1Char(';')))
            fields.insert(field.section(QLatin1Char('='), 0, 0), field.section(QLatin1Char('='), 1));
        // The values fill the members by position, so this order must follow the declarations: the
        // four strings, then port, then tlsPort.
        return MailServer{fields.value(QStringLiteral("host")), fields.value(QStringLiteral("user")),
                          fields.value(QStringLiteral("password")), fields.value(QStringLiteral("ca")),
                          fields.value(QStringLiteral("port")).toInt(), fields.value(QStringLiteral("tlsPort")).toInt()};
    }
    QString account(bool startTls = false) const
    {
        return QStringLiteral("%1://%2@%3:%4/INBOX")
                .arg(startTls ? QStringLiteral("imap") : QStringLiteral("imaps"), user, host)
                .arg(startTls ? port : tlsPort);
    }
};

// A message on its way to libcurl and how much of it has gone. It must outlive the transfer, as
// giveBytes gets a bare pointer to it.
struct Upload
{
    QByteArray bytes;
    qsizetype sent = 0;
};

// The read callback, which libcurl calls again and again for the next piece. A message of 40000
// bytes read through a buffer of 16384 goes as 16384, 16384 and 7232 bytes; after that the answer
// is 0, which means the end.
size_t giveBytes(char *buffer, size_t size, size_t count, void *context)
{
    auto *upload = static_cast<Upload *>(context);
    // Never more than the buffer holds, nor more than is left of the message.
    const size_t bytes = std::min(size * count, size_t(upload->bytes.size() - upload->sent));
    std::memcpy(buffer, upload->bytes.constData() + upload->sent, bytes);
    upload->sent += qsizetype(bytes);
    return bytes;
}

// Delivers a message into a folder of the server (its name as IMAP writes it) through
// IMAP's APPEND, as a mail platform does.
bool deliver(const MailServer &server, const QByteArray &message, const QByteArray &folder = "INBOX")
{
    // The handle is released by curl_easy_cleanup on every way out of the function.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    Upload upload{message};
    // The folder name is percent-encoded because its IMAP form can hold characters with a meaning
    // in a URL: &U9F5aA- becomes %26U9F5aA-.
    const QByteArray url = QStringLiteral("imaps://%1:%2/").arg(server.host).arg(server.tlsPort).toUtf8() + folder.toPercentEncoding();
    const QByteArray user = server.user.toUtf8(), password = server.password.toUtf8(), ca = server.authority.toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(curl.get(), CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, &giveBytes);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &upload);
    // IMAP announces a message's length before its bytes, so libcurl must know the size before the
    // upload starts.
    curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // A failed connection, login or APPEND all come back as false, without telling which.
    return curl_easy_perform(curl.get()) == CURLE_OK;
}

// Runs one IMAP command on the server, as its administrator would.
bool command(const MailServer &server, const QByteArray &line)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    const QByteArray url = QStringLiteral("imaps://%1:%2/").arg(server.host).arg(server.tlsPort).toUtf8();
    const QByteArray user = server.user.toUtf8(), password = server.password.toUtf8(), ca = server.authority.toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(curl.get(), CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca.constData());
    // Replaces the LIST that libcurl would send for a URL that names no mailbox.
    curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, line.constData());
    // Swallows the server's answer, which libcurl would otherwise print to standard output.
    // Returning less than it was given would end the transfer with an error. The plus sign turns
    // the lambda into a plain function pointer, as the variadic curl_easy_setopt needs.
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, +[](char *, size_t size, size_t count, void *) { return size * count; });
    return curl_easy_perform(curl.get()) == CURLE_OK;
}

MailMessage withAttachment(const QString &subject, const MailAttachment &attachment)
{
    MailMessage message;
    message.subject = subject;
    message.attachments = {attachment};
    return message;
}

} // namespace

class MailboxTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Comes first: it expects its three messages to be new, and the STARTTLS row of
    // saysWhyItCannotFetch expects their invoices to have been handed in already.
    void fetchesNewMailOnceAndMergesIt();
    void saysWhyItCannotFetch_data();
    void saysWhyItCannotFetch();
    void refusesAMessageTooLargeOnce();
    void fetchesFromAFolderOfAChineseName();
    void fetchesThroughTheWindow();

private:
    // What one start of the program came to: its exit code and its standard error. A status of -1
    // stands for a program that did not finish in time or crashed, and matches no status the tests
    // expect.
    struct Run
    {
        int status = -1;
        QString said;
    };
    Run run(const QStringList &arguments, const QString &password);

    // Set by initTestCase. The tests dereference it unchecked, because they do not run when it is
    // empty.
    std::optional<MailServer> server;
    QTemporaryDir dir;
};

void MailboxTest::initTestCase()
{
    // The program's own settings and data folder, which the command lines it starts share.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    server = MailServer::ofEnvironment();
    // A skip in initTestCase skips the test functions too, so none of them meets an empty server.
    if (!server)
        QSKIP("No IMAP server: the test command starts one (scripts/mail-server.sh).");
    QVERIFY(dir.isValid());
}

MailboxTest::Run MailboxTest::run(const QStringList &arguments, const QString &password)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child does not inherit the platform plugin chosen for the tests.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The password travels in the environment, not among the arguments.
    environment.insert(QStringLiteral("TAVREL_MAIL_PASSWORD"), password);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_EXECUTABLE), arguments);
    // Waits up to three minutes. On a timeout the QProcess going out of scope kills the program,
    // so it does not run on into the next test.
    if (!program.waitForFinished(180'000) || program.exitStatus() != QProcess::NormalExit)
        return {};
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardError())};
}

// The month's invoice mails are fetched and merged: a message without an invoice told once,
// a link told and not followed. A second run finds nothing new and writes nothing; a
// message that arrives after is the only one the third takes.
void MailboxTest::fetchesNewMailOnceAndMergesIt()
{
    QVERIFY(deliver(*server, mailBytes(withAttachment(QStringLiteral("发票一"),
                                                      {QStringLiteral("dzfp_1.pdf"), Fixtures::invoice(1), "application/pdf"}))));
    QVERIFY(deliver(*server, mailBytes(withAttachment(
                                     QStringLiteral("发票二三"),
                                     {QStringLiteral("全部.zip"),
                                      zipArchive({{QStringLiteral("2.pdf"), Fixtures::invoice(2)},
                                                  {QStringLiteral("3.pdf"), Fixtures::invoice(3)}}),
                                      "application/zip"}))));
    // Besides its one PDF and its ZIP of two, the mailbox gets a message with a link and no
    // attachment, which has to be reported without stopping the merge.
    MailMessage linkOnly;
    linkOnly.subject = QStringLiteral("请点击链接下载发票");
    linkOnly.text = QStringLiteral("下载地址：https://fp.example.com/d?x=1");
    QVERIFY(deliver(*server, mailBytes(linkOnly)));

    const QString output = dir.filePath(QStringLiteral("month.pdf"));
    const QStringList arguments{QStringLiteral("--mail"), server->account(), QStringLiteral("--mail-ca"), server->authority,
                                QStringLiteral("--output"), output};
    const Run first = run(arguments, server->password);
    QVERIFY2(first.said.contains(QStringLiteral("邮件中没有发票附件")), qPrintable(first.said));
    QVERIFY2(first.said.contains(QStringLiteral("邮件中的链接未下载：https://fp.example.com/d?x=1")), qPrintable(first.said));
    // Status 3 goes with a PDF that was written although one message gave no invoice; the third
    // run, with nothing to complain of, ends with 0.
    QCOMPARE(first.status, 3);
    QCOMPARE(PdfPages::count(output), 2); // three invoices, two to a sheet

    // Removed so that the file's absence after the second run proves that run wrote nothing.
    QVERIFY(QFile::remove(output));
    const Run second = run(arguments, server->password);
    QVERIFY2(second.status == 0, qPrintable(second.said));
    QVERIFY2(second.said.contains(QStringLiteral("没有新的发票邮件")), qPrintable(second.said));
    QVERIFY(!QFile::exists(output));

    QVERIFY(deliver(*server, mailBytes(withAttachment(QStringLiteral("发票四"),
                                                      {QStringLiteral("dzfp_4.pdf"), Fixtures::invoice(4), "application/pdf"}))));
    const Run third = run(arguments, server->password);
    QCOMPARE(third.status, 0);
    // 1/1 counts the new message alone; the three fetched before are not in the total.
    QVERIFY2(third.said.contains(QStringLiteral("已收取邮件 1/1")), qPrintable(third.said));
    QCOMPARE(PdfPages::count(output), 1);
}

void MailboxTest::saysWhyItCannotFetch_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("trusted"); // the run's own authority given
    QTest::addColumn<bool>("rightPassword");
    // The rows expect 1 where the address is accepted but no invoices come of it, and 2 where the
    // address itself is refused.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");

    // An empty server stands in when the variable is unset, so that building the rows does not
    // dereference an empty optional.
    const MailServer mail = MailServer::ofEnvironment().value_or(MailServer{});
    QTest::newRow("a wrong password") << mail.account() << true << false << 1 << "邮箱的用户名或密码不正确";
    QTest::newRow("a certificate not trusted") << mail.account() << false << true << 1 << "邮件服务器的证书无法验证";
    // The same mail fetched by STARTTLS, its invoices handed in by the fetch before.
    QTest::newRow("STARTTLS") << mail.account(true) << true << true << 1 << "所给的发票都已交过";
    QTest::newRow("a password in the address")
            << QStringLiteral("imaps://%1:secret@%2:%3/INBOX").arg(mail.user, mail.host).arg(mail.tlsPort) << true << true << 2
            << "邮箱地址中不能含密码";
    QTest::newRow("not an IMAP address") << QStringLiteral("https://%1/").arg(mail.host) << true << true << 2
                                         << "邮箱地址应为 imaps://";
}

// Each fault is told in the user's words, with the reason, and writes nothing; STARTTLS
// fetches as implicit TLS does.
void MailboxTest::saysWhyItCannotFetch()
{
    QFETCH(QString, account);
    QFETCH(bool, trusted);
    QFETCH(bool, rightPassword);
    QFETCH(int, status);
    QFETCH(QString, said);

    const QString output = dir.filePath(QStringLiteral("fault.pdf"));
    // A file left by an earlier row would make the last check fail for the wrong reason.
    QFile::remove(output);
    QStringList arguments{QStringLiteral("--mail"), account, QStringLiteral("--output"), output};
    // Without the test's own authority the server's certificate cannot be verified, which is what
    // the untrusted row is after.
    if (trusted)
        arguments += {QStringLiteral("--mail-ca"), server->authority};
    const Run ran = run(arguments, rightPassword ? server->password : QStringLiteral("wrong"));
    QVERIFY2(ran.said.contains(said), qPrintable(ran.said));
    // Checked with QVERIFY2, not QCOMPARE, so that a failure prints what the program said.
    QVERIFY2(ran.status == status, qPrintable(ran.said));
    QVERIFY(!QFile::exists(output));
}

// A message past the size limit is not taken, and told once; a server that says nothing
// is given up on within the deadline.
void MailboxTest::refusesAMessageTooLargeOnce()
{
    // 66 << 20 is 69206016 bytes of padding, above the 67108864 of 64 MB, so the message is past
    // the limit before any encoding adds to it.
    MailMessage large = withAttachment(QStringLiteral("大邮件"), {QStringLiteral("large.pdf"),
                                                                  Fixtures::invoice(5) + QByteArray(66 << 20, ' '),
                                                                  "application/pdf"});
    QVERIFY(deliver(*server, mailBytes(large)));
    const QString output = dir.filePath(QStringLiteral("large.pdf"));
    const Run ran = run({QStringLiteral("--mail"), server->account(), QStringLiteral("--mail-ca"), server->authority,
                         QStringLiteral("--output"), output},
                        server->password);
    QVERIFY2(ran.said.contains(QStringLiteral("邮件超过 64 MB，未收取")), qPrintable(ran.said));
    // The refused message was the only new one, so the run has nothing to merge and fails.
    QCOMPARE(ran.status, 1);
    // Told once: the next fetch leaves it.
    const Run again = run({QStringLiteral("--mail"), server->account(), QStringLiteral("--mail-ca"), server->authority,
                           QStringLiteral("--output"), output},
                          server->password);
    // Being refused counts as being dealt with: the message is no longer new.
    QVERIFY2(again.said.contains(QStringLiteral("没有新的发票邮件")), qPrintable(again.said));
    QCOMPARE(again.status, 0);
    // Asked for, it is tried again, and told again.
    const Run asked = run({QStringLiteral("--mail"), server->account(), QStringLiteral("--mail-ca"), server->authority,
                           QStringLiteral("--since"), QDate::currentDate().toString(Qt::ISODate), QStringLiteral("--mail-again"),
                           QStringLiteral("--output"), output},
                          server->password);
    QVERIFY2(asked.said.contains(QStringLiteral("邮件超过 64 MB，未收取")), qPrintable(asked.said));

    // Listens but never answers. The system completes the TCP connection by itself, while run()
    // blocks this thread, so the program waits for a TLS reply that does not come. Its own
    // deadline has to end before the three minutes of run(), or the status would be -1.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const Run stalled = run({QStringLiteral("--mail"), QStringLiteral("imaps://someone@127.0.0.1:%1/INBOX").arg(silent.serverPort()),
                             QStringLiteral("--output"), output},
                            server->password);
    QVERIFY2(stalled.said.contains(QStringLiteral("已超时")), qPrintable(stalled.said));
    QCOMPARE(stalled.status, 1);
}

// The window's 收取邮件中的发票 (Ctrl+M): the account typed once, its password kept in the
// keychain where there is one; new mail's invoices added with where they came from, and a
// second fetch finds nothing new.
void MailboxTest::fetchesThroughTheWindow()
{
    QVERIFY(deliver(*server, mailBytes(withAttachment(QStringLiteral("窗口中收取"),
                                                      {QStringLiteral("dzfp_7.pdf"), Fixtures::invoice(7), "application/pdf"}))));
    // The folder that fillIn waits to see in the list. It must exist before the dialog asks the
    // server for its folders.
    QVERIFY(command(*server, "CREATE Invoices"));
    MainWindow window;
    window.show();
    // The shortcut sent below goes to an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Set inside the dialog and checked after it: a failed check within the lambda would leave the
    // lambda alone, not the test. It is captured by reference and so must outlive both uses of
    // fillIn.
    bool listed = false;
    const auto fillIn = [this, &listed](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("mailHost"))->setText(server->host);
        dialog->findChild<QSpinBox *>(QStringLiteral("mailPort"))->setValue(server->tlsPort);
        dialog->findChild<QLineEdit *>(QStringLiteral("mailUser"))->setText(server->user);
        dialog->findChild<QLineEdit *>(QStringLiteral("mailPassword"))->setText(server->password);
        dialog->findChild<QLineEdit *>(QStringLiteral("mailAuthority"))->setText(server->authority);
        // The folders as the server lists them, INBOX still chosen.
        auto *folders = dialog->findChild<QComboBox *>(QStringLiteral("mailFolder"));
        dialog->findChild<QPushButton *>(QStringLiteral("mailListFolders"))->click();
        // Runs the event loop for up to a minute while the server's folders arrive.
        listed = QTest::qWaitFor([folders] { return folders->findText(QStringLiteral("Invoices")) >= 0; }, 60'000);
        // Filling the list must not move the choice. If it does, the lambda ends here and Ok is
        // not pressed.
        QCOMPARE(folders->currentText(), QStringLiteral("INBOX"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    };
    {
        DialogDriver dialogs;
        // The answer is registered before the key is pressed, since allAnswered() is asked
        // straight after.
        dialogs.answer(fillIn);
        QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
        QVERIFY(dialogs.allAnswered());
    }
    QVERIFY(listed);
    // Mail fetched before by the command line is not fetched again: this window's is new.
    QTRY_VERIFY(!window.invoices().isEmpty());
    // The last entry is the one this fetch added; its origin carries the subject of the message
    // delivered above.
    const InvoiceEntry &entry = window.invoices().entries().constLast();
    QVERIFY2(entry.origin.startsWith(QStringLiteral("邮件：窗口中收取 · ")), qPrintable(entry.origin));
    QVERIFY2(entry.path.endsWith(QStringLiteral(" › dzfp_7.pdf")), qPrintable(entry.path));
    // Taken before the second fetch, to show that it adds no row.
    const qsizetype rows = window.invoices().count();
    {
        DialogDriver dialogs;
        dialogs.answer(fillIn);
        // The second time the dialog is opened by its link instead of the shortcut.
        window.findChild<QPushButton *>(QStringLiteral("mailLink"))->click();
        QVERIFY(dialogs.allAnswered());
    }
    // Polled, because the result of the fetch arrives after the dialog has closed.
    QTRY_COMPARE(window.findChild<QLabel *>(QStringLiteral("noteText"))->text(), QStringLiteral("没有新的发票邮件"));
    QCOMPARE(window.invoices().count(), rows);
    // The command line names the account the window saved, by its user and server.
    const Run named = run({QStringLiteral("--mail"), server->user + QLatin1Char('@') + server->host, QStringLiteral("--output"),
                           dir.filePath(QStringLiteral("named.pdf"))},
                          server->password);
    // Neither a port nor --mail-ca was given, so both have to come from the account the window
    // saved.
    QVERIFY2(named.said.contains(QStringLiteral("没有新的发票邮件")), qPrintable(named.said));
    QCOMPARE(named.status, 0);
}

// A folder named in Chinese, as mail programs let users name them, is fetched from.
void MailboxTest::fetchesFromAFolderOfAChineseName()
{
    QVERIFY(command(*server, "CREATE &U9F5aA-")); // 发票
    QVERIFY(deliver(*server,
                    mailBytes(withAttachment(QStringLiteral("放进发票文件夹"),
                                             {QStringLiteral("dzfp_8.pdf"), Fixtures::invoice(8), "application/pdf"})),
                    "&U9F5aA-"));
    const QString output = dir.filePath(QStringLiteral("folder.pdf"));
    // The address holds the folder's readable name; the program has to turn it into the form used
    // in the CREATE above.
    const Run ran = run({QStringLiteral("--mail"), QStringLiteral("imaps://%1@%2:%3/发票").arg(server->user, server->host).arg(server->tlsPort),
                         QStringLiteral("--mail-ca"), server->authority, QStringLiteral("--output"), output},
                        server->password);
    QVERIFY2(ran.status == 0, qPrintable(ran.said));
    // The progress is told with the readable name, not the encoded one.
    QVERIFY2(ran.said.contains(QStringLiteral("正在收取 发票 中")), qPrintable(ran.said));
    QCOMPARE(PdfPages::count(output), 1);
}

// The .moc file is included because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(MailboxTest)
#include "tst_mailbox.moc"
