/*
 * Checks that SheetsPdfExport either writes a whole PDF to its target or keeps what was there, and
 * that no temporary file of its own stays behind. A test sets up one obstacle in a fresh folder,
 * runs the export and compares the result, the old bytes and the folder's listing. Obstacles that
 * bear on a whole process, such as a file size limit or another user, are put on a child: the
 * program starts itself with an extra option, and main turns the export's result into an exit
 * code. Tests whose set-up needs root skip themselves without it.
 */
#include "app/processsetup.h"
#include "sheets/pdfexport.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Grainy pages: they store large, so a few of them fill a small disk.
QList<InvoiceImage> grainyInvoices(int count)
{
    QList<InvoiceImage> invoices;
    // The fixed seed gives the same pages on each call, in this process and in a child.
    // writeFailingInTheLastBytesIsAFailure needs that, as it measures one export to set the limit
    // for another.
    QRandomGenerator grain(7);
    for (int index = 0; index < count; ++index) {
        QImage page(800, 500, QImage::Format_RGB32);
        for (int y = 0; y < page.height(); ++y) {
            // RGB32 stores one QRgb for each pixel, so a line can be filled as an array. Random
            // values in all three channels leave compression little to save.
            auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
            for (int x = 0; x < page.width(); ++x)
                line[x] = qRgb(int(grain.bounded(256)), int(grain.bounded(256)), int(grain.bounded(256)));
        }
        invoices.append(InvoiceImage::fromImage(page, QSize(560, 393)));
    }
    return invoices;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that is missing or cannot be read gives empty bytes. These differ from oldContent, so
    // a lost file fails the comparison as a changed one does.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray oldContent = "%PDF-1.4 the user's old file, which must survive\n";

// Run as a child process: exports the grainy pages to the path given.
int exportGrainyPagesTo(const QString &path)
{
    // The parent test reads the result as an exit code: 0 and 1 are the values its rows expect,
    // and 2 covers any other result. A child that could not change its user ends with 3, so that
    // code must stay free here.
    switch (SheetsPdfExport(path, grainyInvoices(2), 2).run()) {
    case ExportResult::Written:
        return 0;
    case ExportResult::CannotWrite:
        return 1;
    default:
        return 2;
    }
}

// main expects this as the first argument and the target's path as the second.
const char exportChildOption[] = "--export-grainy-pages-to";

} // namespace

class SafeExportTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fullDiskKeepsTheOldFile();
    void writeFailingInTheLastBytesIsAFailure_data();
    void writeFailingInTheLastBytesIsAFailure();
    void refusesTargetsThatAreNotRegularFiles_data();
    void refusesTargetsThatAreNotRegularFiles();
    void unreadableInvoiceIsReportedByName();
    void cancellingKeepsTheOldFile();
    void replacesInPlaceWhereTheFolderTakesNoNewFile_data();
    void replacesInPlaceWhereTheFolderTakesNoNewFile();
    void removesAbandonedTemporariesBesideTheTarget();
    void givesFilesTheModeTheUserExpects_data();
    void givesFilesTheModeTheUserExpects();

private:
    // Only the given file names are in the folder: no temporary file was left.
    void verifyFolderHoldsOnly(const QString &folder, const QStringList &names);

    // Replaced before each test; the old folder is deleted with everything in it when its pointer
    // is overwritten.
    std::unique_ptr<QTemporaryDir> dir;
};

