/*
 * Builds ZIP archives in memory, some with altered directory records, and checks what is taken
 * from them and what is refused. Rows for the unpacker go through unpack, which writes the archive
 * and a new folder under one shared temporary directory and calls unpackInvoiceArchive. The window
 * tests hand a written archive to MainWindow::addFiles and read the rows, the invoice facts and
 * the dialog that follow. Expected names and messages are compared as text, so a changed wording
 * or sort order has to be changed in the tables as well.
 */
#include "archives/invoicearchive.h"
#include "invoicelist/invoicelist.h"
#include "tests/support/datainvoices.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/ofdfixtures.h"
#include "tests/support/textinvoices.h"
#include "tests/support/windowinspection.h"
#include "tests/support/zipentries.h"
#include "ui/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowInspection;

// Makes a list of members usable as a column value in the tables below.
Q_DECLARE_METATYPE(QList<ZipMember>)

namespace {

// Bytes that hardly compress, so a large member made of them runs into a size limit and not the
// limit on expansion. The seed is fixed: each run gets the same bytes, and two calls with the same
// size return equal arrays.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Gives the members invoices numbered 1, 2, 3 and so on in the order of their names. Their
// contents therefore differ even where two names are equal, which takesEachInvoiceOnce relies on.
// Names of folders and of other file types get invoice bytes as well.
QList<ZipMember> named(const QStringList &names)
{
    QList<ZipMember> members;
    for (const QString &name : names)
        members.append({name, Fixtures::invoice(int(members.size()) + 1)});
    return members;
}

// Reads size bytes, at most four, with the lowest first, as ZIP records store their numbers. Going
// from the last byte down, 34 12 gives 0x12 and then 0x1234.
quint32 littleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int byte = size - 1; byte >= 0; --byte)
        value = (value << 8) | quint8(bytes.at(at + byte));
    return value;
}

// The reverse of littleEndian. It overwrites bytes that are already there and leaves the length
// alone: 20 in two bytes is written as 14 00 in hexadecimal.
void putLittleEndian(QByteArray &bytes, qsizetype at, int size, quint32 value)
{
    for (int byte = 0; byte < size; ++byte)
        bytes[at + byte] = char((value >> (8 * byte)) & 0xff);
}

// The archive's end record: where the directory is, and how many entries it says it holds.
qsizetype endRecordOf(const QByteArray &archive)
{
    // Searches from the back, since the record closes the archive and the same four bytes could
    // turn up in a member's data before it. The length is passed explicitly to take just the four
    // signature bytes.
    return archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
}

// An archive of one member whose directory lists it copies times: every entry points at
// the same data, as a bomb's do.
QByteArray sharedDataArchive(const QByteArray &bytes, int copies)
{
    QByteArray archive = zipArchive({{QStringLiteral("a.pdf"), bytes}});
    const qsizetype end = endRecordOf(archive);
    // The end record keeps the directory's offset at byte 16. With one member, the bytes from
    // there up to the end record are a single directory entry.
    const quint32 offset = littleEndian(archive, end + 16, 4);
    const QByteArray entry = archive.mid(offset, end - offset);
    QByteArray record = archive.mid(end);
    // The record has to agree with the repeated directory, or the archive would be refused for its
    // counts instead. Bytes 8 and 10 hold the number of entries, on this disk and in all, and byte
    // 12 the directory's size. The offset stays right because the directory still begins in the
    // same place.
    putLittleEndian(record, 8, 2, quint32(copies));
    putLittleEndian(record, 10, 2, quint32(copies));
    putLittleEndian(record, 12, 4, quint32(entry.size() * copies));
    return archive.left(offset) + entry.repeated(copies) + record;
}

// An archive whose end record says it holds fewer entries than its directory does.
QByteArray understatedArchive(const QList<ZipMember> &members, int said)
{
    QByteArray archive = zipArchive(members);
    const qsizetype end = endRecordOf(archive);
    // Both counts are changed, while the directory and its recorded size stay as they were. The
    // count is then the one thing that disagrees.
    putLittleEndian(archive, end + 8, 2, quint32(said));
    putLittleEndian(archive, end + 10, 2, quint32(said));
    return archive;
}

