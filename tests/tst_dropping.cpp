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
#include <QTest>

using namespace WindowInspection;

namespace {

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
    QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    return enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
}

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

private:
    QTemporaryDir dir;
};

void DroppingTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

void DroppingTest::dropAddsFilesAndFoldersInOrder()
{
    const QString folder = dir.filePath(QStringLiteral("一月"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/子文件夹")));
    Fixtures::write(folder, QStringLiteral("发票10.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::green));
    Fixtures::write(folder, QStringLiteral("发票2.PDF"), Fixtures::colourPage(QSizeF(200, 100), Qt::blue));
    Fixtures::write(folder, QStringLiteral("发票3.ofd"), OfdFixtures::invoice());
    Fixtures::write(folder, QStringLiteral("说明.txt"), Fixtures::textFile());
    Fixtures::solidImage(QSize(300, 200), Qt::yellow).save(folder + QStringLiteral("/发票4.png"));
    Fixtures::solidImage(QSize(300, 200), Qt::magenta).save(folder + QStringLiteral("/照片.BMP"), "bmp");
    Fixtures::write(folder + QStringLiteral("/子文件夹"), QStringLiteral("发票1.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::black));
    const QString red = Fixtures::write(dir.path(), QStringLiteral("red.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::red));
    // A PDF by its content, but not by its name: a dropped file is taken by its name.
    const QString notes = Fixtures::write(dir.path(), QStringLiteral("notes.txt"), Fixtures::colourPage(QSizeF(200, 100), Qt::red));

    MainWindow window;
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Ok);
    const std::unique_ptr<QMimeData> data(urlsOf({red, folder, notes}));
    QCOMPARE(dragOnto(window, data.get()), Qt::CopyAction);
    dropOnto(window, data.get());
    QTRY_COMPARE(countText(window), QStringLiteral("已上传 6 个文件"));

    // The folder's files in name order, pictures among them, its sub-folder and its other
    // files left out.
    QCOMPARE(fileRowNames(window), QStringList({"red.pdf", "发票10.pdf", "发票2.PDF", "发票3.ofd", "发票4.png", "照片.BMP"}));
    QCOMPARE(centreColours(window.sheetOrderImages()),
             QStringList({QColor(Qt::red).name(), QColor(Qt::green).name(), QColor(Qt::blue).name(),
                          QColor(Qt::white).name(), QColor(Qt::yellow).name(), QColor(Qt::magenta).name()}));
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("无法加载PDF文件：") + notes);
}

void DroppingTest::dragShowsCopyOnlyForLocalFiles_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("taken");

    QTest::newRow("a local file") << QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.pdf")))} << true;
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
    if (!urls.isEmpty())
        data.setUrls(urls);
    QCOMPARE(dragOnto(window, &data), taken ? Qt::CopyAction : Qt::IgnoreAction);
}

QTEST_MAIN(DroppingTest)
#include "tst_dropping.moc"