// Qt Test calls this before each test function and before each row of its data, so what one row
// leaves cannot turn up in the folder listing of the next.
void SafeExportTest::init()
{
    Fixtures::forgetHandedInInvoices();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void SafeExportTest::verifyFolderHoldsOnly(const QString &folder, const QStringList &names)
{
    // Hidden and System bring in dot files, FIFOs and broken links, which a plain listing leaves
    // out. The listing is sorted by name, so names has to be in that order. A mismatch returns
    // from this helper alone: the test is marked as failed but carries on.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), names);
}

void SafeExportTest::fullDiskKeepsTheOldFile()
{
    const QString disk = dir->filePath(QStringLiteral("small-disk"));
    QVERIFY(QDir().mkpath(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=512k") != 0)
        QSKIP("cannot mount a small file system here (needs root)");
    // A lazy unmount succeeds even if a file on the disk is still open, so the folder can be
    // deleted before the next test.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });

    // Written after the mount, which would otherwise hide it: the old file has to lie on the small
    // disk itself.
    const QString target = Fixtures::write(disk, QStringLiteral("merged.pdf"), oldContent);
    // Four pages of noise take more than the 512 KB of the disk, so the export runs out of space
    // while it is writing.
    QCOMPARE(SheetsPdfExport(target, grainyInvoices(4), 2).run(), ExportResult::CannotWrite);

    QCOMPARE(fileBytes(target), oldContent);
    verifyFolderHoldsOnly(disk, {"merged.pdf"});
}

void SafeExportTest::writeFailingInTheLastBytesIsAFailure_data()
{
    QTest::addColumn<qint64>("slack");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("five bytes short: a failure") << qint64(-5) << 1;
    QTest::newRow("room for all of it: written") << qint64(0) << 0;
}

void SafeExportTest::writeFailingInTheLastBytesIsAFailure()
{
    QFETCH(qint64, slack);
    QFETCH(int, exitCode);

    const QString complete = dir->filePath(QStringLiteral("complete.pdf"));
    // An export without a limit comes first, to learn how large the complete file is.
    QCOMPARE(exportGrainyPagesTo(complete), 0);
    // If the complete file had 900000 bytes, a slack of -5 would give a limit of 899995: all but
    // the last five bytes can be written.
    const rlim_t limit = rlim_t(QFileInfo(complete).size() + slack);
    const QString folder = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("merged.pdf"));

    QProcess child;
    // Runs in the child between fork and exec. The limit and the default action of the signal both
    // outlast exec, so they hold from the first moment of the new program.
    child.setChildProcessModifier([limit] {
        // The child's own start-up must keep the signal from ending it: the kernel then
        // fails the write that passes the limit instead.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(exportChildOption), target});
    QVERIFY(child.waitForFinished(60'000));
    // A child ended by the signal would show up here as a crash, before its exit code is looked
    // at.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), exitCode);
    if (exitCode == 0) {
        QCOMPARE(QFileInfo(target).size(), QFileInfo(complete).size());
        verifyFolderHoldsOnly(folder, {"merged.pdf"});
    } else {
        // There was no file at the target before, so after a failure there must be none at all,
        // not even a shortened one.
        verifyFolderHoldsOnly(folder, {});
    }
}

void SafeExportTest::refusesTargetsThatAreNotRegularFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("FIFO: opening it would block for good") << QStringLiteral("fifo.pdf");
    QTest::newRow("folder") << QStringLiteral("folder.pdf");
}

void SafeExportTest::refusesTargetsThatAreNotRegularFiles()
{
    QFETCH(QString, name);
    const QString target = dir->filePath(name);
    if (name.startsWith(QLatin1String("fifo")))
        QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
    else
        QVERIFY(QDir().mkpath(target));

    QCOMPARE(SheetsPdfExport(target, grainyInvoices(1), 2).run(), ExportResult::CannotWrite);
    const QFileInfo after(target);
    // The obstacle itself has to be left alone, neither deleted nor replaced by a PDF.
    QVERIFY(after.exists() && !after.isFile());
    verifyFolderHoldsOnly(dir->path(), {name});
}

void SafeExportTest::unreadableInvoiceIsReportedByName()
{
    const QString source = Fixtures::write(dir->path(), QStringLiteral("in.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red));
    MainWindow window;
    window.addFiles({source});
    // What a damaged kept copy looks like: the right size, bytes that do not decode.
    const InvoiceImage kept = window.sheetOrderImages().at(0);
    const InvoiceImage damaged(kept.size(), kept.encoding(), kept.bytes().left(kept.bytes().size() / 2),
                               kept.previewCopy(), source);
    const QString target = Fixtures::write(dir->path(), QStringLiteral("merged.pdf"), oldContent);

    // The sound invoice goes first, so the export already has a good page behind it when it meets
    // the damaged one.
    SheetsPdfExport pdfExport(target, {kept, damaged}, 2);
    QCOMPARE(pdfExport.run(), ExportResult::UnreadableInvoice);
    // This is the path given to damaged when it was built, which lets the user be told which file
    // is at fault.
    QCOMPARE(pdfExport.unreadableInvoice(), source);
    QCOMPARE(fileBytes(target), oldContent);
    verifyFolderHoldsOnly(dir->path(), {"in.pdf", "merged.pdf"});
}

void SafeExportTest::cancellingKeepsTheOldFile()
{
    QStringList inputs;
    // Enough pages that writing them takes well over the half second before the dialog shows.
    for (int number = 0; number < 64; ++number)
        inputs.append(Fixtures::write(dir->path(), QStringLiteral("in-%1.pdf").arg(number), Fixtures::invoice(number)));
    MainWindow window;
    window.addFiles(inputs);
    const QString target = Fixtures::write(dir->path(), QStringLiteral("merged.pdf"), oldContent);

    // click returns only when the export is over, so all answers have to be queued before it: the
    // file name, the yes and the cancel.
    DialogDriver dialogs;
    dialogs.saveAs(target);
    dialogs.press(QMessageBox::Yes); // the file dialog's own question: replace the file?
    dialogs.cancelProgress();
    window.findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();

    QCOMPARE(dialogs.progressDialogsShown(), 1);
    // The two seen are the file dialog and its question about replacing the file.
    QCOMPARE(dialogs.seen().size(), 2); // no message after cancelling
    QCOMPARE(fileBytes(target), oldContent);
    QStringList names = inputs;
    for (QString &name : names)
        name = QFileInfo(name).fileName();
    names.append(QStringLiteral("merged.pdf"));
    // Sorted as text, in-10.pdf comes before in-2.pdf, which is also the order of the folder's
    // listing.
    names.sort();
    verifyFolderHoldsOnly(dir->path(), names);
}

void SafeExportTest::replacesInPlaceWhereTheFolderTakesNoNewFile_data()
{
    QTest::addColumn<QFile::Permissions>("targetPermissions");
    QTest::addColumn<int>("exitCode");

    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // readable | writable is mode 0666 and readable alone is 0444. The file belongs to root, so
    // the child, as another user outside its group, has only the rights given to others.
    QTest::newRow("a file anyone may write: replaced in place") << (readable | writable) << 0;
    QTest::newRow("a read-only file: refused, kept") << readable << 1;
}

void SafeExportTest::replacesInPlaceWhereTheFolderTakesNoNewFile()
{
    QFETCH(QFile::Permissions, targetPermissions);
    QFETCH(int, exitCode);
    // Permission bits do not hold root back, so the export has to run as someone else, and it
    // takes root to become someone else.
    if (::geteuid() != 0)
        QSKIP("needs root, to export as another user");

    // A folder that only its owner may add to, and a file in it that others may write.
    const QFile::Permissions openToAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                         | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // QTemporaryDir opens its folder to the owner alone. With 0755 the child can pass through it
    // to the folder inside.
    QVERIFY(QFile::setPermissions(dir->path(), openToAll));
    const QString folder = dir->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = Fixtures::write(folder, QStringLiteral("merged.pdf"), oldContent);
    QVERIFY(QFile::setPermissions(target, targetPermissions));
    // Taking the owner's write bit from 0755 leaves 0555. This comes last, when the target is
    // already in place.
    QVERIFY(QFile::setPermissions(folder, openToAll & ~QFile::WriteOwner));

    QProcess child;
    child.setChildProcessModifier([] {
        const uid_t nobody = 65534;
        // The group has to go first, because a process that has given up root may no longer change
        // its group. _exit leaves out the exit handlers that fork copied from the parent.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(3);
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(exportChildOption), target});
    // The other user may have no right to reach the test program. Then exec fails and the child
    // does not start, which says nothing about the export.
    if (!child.waitForStarted())
        QSKIP("the test program cannot run as another user from this folder");
    QVERIFY(child.waitForFinished(60'000));
    // Given back before the skip and the comparisons below, which can leave the test early.
    QVERIFY(QFile::setPermissions(folder, openToAll));
    if (child.exitCode() == 3)
        QSKIP("cannot become another user here");

    QCOMPARE(child.exitCode(), exitCode);
    // The two grainy invoices share one sheet, so a whole PDF has one page.
    if (exitCode == 0)
        QCOMPARE(PdfPages::count(target), 1);
    else
        QCOMPARE(fileBytes(target), oldContent);
    verifyFolderHoldsOnly(folder, {"merged.pdf"});
    // The target's folder takes no new file, so anything the export sets aside would have to lie
    // elsewhere; none of it may stay in the system's temporary folder.
    QVERIFY(QDir::temp().entryList({QStringLiteral("tavrel-export-*")}).isEmpty());
}

void SafeExportTest::removesAbandonedTemporariesBesideTheTarget()
{
    // What an export killed half-way leaves, on file systems without anonymous files.
    const QString abandoned = Fixtures::write(dir->path(), QStringLiteral(".merged.pdf.tavrel-a1B2c3"), "%PDF-1.4 half");
    // One still being written by another export: its writer holds a lock on it.
    const QString live = Fixtures::write(dir->path(), QStringLiteral(".other.pdf.tavrel-d4E5f6"), "%PDF-1.4 going on");
    QFile liveFile(live);
    QVERIFY(liveFile.open(QIODevice::ReadOnly));
    // This lock belongs to the open file and not to the process, so an export in this same process
    // meets it when it opens the file anew. liveFile has to stay open until the folder is checked,
    // as closing it gives up the lock.
    QCOMPARE(::flock(liveFile.handle(), LOCK_EX | LOCK_NB), 0);
    // The user's own files, whatever their names.
    Fixtures::write(dir->path(), QStringLiteral("merged.pdf.backup"), oldContent);
    Fixtures::write(dir->path(), QStringLiteral("tavrel-notes.txt"), oldContent);

    QCOMPARE(SheetsPdfExport(dir->filePath(QStringLiteral("merged.pdf")), grainyInvoices(1), 2).run(),
             ExportResult::Written);
    QVERIFY(!QFileInfo::exists(abandoned));
    verifyFolderHoldsOnly(dir->path(), {".other.pdf.tavrel-d4E5f6", "merged.pdf", "merged.pdf.backup", "tavrel-notes.txt"});
}

void SafeExportTest::givesFilesTheModeTheUserExpects_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("oldMode"); // 0: no file there yet
    QTest::addColumn<int>("mode");

    // A new file gets 0666 less the umask: without the bits of 022 that is 0644, without those of
    // 027 it is 0640, without those of 077 it is 0600.
    QTest::newRow("a new file under umask 022 is readable by all") << 022 << 0 << 0644;
    QTest::newRow("a new file under umask 027 is hidden from others") << 027 << 0 << 0640;
    QTest::newRow("a new file under umask 077 is the owner's alone") << 077 << 0 << 0600;
    // From here the old file's mode wins over the umask. A new file would get 0644 in this row and
    // 0600 in the next.
    QTest::newRow("a replaced private file stays private") << 022 << 0600 << 0600;
    QTest::newRow("a replaced file shared with its group stays shared") << 077 << 0664 << 0664;
}

void SafeExportTest::givesFilesTheModeTheUserExpects()
{
    QFETCH(int, umask);
    QFETCH(int, oldMode);
    QFETCH(int, mode);

    // The local variable hides the function of the same name, hence the :: in front. The umask
    // belongs to the whole process, so the guard puts it back even when a check ends the test
    // early.
    const mode_t userMask = ::umask(mode_t(umask));
    const auto restore = qScopeGuard([userMask] { ::umask(userMask); });
    const QString target = dir->filePath(QStringLiteral("merged.pdf"));
    if (oldMode != 0) {
        Fixtures::write(dir->path(), QStringLiteral("merged.pdf"), oldContent);
        // The file was created under the umask of the row, which may have taken bits away; chmod
        // is not subject to it and sets the mode exactly.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(oldMode)), 0);
    }

    QCOMPARE(SheetsPdfExport(target, grainyInvoices(1), 2).run(), ExportResult::Written);
    struct stat written = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &written), 0);
    // st_mode also holds the kind of file; 0777 leaves just the permission bits.
    QCOMPARE(int(written.st_mode & 0777), mode);
}

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // value(1) is an empty string when there is no argument. The check comes before qExec, which
    // would try to read the option as one of its own.
    if (application.arguments().value(1) == QLatin1String(exportChildOption)) {
        prepareProcess(); // as the program does
        return exportGrainyPagesTo(application.arguments().value(2));
    }
    SafeExportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_safeexport.moc"