// An archive whose directory's first entry is not one.
QByteArray damagedDirectoryArchive(const QList<ZipMember> &members)
{
    QByteArray archive = zipArchive(members);
    const quint32 offset = littleEndian(archive, endRecordOf(archive) + 16, 4);
    // Spoils the third byte of the entry's four-byte signature. The end record still points here,
    // so the directory is found but its first entry cannot be read.
    archive[offset + 2] = 'X';
    return archive;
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
    void joinsEachXmlToItsPageByName_data();
    void joinsEachXmlToItsPageByName();

private:
    // Only this overload has default limits; it packs the members and passes them to the one
    // below, which does the work.
    ArchiveContents unpack(const QList<ZipMember> &members, const ArchiveLimits &limits = {});
    ArchiveContents unpack(const QByteArray &archive, const ArchiveLimits &limits);

    // Shared by the rows of the whole run and removed with its contents when the test object goes.
    QTemporaryDir dir;
    QString lastFolder; // where the last archive was unpacked
};

void ArchivesTest::initTestCase()
{
    // A failure here keeps QTest from running the other tests, which would have nowhere to write.
    QVERIFY(dir.isValid());
}

ArchiveContents ArchivesTest::unpack(const QList<ZipMember> &members, const ArchiveLimits &limits)
{
    return unpack(zipArchive(members), limits);
}

ArchiveContents ArchivesTest::unpack(const QByteArray &bytes, const ArchiveLimits &limits)
{
    // Numbers the archives across the run, so each call unpacks into a folder that no earlier row
    // has filled. The number is raised while naming the archive and used again for its folder.
    // refusesWhatItCannotTrust knows these files by the prefixes "download-" and "unpacked-", so
    // the names go together.
    static int archives = 0;
    const QString archive = Fixtures::write(dir.path(), QStringLiteral("download-%1.zip").arg(++archives), bytes);
    const QString folder = dir.filePath(QStringLiteral("unpacked-%1").arg(archives));
    QDir().mkpath(folder);
    // Noted before unpacking, so that a test can look into the folder afterwards, also when the
    // archive was refused.
    lastFolder = folder;
    return unpackInvoiceArchive(archive, folder, limits);
}

void ArchivesTest::takesEachInvoiceOnce_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<QStringList>("taken");

    // Natural order compares digits as numbers, which puts b2 before b10. The capital extension of
    // scan.JPG is recognised too.
    QTest::newRow("in folders, in natural name order")
            << named({"b10.pdf", "sub/a.pdf", "b2.pdf", "scan.JPG"}) << QStringList{"b2.pdf", "b10.pdf", "scan.JPG", "sub/a.pdf"};
    // For A the OFD is dropped because a PDF of the same name is there. B has no PDF, so its OFD
    // stays. The XML files are kept in each case, directly after the page if there is one.
    QTest::newRow("one invoice as PDF, OFD and XML: the PDF and its data; an XML alone is an invoice")
            << named({"dzfp_A.ofd", "dzfp_A.pdf", "dzfp_A.xml", "dzfp_B.ofd", "dzfp_B.xml", "dzfp_C.xml"})
            << QStringList{"dzfp_A.pdf", "dzfp_A.xml", "dzfp_B.ofd", "dzfp_B.xml", "dzfp_C.xml"};
    // A.xml and a.JPG belong together although their letters differ in case.
    QTest::newRow("an XML right after its page, whatever their names' order")
            << named({"A.xml", "a.JPG", "a-2.pdf"}) << QStringList{"a-2.pdf", "a.JPG", "A.xml"};
    QTest::newRow("other members left out without a word")
            << named({"清单.xlsx", "readme.txt", "folder/", "a.pdf"}) << QStringList{"a.pdf"};
    // The two members hold different invoices, so writing the second over the first would show as
    // the same bytes read twice.
    QTest::newRow("two members of one name: each itself")
            << named({"dzfp.pdf", "dzfp.pdf"}) << QStringList{"dzfp.pdf", "dzfp.pdf"};
    // The first name takes over 900 bytes in UTF-8, more than common file systems allow for one
    // file name, and the second has a colon, which Windows forbids. Both must come back unchanged
    // as member names.
    QTest::newRow("names long or odd: only names")
            << named({QString(300, QChar(0x7968)) + QStringLiteral(".pdf"), QStringLiteral("发票:001.pdf")})
            << QStringList{QStringLiteral("发票:001.pdf"), QString(300, QChar(0x7968)) + QStringLiteral(".pdf")};
}

