#include "invoicelist/invoicecsv.h"
#include "invoicelist/invoicelist.h"
#include "mailbox/mailaccount.h"
#include "mailmessages/mailmessage.h"
#include "tests/support/datainvoices.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/mailfixtures.h"
#include "tests/support/ofdfixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/windowinspection.h"
#include "tests/support/zipentries.h"
#include "ui/mainwindow.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowInspection;

Q_DECLARE_METATYPE(MailLimits)

namespace {

QImage aPicture()
{
    QImage photo(640, 400, QImage::Format_RGB32);
    photo.fill(QColor(230, 225, 215));
    return photo;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// What an issuing platform sends: the invoice as PDF with its XML, a ZIP of another, a
// photo attached, a logo in the body, and a link to download from.
MailMessage platformMail()
{
    MailMessage mail;
    mail.text = QStringLiteral("您好，点击 https://fp.example.com/download?id=42 下载，或查看附件。");
    mail.attachments = {
            {QStringLiteral("dzfp_A.pdf"), Fixtures::invoice(1), "application/pdf"},
            {QStringLiteral("dzfp_A.xml"), Fixtures::einvoiceXml("01", true), "text/xml"},
            {QStringLiteral("全部发票.zip"), zipArchive({{QStringLiteral("dzfp_B.pdf"), Fixtures::invoice(2)}}),
             "application/zip"},
            {QStringLiteral("照片.jpg"), encoded(aPicture(), "jpeg"), "image/jpeg"},
            {QStringLiteral("logo.png"), encoded(QImage(64, 64, QImage::Format_RGB32), "png"), "image/png", true},
            {QStringLiteral("说明.txt"), QByteArrayLiteral("not an invoice"), "text/plain"},
    };
    return mail;
}

} // namespace

class MailTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takesTheInvoicesAMessageCarries();
    void refusesWhatItCannotTrust_data();
    void refusesWhatItCannotTrust();
    void addsAMessageThroughTheWindow();
    void mergesAMessageOnTheCommandLine();
    void writesFolderNamesAsImapDoes_data();
    void writesFolderNamesAsImapDoes();

private:
    ArchiveContents unpack(const QByteArray &mail, const MailLimits &limits = {});

    QTemporaryDir dir;
    int unpacked = 0;
};

void MailTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

ArchiveContents MailTest::unpack(const QByteArray &mail, const MailLimits &limits)
{
    const QString path = Fixtures::write(dir.path(), QStringLiteral("mail-%1.eml").arg(++unpacked), mail);
    const QString folder = dir.filePath(QStringLiteral("unpacked-%1").arg(unpacked));
    QDir().mkpath(folder);
    return unpackMailMessage(path, folder, limits);
}

// Every attachment that is an invoice, found by its content: the ZIP's own invoices, the
// XML joined to its page by name; not the logo in the body, nor the text file; the link
// told, and where they came from.
void MailTest::takesTheInvoicesAMessageCarries()
{
    const ArchiveContents contents = unpack(mailBytes(platformMail()));
    QVERIFY2(contents.refusal.isEmpty(), qPrintable(contents.refusal));
    QStringList names;
    for (const ArchiveMember &member : contents.members) {
        QVERIFY2(member.refusal.isEmpty(), qPrintable(member.refusal));
        QVERIFY(QFileInfo(member.file).isFile());
        names.append(member.name);
    }
    QCOMPARE(names, QStringList({"dzfp_A.pdf", "dzfp_A.xml", "全部发票.zip › dzfp_B.pdf", "照片.jpg"}));
    QCOMPARE(contents.members.at(1).pageName, QStringLiteral("dzfp_A.pdf"));
    QCOMPARE(contents.origin, QStringLiteral("邮件：您收到一张电子发票 · 开票平台 <invoice@example.com> · 2026-11-03 10:00"));
    QCOMPARE(contents.notes, QStringList({"邮件中的链接未下载：https://fp.example.com/download?id=42"}));
}

void MailTest::refusesWhatItCannotTrust_data()
{
    QTest::addColumn<QByteArray>("mail");
    QTest::addColumn<MailLimits>("limits");
    QTest::addColumn<QString>("refusal"); // of the whole message, or of its first attachment

    const MailLimits standard;
    MailMessage textOnly;
    QTest::newRow("no attachment") << mailBytes(textOnly) << standard << "邮件中没有发票附件";
    MailMessage notInvoices;
    notInvoices.attachments = {{QStringLiteral("a.txt"), QByteArrayLiteral("text")},
                               {QStringLiteral("a.doc"), QByteArray(1000, '\x01')}};
    QTest::newRow("attachments that are no invoices") << mailBytes(notInvoices) << standard << "邮件中没有发票附件";
    QTest::newRow("not a mail at all") << QByteArray(4000, '\x07') << standard << "不是邮件，或邮件已损坏";
    QTest::newRow("multiparts nested too deep") << nestedMail(40) << standard << "邮件嵌套超过 16 层";
    QTest::newRow("too many parts") << manyPartsMail(3000) << standard << "邮件的部分超过 2000 个";
    MailLimits small;
    small.maxMessageBytes = qint64(1) << 20;
    MailMessage large;
    large.attachments = {{QStringLiteral("large.pdf"), Fixtures::invoice(1) + QByteArray(1 << 20, ' ')}};
    QTest::newRow("a message past the size limit") << mailBytes(large) << small << "邮件超过 1 MB";
    MailMessage bomb;
    bomb.attachments = {{QStringLiteral("bomb.zip"), zipArchive({{QStringLiteral("bomb.pdf"), QByteArray(4 << 20, '\0')}})}};
    QTest::newRow("a ZIP that expands a thousandfold, in base64") << mailBytes(bomb) << standard
                                                                 << "解压后超过压缩时的 100 倍";
}

