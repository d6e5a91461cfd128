/*
 * Drops files and folders on a real MainWindow by sending it drag and drop events, then reads back
 * its file list, its sheet images and the dialogs it raised. The helpers build the events and hand
 * back the window's answer to a drag; one test goes in through openPaths instead. A DialogDriver
 * is told its answers before the action that raises a message box, since a modal box would
 * otherwise wait for a user. The fixtures go into one temporary folder that the tests share, so
 * what one test writes is still there for those that run later.
 */
#include "invoicelist/invoicelist.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/ofdfixtures.h"
#include "tests/support/windowinspection.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace WindowInspection;

namespace {

// The caller owns the result. A drop event only points at its data, so the data must outlive both
// dragOnto and dropOnto.
QMimeData *urlsOf(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// Whether the window takes the drag, and with which action.
Qt::DropAction dragOnto(QWidget &window, const QMimeData *data)
{
    // Three actions are offered, so Copy is not the only answer the window could give.
    QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // dropAction() can hold a proposed action even after a refusal, so acceptance is asked first
    // and a refusal reads as IgnoreAction.
    return enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
}

// Nothing is returned: the files may still be loading when sendEvent comes back, so the tests wait
// with QTRY_COMPARE before they look at the list.
void dropOnto(QWidget &window, const QMimeData *data)
{
    QDropEvent drop(QPointF(600, 400), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

} // namespace

class DroppingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dropAddsFilesAndFoldersInOrder();
    void dragShowsCopyOnlyForLocalFiles_data();
    void dragShowsCopyOnlyForLocalFiles();
    void dropWithoutInvoicesIsTold();
    void pathsOpenedAsIfDropped();
    void namesInAnotherEncodingAreAdded();

private:
    QTemporaryDir dir;
};

void DroppingTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

// Seven files are to be taken: red.pdf, five straight from 一月 and one from its sub-folder. Left
// out are 说明.txt, what the two links lead to, the file nine folders down, and notes.txt.
void DroppingTest::dropAddsFilesAndFoldersInOrder()
{
    const QString folder = dir.filePath(QStringLiteral("一月"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/子文件夹")));
    // 10 and 2 tell natural order from plain text order, which would put 发票10 first. The suffixes
    // in capitals check that case does not matter. The colours tell the files apart later on the
    // sheets.
    Fixtures::write(folder, QStringLiteral("发票10.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::green));
    Fixtures::write(folder, QStringLiteral("发票2.PDF"), Fixtures::colourPage(QSizeF(200, 100), Qt::blue));
    Fixtures::write(folder, QStringLiteral("发票3.ofd"), OfdFixtures::invoice());
    Fixtures::write(folder, QStringLiteral("说明.txt"), Fixtures::textFile());
    Fixtures::solidImage(QSize(300, 200), Qt::yellow).save(folder + QStringLiteral("/发票4.png"));
    Fixtures::solidImage(QSize(300, 200), Qt::magenta).save(folder + QStringLiteral("/照片.BMP"), "bmp");
    Fixtures::write(folder + QStringLiteral("/子文件夹"), QStringLiteral("发票1.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::black));
    // Links out of the dropped folder are not followed; nor is a tree deeper than any filing.
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    // Gray marks the files that must stay out, so one taken by mistake would show among the sheet
    // colours as well.
    const QString elsewhere = Fixtures::write(outside, QStringLiteral("别处.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::gray));
    QVERIFY(QFile::link(elsewhere, folder + QStringLiteral("/链接.pdf")));
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/链接文件夹")));
    const QString deep = folder + QStringLiteral("/1/2/3/4/5/6/7/8/9");
    QVERIFY(QDir().mkpath(deep));
    Fixtures::write(deep, QStringLiteral("太深.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::gray));
    const QString red = Fixtures::write(dir.path(), QStringLiteral("red.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red));
    // A PDF by its content, but not by its name: a dropped file is taken by its name.
    const QString notes = Fixtures::write(dir.path(), QStringLiteral("notes.txt"), Fixtures::colourPage(QSizeF(200, 100), Qt::red));

    MainWindow window;
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Ok);
    const std::unique_ptr<QMimeData> data(urlsOf({red, folder, notes}));
    QCOMPARE(dragOnto(window, data.get()), Qt::CopyAction);
    dropOnto(window, data.get());
    QTRY_COMPARE(countText(window), QStringLiteral("已上传 7 个文件"));

    // The folder's files in natural name order, pictures among them, then its sub-folder's;
    // its other files left out.
    QCOMPARE(fileRowNames(window),
             QStringList({"red.pdf", "发票2.PDF", "发票3.ofd", "发票4.png", "发票10.pdf", "照片.BMP", "发票1.pdf"}));
    // The sheets follow the order of the list. White is what the centre of the OFD invoice shows.
    QCOMPARE(centreColours(window.sheetOrderImages()),
             QStringList({QColor(Qt::red).name(), QColor(Qt::blue).name(), QColor(Qt::white).name(),
                          QColor(Qt::yellow).name(), QColor(Qt::green).name(), QColor(Qt::magenta).name(),
                          QColor(Qt::black).name()}));
    // One message for two text files: 说明.txt came along with its folder and is passed over in
    // silence, while notes.txt was dropped itself and is named.
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("无法加载PDF文件：") + notes);
}

void DroppingTest::dragShowsCopyOnlyForLocalFiles_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("taken");

    // In a full run a.pdf is first written by pathsOpenedAsIfDropped, later than this, so a local
    // URL is taken even when no file is there yet.
    QTest::newRow("a local file") << QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.pdf")))} << true;
    // One local entry is enough; the web address beside it does not spoil the drag.
    QTest::newRow("a web page and a local folder")
            << QList<QUrl>{QUrl(QStringLiteral("https://example.com/a.pdf")), QUrl::fromLocalFile(dir.path())} << true;
    QTest::newRow("web pages only") << QList<QUrl>{QUrl(QStringLiteral("https://example.com/a.pdf"))} << false;
    QTest::newRow("text, no files") << QList<QUrl>{} << false;
}

void DroppingTest::dragShowsCopyOnlyForLocalFiles()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, taken);

    MainWindow window;
    QMimeData data;
    data.setText(QStringLiteral("发票"));
    // An empty list is not set, so the last row carries text and no URL list at all.
    if (!urls.isEmpty())
        data.setUrls(urls);
    QCOMPARE(dragOnto(window, &data), taken ? Qt::CopyAction : Qt::IgnoreAction);
}

void DroppingTest::pathsOpenedAsIfDropped()
{
    // As given on the command line: relative, a folder, a file that is no invoice by its name.
    const QString folder = dir.filePath(QStringLiteral("命令行"));
    QVERIFY(QDir().mkpath(folder));
    Fixtures::write(folder, QStringLiteral("b10.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::green));
    Fixtures::write(folder, QStringLiteral("b2.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::blue));
    const QString red = Fixtures::write(dir.path(), QStringLiteral("a.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red));
    const QString notes = Fixtures::write(dir.path(), QStringLiteral("notes.txt"), Fixtures::textFile());
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process, so the guard below puts it back even when a
    // failed check returns early.
    QDir::setCurrent(dir.path());
    const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });

    MainWindow window;
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Ok);
    window.openPaths({QStringLiteral("a.pdf"), folder, QStringLiteral("notes.txt")});

    // Compared without waiting, so openPaths must have finished adding by the time it returns.
    QCOMPARE(fileRowNames(window), QStringList({"a.pdf", "b2.pdf", "b10.pdf"}));
    // The relative path is kept as an absolute one; the message checked below likewise names
    // notes.txt by its full path.
    QCOMPARE(window.invoices().at(0).path, red);
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("无法加载PDF文件：") + notes);
}

void DroppingTest::dropWithoutInvoicesIsTold()
{
    const QString folder = dir.filePath(QStringLiteral("notes"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/more")));
    Fixtures::write(folder + QStringLiteral("/more"), QStringLiteral("readme.txt"), Fixtures::textFile());

    MainWindow window;
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Ok);
    const std::unique_ptr<QMimeData> data(urlsOf({folder}));
    // The drag is taken although the folder holds no invoice. That is told only after the drop, in
    // a single dialog.
    QCOMPARE(dragOnto(window, data.get()), Qt::CopyAction);
    dropOnto(window, data.get());
    QTRY_COMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("提示"));
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("拖入的文件和文件夹中没有发票文件（PDF、OFD或图片）"));
    QCOMPARE(countText(window), QStringLiteral("已上传 0 个文件"));
}

void DroppingTest::namesInAnotherEncodingAreAdded()
{
    // As unzip leaves the names of an archive made on Chinese Windows: GBK bytes, which
    // this system's UTF-8 cannot show. Qt lists such a folder without them.
    const QByteArray folder = QFile::encodeName(dir.filePath(QStringLiteral("解压"))) + '/'
                              + QByteArray("\xb6\xfe\xd4\xc2"); // 二月
    QVERIFY(QDir().mkpath(QFile::decodeName(folder.left(folder.lastIndexOf('/')))));
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    // System calls take the path as bytes; QFile would want a QString, which these names do not
    // survive. A failed check in here leaves only the lambda, not the test.
    const auto writeRaw = [](const QByteArray &path, const QByteArray &pdf) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, pdf.constData(), size_t(pdf.size())), ssize_t(pdf.size()));
        ::close(fd);
    };
    writeRaw(folder + "/" + QByteArray("\xb7\xa2\xc6\xb1.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::blue)); // 发票.pdf
    const QByteArray dropped = QFile::encodeName(dir.path()) + "/" + QByteArray("\xca\xd5\xbe\xdd.pdf"); // 收据.pdf
    writeRaw(dropped, Fixtures::colourPage(QSizeF(200, 100), Qt::green));

    MainWindow window;
    DialogDriver dialogs; // none expected: a box would be recorded and closed
    auto *data = new QMimeData;
    // Percent-encoding keeps the raw bytes whole in the URL: 收据 travels as %CA%D5%BE%DD, its
    // slashes left alone. The folder given is the readable outer one, so the window has to find
    // the GBK-named folder inside by itself.
    data->setUrls({QUrl::fromEncoded("file://" + dropped.toPercentEncoding("/")),
                   QUrl::fromEncoded("file://" + folder.left(folder.lastIndexOf('/')).toPercentEncoding("/"))});
    const std::unique_ptr<QMimeData> owner(data);
    QCOMPARE(dragOnto(window, data), Qt::CopyAction);
    dropOnto(window, data);
    QTRY_COMPARE(countText(window), QStringLiteral("已上传 2 个文件"));
    // Named as they read on the Windows they came from.
    QCOMPARE(fileRowNames(window), QStringList({"收据.pdf", "发票.pdf"}));
    // The colours show that each name leads to its own file's content, not just that the names
    // read well.
    QCOMPARE(centreColours(window.sheetOrderImages()), QStringList({QColor(Qt::green).name(), QColor(Qt::blue).name()}));
    QVERIFY(dialogs.seen().isEmpty());
}

QTEST_MAIN(DroppingTest)
#include "tst_dropping.moc"
