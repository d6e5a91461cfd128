#include "archives/invoicearchive.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/ofdfixtures.h"
#include "tests/support/windowinspection.h"
#include "tests/support/zipentries.h"
#include "ui/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowInspection;

Q_DECLARE_METATYPE(QList<ZipMember>)

namespace {

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QList<ZipMember> named(const QStringList &names)
{
    QList<ZipMember> members;
    for (const QString &name : names)
        members.append({name, Fixtures::invoice(int(members.size()) + 1)});
    return members;
}

} // namespace

// Archives of invoices, as the e-tax platform's bulk download gives them, and hostile ones.
class ArchivesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takesEachInvoiceOnce_data();
    void takesEachInvoiceOnce();
    void refusesWhatItCannotTrust_data();
    void refusesWhatItCannotTrust();
    void addsAnArchiveThroughTheWindow();

private:
    ArchiveContents unpack(const QList<ZipMember> &members, const ArchiveLimits &limits = {});

    QTemporaryDir dir;
};

void ArchivesTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

ArchiveContents ArchivesTest::unpack(const QList<ZipMember> &members, const ArchiveLimits &limits)
{
    static int archives = 0;
    const QString archive = Fixtures::write(dir.path(), QStringLiteral("download-%1.zip").arg(++archives), zipArchive(members));
    const QString folder = dir.filePath(QStringLiteral("unpacked-%1").arg(archives));
    QDir().mkpath(folder);
    return unpackInvoiceArchive(archive, folder, limits);
}

void ArchivesTest::takesEachInvoiceOnce_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<QStringList>("taken");

    QTest::newRow("in folders, in natural name order")
            << named({"b10.pdf", "sub/a.pdf", "b2.pdf", "scan.JPG"}) << QStringList{"b2.pdf", "b10.pdf", "scan.JPG", "sub/a.pdf"};
    QTest::newRow("one invoice as PDF, OFD and XML: the PDF")
            << named({"dzfp_A.ofd", "dzfp_A.pdf", "dzfp_A.xml", "dzfp_B.ofd", "dzfp_B.xml"})
            << QStringList{"dzfp_A.pdf", "dzfp_B.ofd"};
    QTest::newRow("other members left out without a word")
            << named({"清单.xlsx", "readme.txt", "inner.zip", "a.pdf"}) << QStringList{"a.pdf"};
}

void ArchivesTest::takesEachInvoiceOnce()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(QStringList, taken);

    const ArchiveContents contents = unpack(members);
    QVERIFY(contents.isArchive);
    QVERIFY(contents.refusal.isEmpty());
    QStringList names;
    for (const ArchiveMember &member : contents.members) {
        names.append(member.name);
        QVERIFY(member.refusal.isEmpty());
        QVERIFY(QFile::exists(member.file));
    }
    QCOMPARE(names, taken);
}

void ArchivesTest::refusesWhatItCannotTrust_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<ArchiveLimits>("limits");
    QTest::addColumn<QString>("refusal"); // of the whole archive, or of its first member

    const ArchiveLimits standard;
    QTest::newRow("a path that climbs out") << named({"../escaped.pdf"}) << standard << "路径不安全";
    QTest::newRow("a path from the root") << named({"/tmp/escaped.pdf"}) << standard << "路径不安全";
    QTest::newRow("a Windows drive") << named({"C:/escaped.pdf"}) << standard << "路径不安全";
    QTest::newRow("an encrypted member") << QList<ZipMember>{{"a.pdf", Fixtures::invoice(1), true}} << standard
                                         << "文件有密码保护";
    QTest::newRow("a member that expands a thousandfold")
            << QList<ZipMember>{{"bomb.pdf", QByteArray(4 << 20, '\0')}} << standard << "解压后超过压缩时的 100 倍";
    ArchiveLimits small;
    small.maxMemberBytes = qint64(1) << 20;
    small.maxMembers = 3;
    QTest::newRow("a member over the size limit")
            << QList<ZipMember>{{"large.pdf", randomBytes(3 << 19)}} << small << "文件大于 1 MB";
    QTest::newRow("too many members") << named({"1.pdf", "2.pdf", "3.pdf", "4.pdf"}) << small
                                      << "压缩包内的文件超过 3 个";
}

Q_DECLARE_METATYPE(ArchiveLimits)

void ArchivesTest::refusesWhatItCannotTrust()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(ArchiveLimits, limits);
    QFETCH(QString, refusal);

    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const ArchiveContents contents = unpack(members, limits);
    const QString told = contents.refusal.isEmpty() ? contents.members.value(0).refusal : contents.refusal;
    QCOMPARE(told, refusal);
    QVERIFY(contents.members.isEmpty() || contents.members.first().file.isEmpty());
    // Nothing written beside the folder it was given.
    QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    after.removeIf([&before](const QString &name) {
        return before.contains(name) || name.startsWith(QLatin1String("download-")) || name.startsWith(QLatin1String("unpacked-"));
    });
    QCOMPARE(after, QStringList());
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/escaped.pdf")));
}

void ArchivesTest::addsAnArchiveThroughTheWindow()
{
    QList<ZipMember> members = named({"dzfp_B.pdf", "dzfp_A.pdf", "dzfp_A.ofd", "dzfp_A.xml"});
    members.append({"broken.pdf", Fixtures::truncated()});
    members.append({"../escaped.pdf", Fixtures::invoice(9)});
    // Names that would break a line of the report, or turn the text around it.
    members.append({QStringLiteral("../new\nline.pdf"), Fixtures::invoice(10)});
    members.append({QStringLiteral("dzfp_C\u202Efdp.pdf"), Fixtures::invoice(11)});
    const QString archive = Fixtures::write(dir.path(), QStringLiteral("download.zip"), zipArchive(members));
    // A ZIP that is an OFD invoice stays one.
    const QString ofd = Fixtures::write(dir.path(), QStringLiteral("invoice.zip"), OfdFixtures::typicalInvoice(3));

    MainWindow window;
    DialogDriver dialogs;
    window.addFiles({archive, ofd});
    QCOMPARE(fileRowNames(window), QStringList({"download.zip › dzfp_A.pdf", "download.zip › dzfp_B.pdf",
                                                "download.zip › dzfp_Cfdp.pdf", "invoice.zip"}));
    QCOMPARE(dialogs.seen().size(), 1);
    const QString report = dialogs.seen().at(0).text + dialogs.seen().at(0).detailedText;
    QVERIFY2(report.contains(QStringLiteral("download.zip › broken.pdf（文件已损坏）")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("download.zip › escaped.pdf：路径不安全")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("download.zip › new␊line.pdf：路径不安全")), qPrintable(report));
}

QTEST_MAIN(ArchivesTest)
#include "tst_archives.moc"