void ArchivesTest::takesEachInvoiceOnce()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(QStringList, taken);

    const ArchiveContents contents = unpack(members);
    QVERIFY(contents.isArchive);
    QVERIFY(contents.refusal.isEmpty());
    QStringList names;
    QSet<QByteArray> seen; // each member is an invoice of its own
    for (const ArchiveMember &member : contents.members) {
        names.append(member.name);
        // The rows of this table expect no refusals, so a member that was turned down fails here
        // before its file is opened.
        QVERIFY(member.refusal.isEmpty());
        QFile file(member.file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!seen.contains(bytes));
        seen.insert(bytes);
    }
    QCOMPARE(names, taken);
}

void ArchivesTest::refusesWhatItCannotTrust_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<ArchiveLimits>("limits");
    QTest::addColumn<QString>("refusal"); // of the whole archive, or of its first member

    const ArchiveLimits standard;
    // Turns a member list into archive bytes, so these rows fit the same column as the ones whose
    // records were altered by hand.
    const auto of = [](const QList<ZipMember> &members) { return zipArchive(members); };
    QTest::newRow("a path that climbs out") << of(named({"../escaped.pdf"})) << standard << "路径不安全";
    QTest::newRow("a path from the root") << of(named({"/tmp/escaped.pdf"})) << standard << "路径不安全";
    QTest::newRow("a Windows drive") << of(named({"C:/escaped.pdf"})) << standard << "路径不安全";
    // The third value marks the member as encrypted.
    QTest::newRow("an encrypted member") << of({{"a.pdf", Fixtures::invoice(1), true}}) << standard << "文件有密码保护";
    // Four MiB of zeros shrink to a few KiB, far beyond the hundredfold expansion that the message
    // names.
    QTest::newRow("a member that expands a thousandfold")
            << of({{"bomb.pdf", QByteArray(4 << 20, '\0')}}) << standard << "解压后超过压缩时的 100 倍";
    // The content is an invoice like the others, so it is the name that gets this member refused.
    QTest::newRow("a nested archive") << of(named({"inner.zip"})) << standard << "不打开嵌套的压缩包";
    QTest::newRow("no invoices: other files") << of(named({"清单.xlsx", "readme.txt"})) << standard
                                              << "压缩包中没有发票文件";
    QTest::newRow("no invoices: only folders") << of(named({"2025/", "2025/11/"})) << standard << "压缩包中没有发票文件";
    // Twenty entries share 64 KiB of random data. It barely compresses, so the sharing is what
    // stands out and not the expansion.
    QTest::newRow("members that share their data, before anything is written")
            << sharedDataArchive(randomBytes(64 << 10), 20) << standard << "压缩包已损坏：文件之间共用数据";
    QTest::newRow("a directory that holds more than it says")
            << understatedArchive(named({"1.pdf", "2.pdf", "3.pdf"}), 1) << standard
            << "压缩包已损坏：目录所记的文件数与实际不符";
    QTest::newRow("a damaged directory") << damagedDirectoryArchive(named({"1.pdf", "2.pdf"})) << standard
                                         << "压缩包已损坏：目录无法读取";
    // Low limits keep these archives small: 1 MiB for a member, 1 MiB in all and three members.
    ArchiveLimits small;
    small.maxMemberBytes = qint64(1) << 20;
    small.maxMembers = 3;
    small.maxTotalBytes = qint64(1) << 20;
    // 3 << 19 is 1.5 MiB, over the limit for one member.
    QTest::newRow("a member over the size limit")
            << of({{"large.pdf", randomBytes(3 << 19)}}) << small << "文件大于 1 MB";
    QTest::newRow("too many members") << of(named({"1.pdf", "2.pdf", "3.pdf", "4.pdf"})) << small
                                      << "压缩包内的文件超过 3 个";
    // Each member is 600 KiB and passes on its own; together they make 1200 KiB, over the 1024 KiB
    // allowed in all.
    QTest::newRow("more unpacked in all than the limit")
            << of({{"a.pdf", randomBytes(600 << 10)}, {"b.pdf", randomBytes(600 << 10)}}) << small << "解压后超过 1 MB";
}

