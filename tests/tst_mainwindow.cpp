#include "app/popplerenvironment.h"
#include "tests/support/dialogdriver.h"
#include "ui/mainwindow.h"

#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QResource>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTest>

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void hasFixedSizeAndColumnWidths();
    void centredOrigin_data();
    void centredOrigin();
    void isCentredOnPrimaryScreen();
    void startsEmpty();
    void popplerEnvironmentFor_data();
    void popplerEnvironmentFor();
    void setsPopplerEnvironmentOnConstruction();
    void init();
    void everyPerSheetChoiceIsTaken_data();
    void everyPerSheetChoiceIsTaken();
    void twoPerSheetClickShowsNothing();
    void picturesLoadAtTheirSizes_data();
    void picturesLoadAtTheirSizes();
};

void MainWindowTest::hasFixedSizeAndColumnWidths()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.size(), QSize(1200, 800));
    QCOMPARE(window.minimumSize(), QSize(1200, 800));
    QCOMPARE(window.maximumSize(), QSize(1200, 800));
    QCOMPARE(window.findChild<QFrame *>(QStringLiteral("leftFrame"))->width(), 240);
    QCOMPARE(window.findChild<QScrollArea *>(QStringLiteral("previewArea"))->width(), 600);
    QCOMPARE(window.findChild<QFrame *>(QStringLiteral("rightFrame"))->width(), 240);
    // Header 90, bottom margin 32: the columns take the rest.
    QCOMPARE(window.findChild<QScrollArea *>(QStringLiteral("previewArea"))->height(), 678);
}

void MainWindowTest::centredOrigin_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(360, 140);
    QTest::newRow("960 high gives 80") << QSize(1280, 960) << QPoint(40, 80);
    QTest::newRow("768 high gives -16") << QSize(1366, 768) << QPoint(83, -16);
    QTest::newRow("767 high truncates toward zero to -16") << QSize(1365, 767) << QPoint(82, -16);
    QTest::newRow("narrower than the window: negative, not clamped") << QSize(1024, 600) << QPoint(-88, -100);
}

void MainWindowTest::centredOrigin()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, expected);
    QCOMPARE(centredWindowOrigin(screen, QSize(1200, 800)), expected);
}

void MainWindowTest::isCentredOnPrimaryScreen()
{
    MainWindow window;
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QCOMPARE(window.pos(), centredWindowOrigin(screen, QSize(1200, 800)));
}

void MainWindowTest::startsEmpty()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Tavrel - Corvane系列小工具"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("countLabel"))->text(), QStringLiteral("已上传 0 个文件"));
    QVERIFY(window.findChild<QRadioButton *>(QStringLiteral("twoPerSheetButton"))->isChecked());
    QVERIFY(window.sheetOrderImages().isEmpty());

    // Built before the window is first laid out: the scroll area still has its initial height.
    auto *emptyPreview = window.findChild<QWidget *>(QStringLiteral("emptyPreview"));
    QVERIFY(emptyPreview);
    QCOMPARE(emptyPreview->size(), QSize(560, 440));
    const QList<QLabel *> labels = emptyPreview->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels.at(0)->pixmap().size(), QSize(279, 220));
    QCOMPARE(labels.at(1)->text(), QStringLiteral("您还没有添加发票哦"));

    const QString feedback = window.findChild<QLabel *>(QStringLiteral("feedbackLink"))->text();
    QVERIFY(feedback.contains(QLatin1String(feedbackUrl)));
    QVERIFY(QString::fromLatin1(feedbackUrl).startsWith(QLatin1String("https://")));
    QVERIFY(QString::fromLatin1(feedbackUrl).contains(QLatin1String("/webapp/pdf_tool?from=")));
}

void MainWindowTest::popplerEnvironmentFor_data()
{
    QTest::addColumn<QString>("applicationDir");
    QTest::addColumn<QByteArray>("expectedDataDir");

    QTest::newRow("plain folder") << QStringLiteral("D:/Apps/Tool") << QByteArray("D:/Apps/Tool/poppler-data");
    QTest::newRow("non-ASCII folder, as UTF-8")
            << QStringLiteral("D:/软件/发票工具")
            << QByteArray("D:/\xe8\xbd\xaf\xe4\xbb\xb6/\xe5\x8f\x91\xe7\xa5\xa8\xe5\xb7\xa5\xe5\x85\xb7/poppler-data");
}