// A hostile message is refused with its reason, whole or by its attachment, and nothing
// of it is written outside its folder.
void MailTest::refusesWhatItCannotTrust()
{
    QFETCH(QByteArray, mail);
    QFETCH(MailLimits, limits);
    QFETCH(QString, refusal);

    const ArchiveContents contents = unpack(mail, limits);
    const QString told = contents.refusal.isEmpty() ? contents.members.value(0).refusal : contents.refusal;
    QCOMPARE(told, refusal);
    for (const ArchiveMember &member : contents.members)
        QVERIFY(member.file.isEmpty());
}

// Dropped as a saved message, its invoices become rows that say which mail they came from,
// in the tool tip and the list's 备注; the report tells the link, not followed. A name with
// folders and control characters is shown as a name alone.
void MailTest::addsAMessageThroughTheWindow()
{
    MailMessage mail = platformMail();
    mail.attachments.append({QStringLiteral("../../etc/\u202Etxt.pdf\n"), Fixtures::invoice(3), "application/pdf"});
    const QString path = Fixtures::write(dir.path(), QStringLiteral("发票邮件.eml"), mailBytes(mail));

    MainWindow window;
    DialogDriver dialogs;
    window.addFiles({path});
    QTRY_COMPARE(window.invoices().ocrPendingCount(), 0);
    QCOMPARE(fileRowNames(window), QStringList({"发票邮件.eml › dzfp_A.pdf", "发票邮件.eml › 全部发票.zip › dzfp_B.pdf",
                                                "发票邮件.eml › 照片.jpg", "发票邮件.eml › txt.pdf"}));
    // The XML's data stands over what its page says.
    QCOMPARE(window.invoices().at(0).facts.number, QStringLiteral("25442000000123456789"));
    const QString origin = QStringLiteral("邮件：您收到一张电子发票 · 开票平台 <invoice@example.com> · 2026-11-03 10:00");
    for (const InvoiceEntry &entry : window.invoices().entries()) {
        QCOMPARE(entry.origin, origin);
        QVERIFY(entryRemark(entry).endsWith(origin));
    }
    QVERIFY(window.invoices().data(window.invoices().index(0), Qt::ToolTipRole).toString().contains(QStringLiteral("邮件：您收到一张电子发票 · 开票平台")));
    QVERIFY(QString::fromUtf8(invoiceListCsv(window.invoices())).contains(origin));
    QCOMPARE(dialogs.seen().size(), 1);
    const QString report = dialogs.seen().at(0).text + dialogs.seen().at(0).detailedText;
    QVERIFY2(report.contains(QStringLiteral("发票邮件.eml：邮件中的链接未下载：https://fp.example.com/download?id=42")),
             qPrintable(report));
}

// The command line takes a saved message as the window does.
void MailTest::mergesAMessageOnTheCommandLine()
{
    MailMessage mail = platformMail();
    mail.attachments.removeIf([](const MailAttachment &attachment) { return attachment.name == QStringLiteral("照片.jpg"); });
    const QString path = Fixtures::write(dir.path(), QStringLiteral("cli.eml"), mailBytes(mail));
    const QString output = dir.filePath(QStringLiteral("cli.pdf"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_EXECUTABLE), {QStringLiteral("--output"), output, path});
    QVERIFY(program.waitForFinished(120'000));
    QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    // Two invoices, on one sheet.
    QCOMPARE(PdfPages::count(output), 1);
}

void MailTest::writesFolderNamesAsImapDoes_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("plain") << QStringLiteral("INBOX") << QByteArray("INBOX");
    QTest::newRow("Chinese") << QStringLiteral("发票") << QByteArray("&U9F5aA-");
    QTest::newRow("an ampersand") << QStringLiteral("A&B") << QByteArray("A&-B");
    QTest::newRow("RFC 3501's example") << QStringLiteral("~peter/mail/台北/日本語")
                                        << QByteArray("~peter/mail/&U,BTFw-/&ZeVnLIqe-");
}

// Folder names go to the server in IMAP's modified UTF-7, and come back as they were.
void MailTest::writesFolderNamesAsImapDoes()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, written);

    QCOMPARE(imapFolderName(folder), written);
    QCOMPARE(folderOfImapName(written), folder);
}

QTEST_MAIN(MailTest)
#include "tst_mail.moc"