Q_DECLARE_METATYPE(ArchiveLimits)

void ArchivesTest::refusesWhatItCannotTrust()
{
    QFETCH(QByteArray, archive);
    QFETCH(ArchiveLimits, limits);
    QFETCH(QString, refusal);

    // Taken before unpacking, so that whatever appears in the parent directory can be told apart.
    // A member "../escaped.pdf" that was followed would land exactly there.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const ArchiveContents contents = unpack(archive, limits);
    // value(0) gives an empty member if the list is empty, so a missing refusal fails the
    // comparison below instead of reading past the end.
    const QString told = contents.refusal.isEmpty() ? contents.members.value(0).refusal : contents.refusal;
    QCOMPARE(told, refusal);
    // A refused member must have no file, whichever way the refusal was told.
    QVERIFY(contents.members.isEmpty() || contents.members.first().file.isEmpty());
    if (!contents.refusal.isEmpty()) // refused whole before anything was written
        QVERIFY(QDir(lastFolder).isEmpty());
    // Nothing written beside the folder it was given.
    QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Drops what was there before and the archive and folder that unpack itself made. Whatever is
    // left was written outside the folder.
    after.removeIf([&before](const QString &name) {
        return before.contains(name) || name.startsWith(QLatin1String("download-")) || name.startsWith(QLatin1String("unpacked-"));
    });
    QCOMPARE(after, QStringList());
    // The row with an absolute path would have written here, which the listing above cannot see.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/escaped.pdf")));
}

void ArchivesTest::addsAnArchiveThroughTheWindow()
{
    // dzfp_A comes as PDF and OFD, and as XML just below: one row is expected for the three, under
    // the PDF's name.
    QList<ZipMember> members = named({"dzfp_B.pdf", "dzfp_A.pdf", "dzfp_A.ofd"});
    members.append({"dzfp_A.xml", Fixtures::einvoiceXml("01", true)});
    members.append({"broken.pdf", Fixtures::truncated()});
    members.append({"../escaped.pdf", Fixtures::invoice(9)});
    // Names that would break a line of the report, or turn the text around it.
    members.append({QStringLiteral("../new\nline.pdf"), Fixtures::invoice(10)});
    // U+202E makes the text after it run from right to left. It has to be gone from the name the
    // row shows.
    members.append({QStringLiteral("dzfp_C\u202Efdp.pdf"), Fixtures::invoice(11)});
    const QString archive = Fixtures::write(dir.path(), QStringLiteral("download.zip"), zipArchive(members));
    // A ZIP that is an OFD invoice stays one.
    const QString ofd = Fixtures::write(dir.path(), QStringLiteral("invoice.zip"), OfdFixtures::typicalInvoice(3));

    MainWindow window;
    DialogDriver dialogs;
    // The driver exists before this call, so the box that comes up during it is recorded.
    window.addFiles({archive, ofd});
    // The archive's rows are sorted by name and carry the archive's name in front. The OFD in a
    // .zip file is listed as a single file with no such prefix.
    QCOMPARE(fileRowNames(window), QStringList({"download.zip › dzfp_A.pdf", "download.zip › dzfp_B.pdf",
                                                "download.zip › dzfp_Cfdp.pdf", "invoice.zip"}));
    // The XML's data stands over what its page says.
    QCOMPARE(window.invoices().at(0).facts.number, QStringLiteral("25442000000123456789"));
    // One box reports the whole batch; the count is checked before its text is read.
    QCOMPARE(dialogs.seen().size(), 1);
    // Joined because a report may place a line in the text or in the details.
    const QString report = dialogs.seen().at(0).text + dialogs.seen().at(0).detailedText;
    QVERIFY2(report.contains(QStringLiteral("download.zip › broken.pdf（文件已损坏）")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("download.zip › escaped.pdf：路径不安全")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("download.zip › new␊line.pdf：路径不安全")), qPrintable(report));
}

