#include "app/windowhandoff.h"
#include "invoicelist/invoicelist.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "ui/mainwindow.h"

#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A later start hands its files to the window while the window is busy: adding with its
// progress and its question about repeats, or a box waiting for the user. The window
// lives, and the files arrive.
class WindowHandOffTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { Fixtures::forgetHandedInInvoices(); }
    void takesABatchThatAsksAboutRepeats();
    void addsWhatCameWhileABoxWasOpen();
    void takesAMonthOfPathsWhole();

private:
    // Starts the program with files, as "open with" does, and waits for it to hand them over.
    void handOver(const QStringList &files);

    QTemporaryDir dir;
    QStringList invoices;
};

void WindowHandOffTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // This process is the window: with the program's names, its socket is the program's.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    for (int number = 1; number <= 12; ++number)
        invoices.append(Fixtures::write(dir.path(), QStringLiteral("invoice-%1.pdf").arg(number), Fixtures::invoice(number)));
}

void WindowHandOffTest::handOver(const QStringList &files)
{
    QProcess laterStart;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    laterStart.setProcessEnvironment(environment);
    laterStart.start(QStringLiteral(TAVREL_EXECUTABLE), files);
    // The window answers from its event loop, which goes on meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(laterStart.state(), QProcess::NotRunning, 30'000);
    QCOMPARE(laterStart.exitCode(), 0);
}

void WindowHandOffTest::takesABatchThatAsksAboutRepeats()
{
    MainWindow window;
    WindowHandOff handOff;
    QVERIFY(handOff.becomeTheWindow({}));
    connect(&handOff, &WindowHandOff::pathsHandedOver, &window, &MainWindow::openPaths);
    window.show();
    window.addFiles({invoices.at(0)});

    DialogDriver dialogs;
    dialogs.click(QStringLiteral("跳过重复"));
    // Ten, the first of them a repeat: adding shows its progress and asks, in event loops
    // of their own, while the start that handed them over goes.
    handOver(invoices.mid(0, 10));
    QTRY_COMPARE_WITH_TIMEOUT(window.invoices().count(), 10, 60'000);
    QTRY_VERIFY(dialogs.allAnswered());
    QCOMPARE(dialogs.seen().last().title, QStringLiteral("重复的发票"));
    // And it goes on taking later starts.
    handOver(invoices.mid(10, 2));
    QTRY_COMPARE_WITH_TIMEOUT(window.invoices().count(), 12, 60'000);
}

void WindowHandOffTest::addsWhatCameWhileABoxWasOpen()
{
    MainWindow window;
    WindowHandOff handOff;
    QVERIFY(handOff.becomeTheWindow({}));
    connect(&handOff, &WindowHandOff::pathsHandedOver, &window, &MainWindow::openPaths);
    window.show();

    DialogDriver dialogs;
    dialogs.answer([this, &window](QWidget *box) {
        handOver(invoices.mid(0, 3));
        // Taken, and kept until the box is answered: the handler waiting on it must find
        // the list as it left it.
        QCOMPARE(window.invoices().count(), 0);
        static_cast<QMessageBox *>(box)->accept();
    });
    QMessageBox::information(&window, QStringLiteral("提示"), QStringLiteral("一个等待回答的提示"));
    QTRY_COMPARE_WITH_TIMEOUT(window.invoices().count(), 3, 60'000);
    QCOMPARE(window.invoices().paths(), invoices.mid(0, 3));
}

// What a file manager's "open with" passes for a month's folder: far more than one part of
// a message holds, and all of it arrives, as one batch.
void WindowHandOffTest::takesAMonthOfPathsWhole()
{
    WindowHandOff handOff;
    QVERIFY(handOff.becomeTheWindow({}));
    QSignalSpy handed(&handOff, &WindowHandOff::pathsHandedOver);
    QStringList paths;
    for (int number = 1; number <= 5000; ++number)
        paths.append(QStringLiteral("%1/二〇二六年十一月/%2 上海某某科技有限公司 电子发票（普通发票）.pdf")
                             .arg(dir.path())
                             .arg(number, 5, 10, QLatin1Char('0')));
    QVERIFY(WindowHandOff::message(paths).size() > 10 * WindowHandOff::maxMessageBytes);

    handOver(paths);
    QTRY_COMPARE(handed.size(), 1);
    QCOMPARE(handed.at(0).at(0).toStringList(), paths);
}

QTEST_MAIN(WindowHandOffTest)
#include "tst_windowhandoff.moc"
