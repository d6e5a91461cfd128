/*
 * Opens the main window, the invoice table and the ledger window on a small screen and measures
 * whether what they hold fits. The fixture step writes twelve invoice PDFs once, and the two tests
 * that need rows add those same paths to a main window of their own. A test waits until its window
 * is exposed before it reads sizes, because a layout has no final geometry before that. Child
 * widgets are found by type or object name, so renaming such an object breaks the lookup here.
 */
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoicetable.h"
#include "tests/support/fixtures.h"
#include "tests/support/textinvoices.h"
#include "ui/invoicepagepane.h"
#include "ui/invoicetablewindow.h"
#include "ui/ledgerwindow.h"
#include "ui/mainwindow.h"
#include "ui/windowplacement.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// The window and the 发票清单 as they open on a laptop's 1366 x 768, a month in them.
class LaptopScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowShowsEightRowsWhole();
    void tableShowsEveryFigureBesideThePage();
    void ledgerOpensWithinTheScreen();

private:
    QTemporaryDir dir;
    QStringList month;
};

void LaptopScreenTest::initTestCase()
{
    // The pixel limits in the tests hold for this screen size alone. A failure in this slot makes
    // Qt Test skip the test functions, so another screen yields no misleading measurements.
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
    QVERIFY(dir.isValid());
    // Old VAT invoices with a code and fully digital ones with numbers of 20 digits.
    for (int number = 1; number <= 12; ++number) {
        // Odd numbers give eight digits, 20261101 for the first. Even ones are padded to two
        // digits behind an 18-digit stem, so 2 gives 25119110001000112202.
        const QString invoiceNumber = number % 2 ? QStringLiteral("%1").arg(20261100 + number)
                                                 : QStringLiteral("251191100010001122%1").arg(number, 2, 10, QLatin1Char('0'));
        month.append(Fixtures::write(dir.path(), QStringLiteral("电子发票_深圳市甲乙科技有限公司_2026年11月_第%1号.pdf").arg(number, 4, 10, QLatin1Char('0')),
                                     Fixtures::pdfWithText(Fixtures::vatInvoice(invoiceNumber, QStringLiteral("¥1,060.00")))));
    }
}

void LaptopScreenTest::windowShowsEightRowsWhole()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(month);
    // The frame geometry counts the title bar and borders, and the available area leaves out what
    // the desktop reserves, so the whole window must be reachable.
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry()));
    const auto *list = window.findChild<QListView *>(QStringLiteral("fileList"));
    const int rowHeight = list->visualRect(list->model()->index(0, 0)).height();
    // The first row's height stands for the others: at 40 pixels a row the viewport must be at
    // least 320 high.
    QVERIFY2(list->viewport()->height() >= 8 * rowHeight,
             qPrintable(QStringLiteral("%1 rows").arg(double(list->viewport()->height()) / rowHeight)));
    const auto *countLabel = window.findChild<QLabel *>(QStringLiteral("countLabel"));
    // A wrapped label needs more height as it gets narrower, so its height is held against what
    // the text takes at the present width. Less would cut off the last line.
    QVERIFY(countLabel->height() >= countLabel->heightForWidth(countLabel->width()));
}

void LaptopScreenTest::tableShowsEveryFigureBesideThePage()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles(month);
    window.showInvoiceTable();
    auto *tableWindow = window.findChild<InvoiceTableWindow *>();
    QVERIFY(tableWindow && QTest::qWaitForWindowExposed(tableWindow));
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(tableWindow->geometry()));

    QTableView *view = tableWindow->view();
    InvoicePagePane *pane = tableWindow->pagePane();
    QVERIFY(pane->isVisible() && pane->width() >= 280);
    // With the scroll bar at its start, a column's viewport position plus its width is its right
    // edge as first seen, which the loop below relies on.
    QCOMPARE(view->horizontalScrollBar()->value(), 0);
    for (const FactField field : {FactField::Amount, FactField::Tax, FactField::Total}) {
        const int column = InvoiceTable::columnOf(field);
        // Retried, since column widths may still settle after the window is exposed.
        QTRY_VERIFY2(view->columnViewportPosition(column) + view->columnWidth(column) <= view->viewport()->width(),
                     qPrintable(view->model()->headerData(column, Qt::Horizontal).toString()));
    }
    // The page gives way down to its least before the names are cut to theirs, and the
    // names give way together, each by what it holds beyond its least.
    QCOMPARE(pane->width(), pane->minimumWidth());
    for (const FactField field : {FactField::Seller, FactField::Buyer})
        QVERIFY(view->columnWidth(InvoiceTable::columnOf(field)) > 72);
    QVERIFY(view->columnWidth(InvoiceTable::FileNameColumn) > 100);
    // A name cut to its column shows whole in its tool tip.
    const QModelIndex fileName = view->model()->index(0, InvoiceTable::FileNameColumn);
    QCOMPARE(fileName.data(Qt::ToolTipRole).toString(), QFileInfo(month.first()).fileName());
    const QModelIndex seller = view->model()->index(0, InvoiceTable::columnOf(FactField::Seller));
    // Any text starts with an empty string, so an unread seller would let the next check pass
    // without proving a thing.
    QVERIFY(!window.invoices().at(0).facts.seller.isEmpty());
    QVERIFY(seller.data(Qt::ToolTipRole).toString().startsWith(window.invoices().at(0).facts.seller));
    // Numbers and dates are never cut.
    for (const FactField field : {FactField::Number, FactField::IssueDate}) {
        const int column = InvoiceTable::columnOf(field);
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QString text = view->model()->index(row, column).data().toString();
            QVERIFY2(view->fontMetrics().horizontalAdvance(text) < view->columnWidth(column), qPrintable(text));
        }
    }
}

void LaptopScreenTest::ledgerOpensWithinTheScreen()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showLedger();
    auto *ledger = window.findChild<LedgerWindow *>();
    QVERIFY(ledger && QTest::qWaitForWindowExposed(ledger));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Its frame too, with room left below it, centred.
    QVERIFY(available.contains(ledger->geometry().marginsAdded(frameAllowance)));
    QVERIFY(qAbs(ledger->frameGeometry().center().x() - available.center().x()) <= frameAllowance.left());
}

QTEST_MAIN(LaptopScreenTest)
#include "tst_laptopscreen.moc"