void ArchivesTest::joinsEachXmlToItsPageByName_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<QStringList>("numbers"); // of the rows, in order
    QTest::addColumn<bool>("drawnFromXml");   // the rows' pages
    QTest::addColumn<QString>("told");        // in the box at the end; empty for no box

    const QByteArray xml = Fixtures::einvoiceXml("01", true);
    const QString xmlNumber = QStringLiteral("25442000000123456789");
    // The page is blank, so the number can only come from the XML. The row is still shown with the
    // PDF's page and is not drawn from the data.
    QTest::newRow("a page without text and its data: the data's facts")
            << QList<ZipMember>{{"dzfp_1.pdf", Fixtures::colourPage(QSizeF(680, 396), Qt::white)}, {"dzfp_1.xml", xml}}
            << QStringList{xmlNumber} << false << QString();
    // The page says 12345678 and the XML another number. The XML's number is taken, and the box
    // names both files and both numbers.
    QTest::newRow("data whose number is not its page's: joined, and told")
            << QList<ZipMember>{{"dzfp_1.pdf", Fixtures::pdfWithText(Fixtures::vatInvoice("12345678", "¥1,060.00"))},
                                {"dzfp_1.xml", xml}}
            << QStringList{xmlNumber} << false
            << QStringLiteral("download.zip › dzfp_1.xml：发票号码 %1 与 download.zip › dzfp_1.pdf 上的 12345678 不符，已按XML数据")
                       .arg(xmlNumber);
    // b.xml is packed first, but the rows follow the names, so the number from a.xml is expected
    // first.
    QTest::newRow("only data: each drawn as its page")
            << QList<ZipMember>{{"b.xml", Fixtures::einvoiceXml("02", false)}, {"a.xml", xml}}
            << QStringList{xmlNumber, QStringLiteral("25442000000123450000")} << true << QString();
}

void ArchivesTest::joinsEachXmlToItsPageByName()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(QStringList, numbers);
    QFETCH(bool, drawnFromXml);
    QFETCH(QString, told);
    // A folder for each row, since the archive must always be called download.zip for the expected
    // messages to match.
    QTemporaryDir folder;
    const QString archive = Fixtures::write(folder.path(), QStringLiteral("download.zip"), zipArchive(members));

    MainWindow window;
    DialogDriver dialogs;
    window.addFiles({archive});
    QStringList shown;
    for (const InvoiceEntry &entry : window.invoices().entries()) {
        shown.append(entry.facts.number);
        QCOMPARE(entry.drawnFromXml, drawnFromXml);
        QCOMPARE(int(entry.ocrState), int(OcrState::None)); // the data says what OCR would read
    }
    QCOMPARE(shown, numbers);
    // A box is expected exactly when the row has a text for it. This also makes sure there is one
    // before first() is called.
    QCOMPARE(dialogs.seen().isEmpty(), told.isEmpty());
    if (!told.isEmpty())
        QVERIFY2(dialogs.seen().first().text.contains(told), qPrintable(dialogs.seen().first().text));
}

// The window tests need a GUI application, unlike a test of plain functions.
QTEST_MAIN(ArchivesTest)
#include "tst_archives.moc"