void MainWindowTest::popplerEnvironmentFor()
{
    QFETCH(QString, applicationDir);
    QFETCH(QByteArray, expectedDataDir);

    qputenv("POPPLER_EXTRA_FONT_DIR", "inherited");
    setPopplerEnvironmentFor(applicationDir);
    QCOMPARE(qgetenv("POPPLER_DATA"), expectedDataDir);
    QCOMPARE(qgetenv("POPPLER_FONT_CONFIGURATION"), QByteArray("win32"));
    QCOMPARE(qgetenv("POPPLER_FONT_CONFIG_FILE"), QByteArray("C:/Windows/Fonts"));
    QCOMPARE(qgetenv("POPPLER_FONT_CONFIG_DIR"), QByteArray("C:/Windows/Fonts"));
    QCOMPARE(qgetenv("POPPLER_EXTRA_FONT_DIR"), expectedDataDir + "/fonts");
    QByteArrayList order;
    for (const auto &variable : ::popplerEnvironmentFor(applicationDir))
        order.append(variable.first);
    QCOMPARE(order, QByteArrayList({"POPPLER_DATA", "POPPLER_FONT_CONFIGURATION", "POPPLER_FONT_CONFIG_FILE",
                                    "POPPLER_FONT_CONFIG_DIR", "POPPLER_EXTRA_FONT_DIR"}));
}

void MainWindowTest::setsPopplerEnvironmentOnConstruction()
{
    qputenv("POPPLER_DATA", "D:/data");
    qputenv("POPPLER_FONT_CONFIGURATION", "fontconfig");
    MainWindow window;
    for (const auto &[name, value] : ::popplerEnvironmentFor(QCoreApplication::applicationDirPath()))
        QCOMPARE(qgetenv(name.constData()), value.toUtf8());
}

void MainWindowTest::init()
{
    // A choice made by one test is not the next one's start.
    QSettings().clear();
}

void MainWindowTest::everyPerSheetChoiceIsTaken_data()
{
    QTest::addColumn<QString>("choice");

    QTest::newRow("three") << QStringLiteral("threePerSheetButton");
    QTest::newRow("four") << QStringLiteral("fourPerSheetButton");
}

void MainWindowTest::everyPerSheetChoiceIsTaken()
{
    QFETCH(QString, choice);

    MainWindow window;
    window.show();
    auto *chosen = window.findChild<QRadioButton *>(choice);
    DialogDriver dialogs;
    QTest::mouseClick(chosen, Qt::LeftButton);
    QTest::qWait(50);

    QVERIFY(dialogs.seen().isEmpty());
    QVERIFY(chosen->isChecked());
    QVERIFY(!window.findChild<QRadioButton *>(QStringLiteral("twoPerSheetButton"))->isChecked());
}

void MainWindowTest::twoPerSheetClickShowsNothing()
{
    MainWindow window;
    window.show();
    DialogDriver dialogs;
    auto *two = window.findChild<QRadioButton *>(QStringLiteral("twoPerSheetButton"));
    QTest::mouseClick(two, Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY(dialogs.seen().isEmpty());
    QVERIFY(two->isChecked());
}

void MainWindowTest::picturesLoadAtTheirSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("compressed");

    QTest::newRow("logo") << "logo.png" << QByteArray("png") << QSize(566, 136) << false;
    QTest::newRow("upload icon") << "upload.png" << QByteArray("png") << QSize(124, 145) << false;
    QTest::newRow("QR code: PNG despite its name") << "qrcode.jpg" << QByteArray("png") << QSize(430, 430) << false;
    QTest::newRow("empty-state picture") << "1.png" << QByteArray("png") << QSize(548, 432) << false;
    QTest::newRow("download picture") << "download.png" << QByteArray("png") << QSize(400, 82) << false;
    QTest::newRow("icon, stored compressed") << "logo.ico" << QByteArray("ico") << QSize(64, 64) << true;
}

void MainWindowTest::picturesLoadAtTheirSizes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(bool, compressed);

    const QString path = QStringLiteral(":/img/images/") + name;
    QImageReader reader(path);
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.read().size(), size);
    QCOMPARE(QResource(path).compressionAlgorithm(),
             compressed ? QResource::ZlibCompression : QResource::NoCompression);
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
