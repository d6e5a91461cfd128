/*
 * Checks the invoice table with Qt Test, from its model up to the window that holds it. The model
 * tests build a TestedTable, write with setData or push commands, and read back cell roles, the
 * list's facts and the undo count. The window tests put files into a temporary directory, add them
 * to a MainWindow, or set an InvoiceTableWindow over a TestedTable, and drive it with keys, clicks
 * and hand-built events. Money is a qint64 in cents and is typed and shown as text with two
 * decimals, so 10600 and ¥106.00 are one figure.
 */
#include "invoicefacts/factchecks.h"
#include "invoicefacts/factfields.h"
#include "invoicelist/invoicecsv.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoicesums.h"
#include "invoicelist/invoicetable.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "tests/support/fixtures.h"
#include "tests/support/textinvoices.h"
#include "ui/invoicepagepane.h"
#include "ui/invoicetablewindow.h"
#include "ui/mainwindow.h"
#include "ui/windowplacement.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QScreen>
#include <QSettings>
#include <QRegularExpression>
#include <QTest>
#include <QContextMenuEvent>
#include <QTimer>
#include <QMenu>
#include <QToolButton>

namespace {

// A plain picture for entries whose tests look at facts and not at pixels. Both sizes passed have
// the same two-to-one shape, as the 3000 by 2250 and 60 by 45 of the photo in
// fitsZoomsAndPansThePage are both four to three.
InvoiceImage anImage()
{
    return InvoiceImage::fromImage(Fixtures::solidImage(QSize(40, 20), Qt::red), QSize(20, 10));
}

// A list with the table over it, as the window has them.
struct TestedTable
{
    // The members exist before this body runs, so each entry is appended under a live table and
    // the tester sees the insertions. Paths count from 1 and rows from 0: the facts at index 0
    // become /票/1.pdf. Tests that need OCR or QR data pass an empty list and append their own
    // entries.
    explicit TestedTable(const QList<InvoiceFacts> &facts)
    {
        for (qsizetype index = 0; index < facts.size(); ++index)
            list.append(InvoiceEntry{QStringLiteral("/票/%1.pdf").arg(index + 1), anImage(), facts.at(index), {}, false, 0});
    }

    // The column is the field's place in allFactFields() counted on from FirstFactColumn, so this
    // holds only while the table lays out its fact columns in that same order.
    QModelIndex cell(int row, FactField field) const
    {
        return table.index(row, InvoiceTable::FirstFactColumn + int(allFactFields().indexOf(field)));
    }

    // The order of these four matters. The table is built from the list and the undo history, and
    // the tester from the table, so each must come after what it refers to; destruction then runs
    // the other way, the tester first and the list last.
    InvoiceList list;
    UndoHistory undoStack;
    InvoiceTable table{list, undoStack};
    // In this mode a breach of the model's contract, such as a wrong row count during an
    // insertion, fails the test that is running.
    QAbstractItemModelTester tester{&table, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// The three figures are in cents and an empty optional means the figure is unknown. withTotal("1",
// 100000, {}, {}) is an invoice of 1,000.00 before tax whose tax and total were not read.
InvoiceFacts withTotal(const QString &number, std::optional<qint64> amount, std::optional<qint64> tax,
                       std::optional<qint64> total)
{
    InvoiceFacts facts;
    facts.number = number;
    facts.amount = amount;
    facts.tax = tax;
    facts.total = total;
    return facts;
}

// The search goes down the whole tree because a cell's editor is a child of the view's viewport,
// not of the view itself. It gives null when no cell is being edited. Callers keep the result in a
// QPointer, as the view deletes an editor after closing it.
QLineEdit *openEditor(QTableView *view)
{
    return view->findChild<QLineEdit *>(QString(), Qt::FindChildrenRecursively);
}

// The 发票清单 as the user opens it, with Ctrl+L in the window. On a busy machine the window
// is shown before it is made active, and a key it gets before then is lost: the key is
// pressed again, up to three times, until the list opens. Null where it did not open.
InvoiceTableWindow *openedTable(MainWindow &window)
{
    // Looks the window up afresh on each call, so that one made by the key press just sent is
    // found as well.
    const auto opened = [&window] {
        const auto *table = window.findChild<InvoiceTableWindow *>();
        return table && table->isVisible();
    };
    // The condition is asked before each press, so a list that opened late, after its wait had run
    // out, is not sent the key a second time.
    for (int attempt = 0; attempt < 3 && !opened(); ++attempt) {
        window.activateWindow();
        if (QTest::qWaitForWindowActive(&window))
            QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
        // Waits up to two seconds while events are handled; the press takes effect only as the
        // event loop runs.
        if (QTest::qWaitFor(opened, 2000))
            break;
    }
    // Asked once more here because the loop also ends after three presses that opened nothing.
    return opened() ? window.findChild<InvoiceTableWindow *>() : nullptr;
}

} // namespace

// As metatypes the two can travel in a QVariant, which is how addColumn and QFETCH carry the
// columns of the data tests. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(FactField)
Q_DECLARE_METATYPE(InvoiceFacts)

class InvoiceTableTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order they are declared here, this one first and once. A slot
    // whose name ends in _data is not a test itself: it fills the rows for the slot of the same
    // name without the ending.
    void initTestCase();
    void takesOnlyWhatAFactCanHold_data();
    void takesOnlyWhatAFactCanHold();
    void typedAmountsMakeTheTotal();
    void typedFactsGoAndComeBackWithTheirInvoice();
    void marksCellsNotRead();
    void tintsAReadingNothingVouchesFor();
    void editsThroughTheWindowsTable();
    void copiesCellsAsASpreadsheetTakesThem();
    void opensCentredWithEveryColumnInView();
    void goesToTheNextRowToCheck();
    void findsWhatToCheck_data();
    void sumsEachFigureUnderItsColumn();
    void findsWhatToCheck();
    void showsAndFiltersByKind();
    void keepsTheFileColumnAndShowsThePage();
    void offersTheFigureATypedTotalFixes_data();
    void offersTheFigureATypedTotalFixes();
    void fitsZoomsAndPansThePage();
    void outlinesWhereTheFactWasRead();
    void offersWhatTheQrCodeSays();

private:
    // One directory for the whole run, removed with its contents when the test object goes.
    // Several tests write a.pdf and b.pdf, so a name may already be there from an earlier one.
    QTemporaryDir dir;
};

// When this fails Qt Test runs none of the tests, so nothing is written to a directory that could
// not be made.
void InvoiceTableTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

// Each row is a field, the text typed, whether the table takes it, and the text the cell then
// gives for editing. That text has neither currency sign nor separators: ¥4,319.00 comes back as
// 4319.00. For a refused entry the last column is not used, as the test then expects the old
// value.
void InvoiceTableTest::takesOnlyWhatAFactCanHold_data()
{
    QTest::addColumn<FactField>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("shown");

    QTest::newRow("amount") << FactField::Amount << "1234.5" << true << "1234.50";
    QTest::newRow("amount with sign") << FactField::Total << "¥88" << true << "88.00";
    QTest::newRow("red-letter amount") << FactField::Tax << "-6.06" << true << "-6.06";
    QTest::newRow("amount, spaces round it") << FactField::Total << " 12.30 " << true << "12.30";
    // More than two decimals are refused, not rounded: the figure is kept in whole cents and
    // 12.345 has half a cent.
    QTest::newRow("three decimals") << FactField::Amount << "12.345" << false << "";
    QTest::newRow("as the table shows it") << FactField::Total << "¥4,319.00" << true << "4319.00";
    QTest::newRow("thousands separators") << FactField::Amount << "1,234,567.5" << true << "1234567.50";
    // A comma is taken only where it groups three digits. Here one digit follows it, and the row
    // below has two between comma and point, so neither is read as 15 or 1234.50.
    QTest::newRow("a separator that could mean a decimal point") << FactField::Amount << "1,5" << false << "";
    QTest::newRow("separators out of their places") << FactField::Amount << "12,34.50" << false << "";
    QTest::newRow("words") << FactField::Total << "一百元" << false << "";
    // Seventeen nines are refused. In cents the figure would be just under 10^19, past the largest
    // qint64 of about 9.22 × 10^18.
    QTest::newRow("beyond any invoice") << FactField::Total << "99999999999999999" << false << "";
    // An empty entry is a valid one: it clears the total of 1.00 the test starts with, and that
    // change counts as an undo step.
    QTest::newRow("empty: unknown again") << FactField::Total << "" << true << "";
    QTest::newRow("date") << FactField::IssueDate << "2024-02-29" << true << "2024-02-29";
    // 2024 is a leap year and 2025 is not, so the same day is taken in the row above and refused
    // here. The shape of the text alone is not enough.
    QTest::newRow("no such day") << FactField::IssueDate << "2025-02-29" << false << "";
    QTest::newRow("date with slashes") << FactField::IssueDate << "2025/03/08" << true << "2025-03-08";
    QTest::newRow("date without its zeros") << FactField::IssueDate << "2025-3-8" << true << "2025-03-08";
    QTest::newRow("date as invoices print it") << FactField::IssueDate << "2010年11月18日" << true << "2010-11-18";
    QTest::newRow("date with points") << FactField::IssueDate << "2010.11.18" << true << "2010-11-18";
    QTest::newRow("date as eight digits") << FactField::IssueDate << "20101118" << true << "2010-11-18";
    QTest::newRow("date in full-width digits") << FactField::IssueDate << "２０１０年１１月１８日" << true << "2010-11-18";
    QTest::newRow("no such day, however written") << FactField::IssueDate << "2025年2月29日" << false << "";
    // With seven digits the day is ambiguous: 2010118 could be 2010-1-18 or 2010-11-8. Eight
    // digits can be cut in one way only.
    QTest::newRow("a date cut short") << FactField::IssueDate << "2010118" << false << "";
    QTest::newRow("amount in full-width digits") << FactField::Amount << "１２３４．５" << true << "1234.50";
    QTest::newRow("amount with 元") << FactField::Total << "￥88.00元" << true << "88.00";
    QTest::newRow("number in full-width digits") << FactField::Number << "２５４４２０００" << true << "25442000";
    // Twenty digits are more than a 64-bit integer holds, so a number has to stay text from end to
    // end.
    QTest::newRow("number") << FactField::Number << "25442000000123456789" << true << "25442000000123456789";
    // The last character is the letter O, not a zero, and the whole entry is refused instead of
    // being mended.
    QTest::newRow("number with a letter") << FactField::Number << "1234567O" << false << "";
    QTest::newRow("code") << FactField::Code << "044031900111" << true << "044031900111";
    QTest::newRow("seller") << FactField::Seller << "广州丙丁服务有限公司" << true << "广州丙丁服务有限公司";
    // The break is dropped and no space is put in its place, so a name pasted from two lines
    // becomes one run of characters.
    QTest::newRow("seller with a line break") << FactField::Seller << "广州\n丙丁" << true << "广州丙丁";
    // One character over the limit: the name is refused whole, not cut to fit.
    QTest::newRow("seller too long") << FactField::Seller << QString(maxFactLength + 1, u'名') << false << "";
}

// The row starts with a total of 100 cents and nothing else known, so a refused entry must leave
// 1.00 in the total and an empty text in any other field. An undo step is expected only where the
// entry was taken and changed the value; a refusal must leave the history empty.
void InvoiceTableTest::takesOnlyWhatAFactCanHold()
{
    QFETCH(FactField, field);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QString, shown);

    TestedTable tested({withTotal({}, {}, {}, 100)});
    const QModelIndex cell = tested.cell(0, field);
    // Read before setData, as the index gives the new value afterwards.
    const QVariant before = cell.data(Qt::EditRole);
    QCOMPARE(tested.table.setData(cell, typed), taken);
    QCOMPARE(cell.data(Qt::EditRole).toString(), taken ? shown : before.toString());
    QCOMPARE(tested.undoStack.count(), taken && shown != before.toString() ? 1 : 0);
}

// Follows one invoice through typing and restoring. Amount and tax make the total as long as none
// was typed; a typed total wins over the sum; taking typed values away uncovers the sum again, and
// then nothing.
void InvoiceTableTest::typedAmountsMakeTheTotal()
{
    TestedTable tested({withTotal(QStringLiteral("12345678"), {}, {}, {})});
    QVERIFY(tested.table.setData(tested.cell(0, FactField::Amount), QStringLiteral("100")));
    // One figure of the three fixes neither of the others, so the total stays unknown until the
    // tax is typed: 10000 and 600 then give 10600.
    QVERIFY(!tested.list.at(0).facts.total);
    QVERIFY(tested.table.setData(tested.cell(0, FactField::Tax), QStringLiteral("6")));
    // The row's total follows amount and tax, shown as typed.
    QCOMPARE(tested.list.at(0).facts.total, std::optional<qint64>(10600));
    QCOMPARE(tested.cell(0, FactField::Total).data().toString(), QStringLiteral("¥106.00"));
    QVERIFY(tested.cell(0, FactField::Amount).data(InvoiceTable::TypedRole).toBool());
    QCOMPARE(tested.cell(0, FactField::Amount).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0x0d, 0x47, 0xa1));
    // A total typed by hand is the user's word over the sum.
    QVERIFY(tested.table.setData(tested.cell(0, FactField::Total), QStringLiteral("107")));
    QCOMPARE(tested.list.at(0).facts.total, std::optional<qint64>(10700));
    const QString csv = QString::fromUtf8(invoiceListCsv(tested.list));
    // The first line looked for is the invoice's own and the second the closing 合计 line. With a
    // single invoice in the list both carry the same three figures, and the total is the typed
    // 107.00, not the sum of 106.00.
    QVERIFY(csv.contains(QStringLiteral(",100.00,6.00,107.00,")));
    QVERIFY(csv.contains(QStringLiteral("合计,,,,,,,,100.00,6.00,107.00,")));

    // Each is set back as read, one by one.
    tested.table.restoreRead(tested.cell(0, FactField::Total));
    // With the typed total gone, the amount and tax still typed make 10600 again.
    QCOMPARE(tested.list.at(0).facts.total, std::optional<qint64>(10600));
    tested.table.restoreRead(tested.cell(0, FactField::Tax));
    // Now the amount alone is left, and the total that was worked out from two figures has to go
    // with the tax.
    QVERIFY(!tested.list.at(0).facts.total);
    QVERIFY(!tested.cell(0, FactField::Tax).data(InvoiceTable::TypedRole).toBool());
    // Typing what was read types nothing.
    QVERIFY(tested.table.setData(tested.cell(0, FactField::Number), QStringLiteral("12345678")));
    QVERIFY(!tested.cell(0, FactField::Number).data(InvoiceTable::TypedRole).toBool());
    // Three typed figures and two restored ones make five steps. Typing the number that was
    // already read adds none.
    QCOMPARE(tested.undoStack.count(), 5);
}

// A typed value belongs to its invoice, not to its row, so it has to survive the invoice leaving
// the list and coming back. The undo steps must be taken back in the reverse order: the move, the
// removal, then the typing.
void InvoiceTableTest::typedFactsGoAndComeBackWithTheirInvoice()
{
    TestedTable tested({withTotal(QStringLiteral("11111111"), 100, 6, 106), withTotal(QStringLiteral("22222222"), {}, {}, {})});
    QVERIFY(tested.table.setData(tested.cell(1, FactField::Total), QStringLiteral("50.00")));
    tested.undoStack.push(new RemoveInvoices(tested.list, {1}, QStringLiteral("删除")));
    QCOMPARE(tested.table.rowCount(), 1);
    // Puts a second step on top of the removal. The two undos below take back this move first and
    // then the removal, which returns the second invoice to row 1 with its 5000 cents.
    tested.undoStack.push(new MoveInvoices(tested.list, {0}, 1));
    tested.undoStack.undo();
    tested.undoStack.undo();
    QCOMPARE(tested.list.at(1).facts.total, std::optional<qint64>(5000));
    QVERIFY(tested.cell(1, FactField::Total).data(InvoiceTable::TypedRole).toBool());
    // Undoing the typing gives back what was read.
    tested.undoStack.undo();
    QVERIFY(!tested.list.at(1).facts.total);
}

void InvoiceTableTest::marksCellsNotRead()
{
    // The eight-digit number makes this one of the older kind, which is expected to have a code;
    // the twenty-digit number of the next does not. Only the first therefore has its empty code
    // marked.
    InvoiceFacts older = withTotal(QStringLiteral("12345678"), {}, {}, 106);
    InvoiceFacts digital = withTotal(QStringLiteral("25442000000123456789"), 100, {}, 106);
    TestedTable tested({older, digital});
    // Compares with the tint of a cell that was not read. A cell without a background gives a
    // default brush, whose colour is black, so it counts as unmarked.
    const auto marked = [&tested](int row, FactField field) {
        return tested.cell(row, field).data(Qt::BackgroundRole).value<QBrush>().color() == QColor(0xff, 0xeb, 0xee);
    };
    QVERIFY(marked(0, FactField::Tax));
    QVERIFY(marked(0, FactField::Seller));
    QVERIFY(!marked(0, FactField::Total));
    // Only the older invoices carry a code.
    QVERIFY(marked(0, FactField::Code));
    QVERIFY(!marked(1, FactField::Code));
    // A figure the other two fix is shown, not asked for: the tax is the total less the amount.
    QVERIFY(!marked(1, FactField::Tax));
    // 106 less 100 leaves 6 cents. The worked-out figure is in the entry's facts themselves, not
    // only in what the cell shows.
    QCOMPARE(tested.list.at(1).facts.tax, std::optional<qint64>(6));
    // 0.06 is 6 cents. With the total of 106 it fixes the amount at 100, so both marks go although
    // one figure was typed.
    QVERIFY(tested.table.setData(tested.cell(0, FactField::Tax), QStringLiteral("0.06")));
    QVERIFY(!marked(0, FactField::Tax));
    QVERIFY(!marked(0, FactField::Amount));
    QCOMPARE(tested.list.at(0).facts.amount, std::optional<qint64>(100));
}

// A figure OCR read that nothing vouches for is tinted to check and said in 备注, with how
// sure the reading was, until the user types it; one vouched for is not.
void InvoiceTableTest::tintsAReadingNothingVouchesFor()
{
    // The readings are added after the facts: the total was read with 87% and has no witness, the
    // number with 97% and its own sureness as witness. Only the total is thus left for the user to
    // check.
    InvoiceEntry photo{QStringLiteral("/票/photo.jpg"), anImage(), withTotal(QStringLiteral("12345678"), {}, {}, 10600), {}, false, 0};
    photo.ocrState = OcrState::Read;
    photo.readingChecks.read.insert(FactField::Total, FactReading{87, {}});
    photo.readingChecks.read.insert(FactField::Number, FactReading{97, {FactWitness::SureReading}});
    // Starts empty because the constructor takes facts alone, and this entry also needs its OCR
    // state and readings.
    TestedTable tested({});
    tested.list.append(photo);
    // The tint for a reading to check, a different colour from the one marksCellsNotRead looks
    // for.
    const auto toCheck = [&tested](FactField field) {
        return tested.cell(0, field).data(Qt::BackgroundRole).value<QBrush>().color() == QColor(0xff, 0xf3, 0xe0);
    };
    const auto tip = [&tested](FactField field) { return tested.cell(0, field).data(Qt::ToolTipRole).toString(); };
    const QModelIndex remark = tested.table.index(0, InvoiceTable::RemarkColumn);

    QVERIFY(toCheck(FactField::Total));
    QVERIFY2(tip(FactField::Total).contains(QStringLiteral("识别把握 87%；未能核实")), qPrintable(tip(FactField::Total)));
    QVERIFY(!toCheck(FactField::Number));
    QVERIFY2(tip(FactField::Number).contains(QStringLiteral("识别把握 97%；已核实：识别把握高")), qPrintable(tip(FactField::Number)));
    // The remark names the total alone; the number has a witness and is left out.
    QCOMPARE(remark.data().toString(), QStringLiteral("待核对：价税合计"));

    // 106.00 is the very figure that was read, 10600 cents. Typing it changes no digit, yet it
    // confirms the reading, so the tint, the sureness in the tooltip and the remark all have to
    // go.
    QVERIFY(tested.table.setData(tested.cell(0, FactField::Total), QStringLiteral("106.00")));
    QVERIFY(!toCheck(FactField::Total));
    QVERIFY(!tip(FactField::Total).contains(QStringLiteral("识别把握")));
    QCOMPARE(remark.data().toString(), QString());
}

// Walks through editing with the keyboard in the real window: a refused entry, an accepted one,
// typing over a cell, cancelling, and closing and reopening. The steps build on each other, as the
// total left by one is what the next expects.
void InvoiceTableTest::editsThroughTheWindowsTable()
{
    // Each editor is committed once, by the view it belongs to.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("commitData")));
    MainWindow window;
    window.show();
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("a.pdf"), Fixtures::invoice(1)),
                     Fixtures::write(dir.path(), QStringLiteral("b.pdf"), Fixtures::invoice(2))});
    auto *tableWindow = openedTable(window);
    QVERIFY(tableWindow && tableWindow->isVisible());
    QCOMPARE(tableWindow->windowTitle(), QStringLiteral("发票清单"));
    QTableView *view = tableWindow->view();
    QStringList header;
    for (int column = 0; column < view->model()->columnCount(); ++column)
        header.append(view->model()->headerData(column, Qt::Horizontal).toString());
    // The table's header is that of the CSV list with 票种 added at its end, so a column added to
    // one has to appear in the other.
    QCOMPARE(header, invoiceListHeader() + QStringList{"票种"});
    const auto sums = [tableWindow] { return tableWindow->findChild<QLabel *>(QStringLiteral("tableSumsLabel"))->text(); };
    QCOMPARE(sums(), QStringLiteral("共 2 张，合计 ¥215.18，0 张未识别金额"));

    // A refused entry stays in the editor, which says what it takes.
    const QModelIndex total = view->model()->index(0, InvoiceTable::RemarkColumn - 1);
    // The total was reached as the column just before 备注; a column put between the two would make
    // the steps below edit the wrong field.
    view->setCurrentIndex(total);
    QTest::keyClick(view, Qt::Key_F2);
    // Held in a QPointer because the view deletes the editor once it is closed. The pointer then
    // turns null and the checks below stay valid.
    const QPointer<QLineEdit> editor = openEditor(view);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("12.345"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets the events already waiting run, so an editor about to close would have done so before
    // the check that it stayed open.
    QTest::qWait(0);
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->toolTip(), factFieldExpectation(FactField::Total));
    QCOMPARE(total.data(Qt::EditRole).toString(), QStringLiteral("107.06"));

    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("200"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor is hidden first and deleted later by the event loop, so either state counts as
    // closed.
    QTRY_VERIFY(!editor || !editor->isVisible());
    // The footer beneath moves from 215.18 to 308.12: the second invoice's 108.12 stays, and
    // 200.00 takes the place of 107.06.
    QCOMPARE(total.data().toString(), QStringLiteral("¥200.00"));
    // It flows into every sum at once: the footer, the window's file column, the list.
    QCOMPARE(sums(), QStringLiteral("共 2 张，合计 ¥308.12，0 张未识别金额"));
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("totalsLabel"))->text().startsWith(QStringLiteral("合计 ¥308.12")));
    QVERIFY(QString::fromUtf8(invoiceListCsv(window.invoices())).contains(QStringLiteral(",200.00,")));

    // In the file's column typing looks for a row and writes into no cell.
    view->setCurrentIndex(total.siblingAtColumn(InvoiceTable::FileNameColumn));
    QTest::keyClicks(view, QStringLiteral("b"));
    // Gives an editor the time to appear, as without this the check that there is none could pass
    // too early.
    QTest::qWait(0);
    QVERIFY(!openEditor(view));
    QCOMPARE(total.data(Qt::EditRole).toString(), QStringLiteral("200.00"));
    // In a fact's cell typing starts editing and replaces what it holds, as a spreadsheet
    // does; Enter takes it and goes to the cell below.
    view->setCurrentIndex(total);
    QTest::keyClick(view, Qt::Key_2);
    const QPointer<QLineEdit> typed = openEditor(view);
    QVERIFY(typed);
    // The key that opened the editor is also its first character, and the old 200.00 is gone. With
    // the keys that follow the text becomes 2,150.63.
    QCOMPARE(typed->text(), QStringLiteral("2"));
    QTest::keyClicks(typed, QStringLiteral(",150.63"));
    QTest::keyClick(typed, Qt::Key_Return);
    QTRY_VERIFY(!typed || !typed->isVisible());
    QCOMPARE(total.data().toString(), QStringLiteral("¥2,150.63"));
    // Enter has taken the entry and then moved one row down in the same column; the move comes
    // through the event loop, so it is waited for.
    QTRY_COMPARE(view->currentIndex().row(), total.row() + 1);
    QCOMPARE(view->currentIndex().column(), total.column());
    // Enter starts editing too, with the table's amount taken as it is shown; Escape takes
    // the edit back and never closes the window.
    view->setCurrentIndex(total);
    QTest::keyClick(view, Qt::Key_Return);
    const QPointer<QLineEdit> entered = openEditor(view);
    QVERIFY(entered);
    entered->selectAll();
    QTest::keyClicks(entered, QStringLiteral("999"));
    // This Escape goes to the editor and drops 999. The next one goes to the view with no editor
    // open, and must leave the window where it is.
    QTest::keyClick(entered, Qt::Key_Escape);
    QTRY_VERIFY(!entered || !entered->isVisible());
    QCOMPARE(total.data().toString(), QStringLiteral("¥2,150.63"));
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(tableWindow->isVisible());

    // Closed, Ctrl+L brings the same one back.
    tableWindow->close();
    window.activateWindow();
    // The shortcut reaches the window only once it is active, which closing the other window does
    // not bring about at once.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    // The pointer from before the closing is used again, so closing may hide the window but must
    // not delete it. The count of one below shows that no second one was made, by the key or by
    // the button.
    QVERIFY(tableWindow->isVisible());
    QCOMPARE(window.findChildren<InvoiceTableWindow *>().size(), 1);
    window.findChild<QPushButton *>(QStringLiteral("viewListButton"))->click();
    QCOMPARE(window.findChildren<InvoiceTableWindow *>().size(), 1);
}

void InvoiceTableTest::copiesCellsAsASpreadsheetTakesThem()
{
    MainWindow window;
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("a.pdf"), Fixtures::invoice(1)),
                     Fixtures::write(dir.path(), QStringLiteral("b.pdf"), Fixtures::invoice(2))});
    // Opened by a direct call, as only the clipboard is looked at here and no key needs an active
    // window.
    window.showInvoiceTable();
    auto *tableWindow = window.findChild<InvoiceTableWindow *>();
    QTableView *view = tableWindow->view();
    auto *copyButton = tableWindow->findChild<QPushButton *>(QStringLiteral("copyCellsButton"));

    // Nothing selected: the whole table with its header.
    view->clearSelection();
    copyButton->click();
    const QStringList all = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(all.size(), 4); // header, two rows, and the last line's end
    QCOMPARE(all.at(0), (invoiceListHeader() + QStringList{"票种"}).join(QLatin1Char('\t')));
    QVERIFY(all.at(1).startsWith(QStringLiteral("1\ta.pdf\t")));
    // Amounts as numbers, not as the table shows them.
    QVERIFY(all.at(1).contains(QStringLiteral("\t107.06\t")));

    // Cells apart keep their columns; those between stay empty.
    QItemSelectionModel *selection = view->selectionModel();
    // The two cells lie in different rows and columns, so the copy covers the rectangle between
    // them: the file's name, the first fact and the second fact, over two rows.
    selection->select(view->model()->index(0, InvoiceTable::FileNameColumn), QItemSelectionModel::Select);
    selection->select(view->model()->index(1, InvoiceTable::FirstFactColumn + 1), QItemSelectionModel::Select);
    copyButton->click();
    // Three columns mean two tabs in each line. The cell chosen in the second row is empty itself,
    // so that line holds its tabs alone. Unlike the copy of the whole table, this one has no
    // header.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a.pdf\t\t\n\t\t\n"));
}

void InvoiceTableTest::opensCentredWithEveryColumnInView()
{
    // Tests before this one have opened the same window. Without its saved geometry it has to work
    // out a place of its own, which is what is checked.
    QSettings().remove(QStringLiteral("invoiceTable/geometry"));
    MainWindow window;
    window.show();
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("a.pdf"), Fixtures::invoice(1))});
    auto *tableWindow = openedTable(window);
    QVERIFY(tableWindow && tableWindow->isVisible());

    const QRect available = tableWindow->screen()->availableGeometry();
    // The frame gets its final size and place from the window system some time after showing,
    // hence the retry.
    QTRY_VERIFY(available.contains(tableWindow->frameGeometry()));
    // Centred with the frame it was given room for, which may be thinner than that.
    QVERIFY(qAbs(tableWindow->frameGeometry().center().x() - available.center().x()) <= frameAllowance.left());
    // On a screen of an office's size, every fact column is in view, the amounts too.
    QTableView *view = tableWindow->view();
    const int total = InvoiceTable::columnOf(FactField::Total);
    // The right edge of the total column, its position in the viewport plus its width, must not
    // pass the viewport's own right edge.
    QTRY_VERIFY(view->columnViewportPosition(total) + view->columnWidth(total) <= view->viewport()->width());
    // Column positions move with scrolling, so the check above could also pass on a table scrolled
    // to the right. At 0 the first columns are in view as well.
    QCOMPARE(view->horizontalScrollBar()->value(), 0);
}

// The four files alternate between one with everything read and one with nothing, so the rows to
// stop at are 1 and 3.
void InvoiceTableTest::goesToTheNextRowToCheck()
{
    const auto complete = [this](const char *name, const char *number) {
        return Fixtures::write(dir.path(), QString::fromLatin1(name),
                               Fixtures::pdfWithText(Fixtures::vatInvoice(QString::fromLatin1(number), QStringLiteral("¥1,060.00"))));
    };
    // A page of plain colour has no text to read, so its number is missing and that is the cell to
    // go to.
    const auto blank = [this](const char *name, const QColor &colour) {
        return Fixtures::write(dir.path(), QString::fromLatin1(name), Fixtures::colourPage(QSizeF(200, 100), colour));
    };
    MainWindow window;
    window.show();
    window.addFiles({complete("c1.pdf", "11111111"), blank("b1.pdf", Qt::red), complete("c2.pdf", "22222222"),
                     blank("b2.pdf", Qt::blue)});
    auto *tableWindow = openedTable(window);
    QVERIFY(tableWindow);
    QTableView *view = tableWindow->view();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 0));

    const int numberColumn = InvoiceTable::columnOf(FactField::Number);
    auto *note = tableWindow->findChild<QLabel *>(QStringLiteral("checkNote"));
    // From row 0 the key finds row 1, then row 3, and from there, with nothing further down,
    // starts again at row 1.
    for (const int expected : {1, 3, 1}) {
        QTest::keyClick(view, Qt::Key_F3);
        QCOMPARE(view->currentIndex().row(), expected);
        QCOMPARE(view->currentIndex().column(), numberColumn);
        QVERIFY2(note->text().contains(QStringLiteral("缺少发票号码")), qPrintable(note->text()));
    }
    // It said that it started over.
    QVERIFY2(note->text().startsWith(QStringLiteral("已回到第一张。")), qPrintable(note->text()));
    // Ctrl+Down does the same as F3 and goes from row 1 to row 3.
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(view->currentIndex().row(), 3);

    // A seller of one character that the user typed is the user's word, checked: passed by.
    const int sellerColumn = InvoiceTable::columnOf(FactField::Seller);
    view->setCurrentIndex(view->model()->index(0, sellerColumn));
    QTest::keyClick(view, Qt::Key_1);
    // Enter commits the name and moves the cell below, so the next line sets the current cell back
    // to the first row before F3 is pressed.
    QTest::keyClick(view->findChild<QLineEdit *>(), Qt::Key_Return);
    view->setCurrentIndex(view->model()->index(0, 0));
    QCOMPARE(window.invoices().at(0).facts.seller, QStringLiteral("1"));
    QTest::keyClick(view, Qt::Key_F3);
    QCOMPARE(view->currentIndex().row(), 1);
    QCOMPARE(view->currentIndex().column(), numberColumn);
    // findsWhatToCheck_data expects a seller of one character to be reported when nothing says it
    // was typed. Here the same kind of name must bring no such remark.
    QVERIFY(!view->model()->index(0, sellerColumn).data(Qt::ToolTipRole).toString().contains(QStringLiteral("名称只有")));
}

void InvoiceTableTest::sumsEachFigureUnderItsColumn()
{
    MainWindow window;
    window.show();
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("a.pdf"), Fixtures::invoice(1)),
                     Fixtures::write(dir.path(), QStringLiteral("b.pdf"), Fixtures::invoice(2))});
    // One invoice whose three figures are known, one whose total alone is.
    window.undoHistory().push(new TypeFacts(const_cast<InvoiceList &>(window.invoices()), 0,
                                            {{FactField::Amount, QStringLiteral("100.00")}, {FactField::Tax, QStringLiteral("6.00")},
                                             {FactField::Total, QStringLiteral("106.00")}},
                                            QStringLiteral("修改")));
    // The figures were typed before the window is opened, so its sums have to be right from the
    // start and not only after a change.
    auto *tableWindow = openedTable(window);
    QVERIFY(tableWindow);
    QTableView *view = tableWindow->view();
    // The total counts both invoices while amount and tax count the first alone. The three sums
    // therefore do not add up, which is what the note on the parts has to tell.
    const InvoiceSums sums = sumsOf(window.invoices().entries());
    for (const FactField field : {FactField::Amount, FactField::Tax, FactField::Total}) {
        const int column = InvoiceTable::columnOf(field);
        auto *sum = tableWindow->findChild<QLabel *>(QStringLiteral("columnSum%1").arg(column));
        QVERIFY(sum);
        // The optional may be dereferenced below because the first invoice has all three figures,
        // so none of the sums is unknown.
        const std::optional<qint64> expected = field == FactField::Amount ? sums.amount : field == FactField::Tax ? sums.tax : sums.total;
        QCOMPARE(sum->text(), formatAmount(*expected));
        // Under its own column, as the table shows it.
        QTRY_VERIFY(sum->isVisible());
        // The column's left edge and the label's centre are both turned into the window's
        // coordinates, as the label is not a child of the table's viewport and the two could not
        // be compared otherwise.
        const int left = view->viewport()->mapTo(tableWindow, QPoint(view->columnViewportPosition(column), 0)).x();
        const int centre = sum->mapTo(tableWindow, sum->rect().center()).x();
        QVERIFY2(centre > left && centre < left + view->columnWidth(column),
                 qPrintable(QStringLiteral("%1 not within %2 + %3").arg(centre).arg(left).arg(view->columnWidth(column))));
    }
    QCOMPARE(tableWindow->findChild<QLabel *>(QStringLiteral("partsNote"))->text(), partsRemark(sums));
    QVERIFY(!partsRemark(sums).isEmpty()); // the second invoice's total alone is known

    // A company's month: six figures and more, each shown whole, none over another.
    window.undoHistory().push(new TypeFacts(const_cast<InvoiceList &>(window.invoices()), 1,
                                            {{FactField::Amount, QStringLiteral("112287.16")}, {FactField::Tax, QStringLiteral("14597.33")},
                                             {FactField::Total, QStringLiteral("126884.49")}},
                                            QStringLiteral("修改")));
    // Both invoices are complete now, and the sums are 112,387.16, 14,603.33 and 126,990.49. The
    // labels found so far are kept here so that each new one is held against those before it.
    QList<QLabel *> shown;
    for (const FactField field : {FactField::Amount, FactField::Tax, FactField::Total}) {
        auto *sum = tableWindow->findChild<QLabel *>(QStringLiteral("columnSum%1").arg(InvoiceTable::columnOf(field)));
        QTRY_VERIFY(sum->isVisible());
        // The text as drawn in the label's own font must be no wider than the label, or its end
        // would be cut off.
        QVERIFY2(QFontMetrics(sum->font()).horizontalAdvance(sum->text()) <= sum->width(),
                 qPrintable(QStringLiteral("%1 in %2 px").arg(sum->text()).arg(sum->width())));
        QVERIFY(sum->text().startsWith(QStringLiteral("¥")));
        for (const QLabel *before : std::as_const(shown))
            QVERIFY(!before->geometry().intersects(sum->geometry()));
        shown.append(sum);
    }
}

// Each row changes one thing in an invoice that is right, and names the single problem expected
// for it. Where one change would bring about a second problem, the row adjusts another field to
// keep that one away.
void InvoiceTableTest::findsWhatToCheck_data()
{
    QTest::addColumn<InvoiceFacts>("facts");
    QTest::addColumn<InvoiceFacts>("qrCode"); // what the QR code says; nothing where none was read
    QTest::addColumn<QString>("problem");     // the one expected; empty for none

    // The starting point holds together: 1,000.00 and 60.00 make 1,060.00, the number has twenty
    // digits, and there is no code, so no length rule is broken.
    InvoiceFacts right;
    right.type = QStringLiteral("电子发票（普通发票）");
    right.number = QStringLiteral("25442000000123456789");
    right.issueDate = QStringLiteral("2025-11-20");
    right.seller = QStringLiteral("成都郫都区某某餐饮店");
    right.buyer = QStringLiteral("上海某某科技有限公司");
    right.amount = 100000;
    right.tax = 6000;
    right.total = 106000;
    // Copies the right invoice by value and changes the copy, so no row affects another. It takes
    // its copy where it is defined and must stay below the assignments.
    const auto with = [right](const std::function<void(InvoiceFacts &)> &change) {
        InvoiceFacts facts = right;
        change(facts);
        return facts;
    };
    // Has to be the same day as the one findsWhatToCheck passes, since the date to come is built
    // as the day after it.
    const QDate today(2026, 12, 15);
    QTest::newRow("all right") << right << InvoiceFacts() << QString();
    QTest::newRow("a missing field") << with([](InvoiceFacts &f) { f.buyer.clear(); }) << InvoiceFacts() << "缺少购买方";
    // The parts make 106000 cents and the total says 106100.
    QTest::newRow("amount and tax not the total") << with([](InvoiceFacts &f) { f.total = 106100; })
                                                  << InvoiceFacts() << "价税合计不等于金额加税额";
    QTest::newRow("a name of one character") << with([](InvoiceFacts &f) { f.seller = QStringLiteral("郫"); })
                                             << InvoiceFacts() << "销售方名称只有 1 个字，可能没有读全";
    QTest::newRow("a buyer who is a person") << with([](InvoiceFacts &f) { f.buyer = QStringLiteral("个人"); })
                                             << InvoiceFacts() << QString();
    // The same two characters are accepted for a buyer in the row above, since a buyer may be a
    // person, but reported for a seller.
    QTest::newRow("a seller of two characters") << with([](InvoiceFacts &f) { f.seller = QStringLiteral("个人"); })
                                                << InvoiceFacts() << "销售方名称只有 2 个字，可能没有读全";
    QTest::newRow("a number of no kind's length") << with([](InvoiceFacts &f) { f.number = QStringLiteral("254420001"); })
                                                  << InvoiceFacts() << "发票号码应为 8 或 20 位，这里是 9 位";
    // The number keeps its twenty digits and is right by itself; only together with a code does it
    // become too long.
    QTest::newRow("a code's invoice with a long number")
            << with([](InvoiceFacts &f) { f.code = QStringLiteral("044031900111"); }) << InvoiceFacts() << "有发票代码的发票号码应为 8 位，这里是 20 位";
    QTest::newRow("a code of no kind's length") << with([](InvoiceFacts &f) {
        f.code = QStringLiteral("04403190011");
        // Shortened to eight digits so that the code's eleven are the only thing wrong. With the
        // long number left in, a second problem would be found.
        f.number = QStringLiteral("12345678");
    }) << InvoiceFacts() << "发票代码应为 10 或 12 位，这里是 11 位";
    QTest::newRow("a date to come") << with([today](InvoiceFacts &f) { f.issueDate = today.addDays(1).toString(Qt::ISODate); })
                                    << InvoiceFacts() << "开票日期晚于今天";
    QTest::newRow("a date before 2000") << with([](InvoiceFacts &f) { f.issueDate = QStringLiteral("1999-12-31"); })
                                        << InvoiceFacts() << "开票日期早于2000年";
    // Sixteen digits fit neither of the two lengths, but this type of document is exempt from that
    // rule.
    QTest::newRow("a ticket numbers itself its own way") << with([](InvoiceFacts &f) {
        f.type = QStringLiteral("电子发票（铁路电子客票）");
        f.number = QStringLiteral("2511911000100099");
    }) << InvoiceFacts() << QString();

    // The QR code as a witness of what the text says.
    InvoiceFacts coded;
    // The code tells number, date and amount only. What it leaves empty, such as the total, cannot
    // contradict the invoice.
    coded.number = right.number;
    coded.issueDate = right.issueDate;
    coded.amount = right.amount;
    QTest::newRow("the QR code agrees") << right << coded << QString();
    QTest::newRow("a number the QR code disagrees with")
            << with([](InvoiceFacts &f) { f.number = QStringLiteral("25442000000123456780"); }) << coded
            << "发票号码与二维码不符，二维码为 25442000000123456789";
    QTest::newRow("an amount the QR code disagrees with") << with([](InvoiceFacts &f) {
        f.amount = 100100;
        // Raised by the same 1.00 as the amount, so amount and tax still make the total and the QR
        // code is the only witness against the figure.
        f.total = 106100;
    }) << coded << "金额与二维码不符，二维码为 ¥1,000.00";
    QTest::newRow("a total the QR code disagrees with, the amount unread") << with([](InvoiceFacts &f) {
        f.amount.reset();
        // With the amount unread it is worked out from the others: 1,070.00 less 60.00 is
        // 1,010.00, which does not match the code's 1,000.00.
        f.total = 107000;
    }) << coded << "价税合计减税额与二维码的金额 ¥1,000.00 不符";
}

void InvoiceTableTest::findsWhatToCheck()
{
    QFETCH(InvoiceFacts, facts);
    QFETCH(InvoiceFacts, qrCode);
    QFETCH(QString, problem);

    QStringList found;
    // The whole list of reasons is compared, so a problem found in addition to the expected one
    // fails the row too.
    for (const FactProblem &one : factProblems(facts, qrCode, {}, QDate(2026, 12, 15)))
        found.append(one.why);
    QCOMPARE(found, problem.isEmpty() ? QStringList() : QStringList{problem});
}

void InvoiceTableTest::showsAndFiltersByKind()
{
    MainWindow window;
    window.show();
    // The first file has an invoice's text. The second is a small page of plain colour, which is
    // taken for a ticket.
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("invoice.pdf"), Fixtures::invoice(3)),
                     Fixtures::write(dir.path(), QStringLiteral("taxi.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::blue))});
    auto *tableWindow = openedTable(window);
    QVERIFY(tableWindow);
    QTableView *view = tableWindow->view();
    const auto kindOf = [view](int row) { return view->model()->index(row, InvoiceTable::KindColumn).data().toString(); };
    QCOMPARE(kindOf(0), QStringLiteral("发票"));
    QCOMPARE(kindOf(1), QStringLiteral("票据"));

    auto *filter = tableWindow->findChild<QComboBox *>(QStringLiteral("kindFilterBox"));
    filter->setCurrentIndex(2); // 只看票据
    // Filtering hides rows in the view and leaves the model alone, so row numbers stay the same
    // whichever filter is chosen.
    QVERIFY(view->isRowHidden(0));
    QVERIFY(!view->isRowHidden(1));
    filter->setCurrentIndex(1); // 只看发票
    QVERIFY(!view->isRowHidden(0));
    QVERIFY(view->isRowHidden(1));
    // The sums are those of the rows shown, and say of which.
    auto *sums = tableWindow->findChild<QLabel *>(QStringLiteral("tableSumsLabel"));
    const InvoiceSums invoiceSums = sumsOf({window.invoices().at(0)});
    QCOMPARE(sums->text(), QStringLiteral("只看发票：共 1 张，合计 %1，0 张未识别金额").arg(formatAmount(*invoiceSums.total)));
    filter->setCurrentIndex(2);
    // The ticket has no total that was read: it adds nothing to the sum and is counted as the one
    // without an amount.
    QCOMPARE(sums->text(), QStringLiteral("只看票据：共 1 张，合计 ¥0.00，1 张未识别金额"));
    filter->setCurrentIndex(1);
    // A row added meanwhile is filtered as it comes.
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("bus.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::green))});
    // The invoice filter is still on, and the new page is a ticket, so its row must be hidden on
    // arrival and left out of the sums.
    QVERIFY(view->isRowHidden(2));
    QVERIFY(sums->text().startsWith(QStringLiteral("只看发票：共 1 张")));
    filter->setCurrentIndex(0);
    QVERIFY(sums->text().startsWith(QStringLiteral("共 3 张")));
    QVERIFY(!view->isRowHidden(1) && !view->isRowHidden(2));

    // A scan taken for a ticket by its size is corrected to an invoice, a step to undo.
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, InvoiceTable::KindColumn));
    QTest::keyClick(view, Qt::Key_F2);
    // Looked for under the viewport, where cell editors live, so that the filter box above the
    // table is not found in its place.
    auto *kinds = view->viewport()->findChild<QComboBox *>();
    QVERIFY(kinds);
    kinds->setCurrentText(QStringLiteral("发票"));
    QTest::keyClick(kinds, Qt::Key_Return);
    QTRY_COMPARE(kindOf(1), QStringLiteral("发票"));
    QVERIFY(!isTicket(window.invoices().at(1)));
    QVERIFY(view->model()->index(1, InvoiceTable::KindColumn).data(InvoiceTable::TypedRole).toBool());
    QTest::keyClick(tableWindow, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(kindOf(1), QStringLiteral("票据"));
    // The row reads 票据 again while this member tests false, so it does not by itself say whether
    // an entry is a ticket; isTicket does.
    QVERIFY(!window.invoices().at(1).ticket);
}

void InvoiceTableTest::keepsTheFileColumnAndShowsThePage()
{
    MainWindow window;
    window.show();
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("a.pdf"), Fixtures::invoice(1)),
                     Fixtures::write(dir.path(), QStringLiteral("b.pdf"), Fixtures::colourPage(QSizeF(200, 100), Qt::blue))});
    auto *tableWindow = openedTable(window);
    QVERIFY(tableWindow);
    QVERIFY(QTest::qWaitForWindowExposed(tableWindow));
    // Narrow enough that the columns do not fit side by side, as without something to scroll the
    // frozen columns could not be seen to stay.
    tableWindow->resize(900, 500);
    QTableView *view = tableWindow->view();
    // The frozen columns are a second table view laid over the left of the first, sharing its row
    // and column numbers but showing only 序号 and 文件名.
    auto *frozen = view->findChild<QTableView *>(QStringLiteral("frozenColumns"));
    QVERIFY(frozen);

    // The total, far right, scrolls into view; 序号 and 文件名 stay where they were.
    const QModelIndex total = view->model()->index(1, InvoiceTable::columnOf(FactField::Total));
    view->setFocus();
    view->setCurrentIndex(total);
    view->scrollTo(total);
    QTRY_VERIFY(view->horizontalScrollBar()->value() > 0);
    QVERIFY(frozen->isVisible());
    QCOMPARE(frozen->width(), view->columnWidth(InvoiceTable::NumberColumn) + view->columnWidth(InvoiceTable::FileNameColumn));
    QVERIFY(frozen->isColumnHidden(InvoiceTable::FirstFactColumn) && !frozen->isColumnHidden(InvoiceTable::FileNameColumn));
    const QRect fileName = frozen->visualRect(view->model()->index(1, InvoiceTable::FileNameColumn));
    QVERIFY(frozen->viewport()->rect().contains(fileName));
    // Scrolled into view means clear of the frozen columns, which cover that much of the view's
    // left edge.
    QVERIFY(view->visualRect(total).left() >= frozen->width());
    // Going left, a cell comes out from under the frozen columns.
    for (int step = 0; step < InvoiceTable::ColumnCount && view->currentIndex().column() > InvoiceTable::FirstFactColumn; ++step)
        QTest::keyClick(view, Qt::Key_Left);
    // The loop above is bounded by the number of columns, so a cursor that got stuck ends it and
    // fails here instead of running on for ever.
    QCOMPARE(view->currentIndex().column(), int(InvoiceTable::FirstFactColumn));
    QVERIFY(view->visualRect(view->currentIndex()).left() >= frozen->width());

    // The file column is widened and narrowed by its edge in the header, as any other.
    QHeaderView *frozenHeader = frozen->horizontalHeader();
    // Widened by 60 first and then narrowed by 30 from there, each measured against the width the
    // step began with.
    for (const int shift : {60, -30}) {
        const int fileColumnWidth = view->columnWidth(InvoiceTable::FileNameColumn);
        // One pixel inside the section's right end, within the strip where the header takes a
        // press as the start of resizing.
        const QPoint edge(frozenHeader->sectionViewportPosition(InvoiceTable::FileNameColumn) + fileColumnWidth - 1,
                          frozenHeader->height() / 2);
        const QPoint to = edge + QPoint(shift, 0);
        QTest::mousePress(frozenHeader->viewport(), Qt::LeftButton, {}, edge);
        // Built by hand so that it carries the left button as held; a header ignores a move
        // without a button for resizing.
        QMouseEvent drag(QEvent::MouseMove, to, frozenHeader->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(frozenHeader->viewport(), &drag);
        QTest::mouseRelease(frozenHeader->viewport(), Qt::LeftButton, {}, to);
        // The drag was made in the frozen header, and the table underneath has to follow, or the
        // columns beside it would no longer line up.
        QCOMPARE(view->columnWidth(InvoiceTable::FileNameColumn), fileColumnWidth + shift);
        QCOMPARE(frozen->width(), view->columnWidth(InvoiceTable::NumberColumn) + fileColumnWidth + shift);
    }

    // The chosen row's page beside the table, as the invoice is turned.
    InvoicePagePane *pane = tableWindow->pagePane();
    QVERIFY(pane->isVisible() && pane->width() >= 280);
    const QSize page = window.invoices().at(1).image.size();
    QCOMPARE(pane->shownPage().size(), page);
    // Turning acts on the files selected in the main window, not on the table's current row, so
    // the same invoice is selected there first.
    window.findChild<QListView *>(QStringLiteral("fileList"))->selectionModel()->select(
            window.invoices().index(1), QItemSelectionModel::ClearAndSelect);
    for (QAction *action : window.findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("向右旋转"))
            action->trigger();
    }
    // A quarter turn swaps width and height. The pane still shows this row, so it has to follow
    // without the row being chosen again.
    QTRY_COMPARE(pane->shownPage().size(), page.transposed());
    view->setCurrentIndex(view->model()->index(0, InvoiceTable::FirstFactColumn));
    QCOMPARE(pane->shownPage().size(), window.invoices().at(0).image.turned(window.invoices().at(0).quarterTurns).size());
}

// In both rows the typed total is 1,130.00 and one part is known: less 1,000.00 it leaves a tax of
// 130.00, less 130.00 an amount of 1,000.00.
void InvoiceTableTest::offersTheFigureATypedTotalFixes_data()
{
    QTest::addColumn<InvoiceFacts>("read");
    QTest::addColumn<FactField>("derived");
    QTest::addColumn<QString>("figure");

    QTest::newRow("the amount read: the tax") << withTotal("1", 100000, std::nullopt, std::nullopt) << FactField::Tax << "¥130.00";
    QTest::newRow("the tax read: the amount") << withTotal("1", std::nullopt, 13000, std::nullopt) << FactField::Amount
                                              << "¥1,000.00";
}

void InvoiceTableTest::offersTheFigureATypedTotalFixes()
{
    QFETCH(InvoiceFacts, read);
    QFETCH(FactField, derived);
    QFETCH(QString, figure);

    TestedTable tested({read});
    InvoiceTableWindow tableWindow(tested.list, tested.undoStack, nullptr);
    tableWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tableWindow));
    QTableView *view = tableWindow.view();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, InvoiceTable::columnOf(FactField::Total)));
    QTest::keyClick(view, Qt::Key_F2);
    const QPointer<QLineEdit> editor = openEditor(view);
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("1,130.00"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editor || !editor->isVisible());

    // The other figure is there at once, set apart as worked out, to be checked.
    const QModelIndex cell = view->model()->index(0, InvoiceTable::columnOf(derived));
    QCOMPARE(cell.data().toString(), figure);
    QVERIFY(cell.data(Qt::ToolTipRole).toString().contains(QStringLiteral("请核对")));
    QVERIFY(cell.data(Qt::FontRole).value<QFont>().italic());
    // Only the total was typed. The figure that follows from it must not pass for the user's word.
    QVERIFY(!cell.data(InvoiceTable::TypedRole).toBool());
    // Typed over, it is the user's own figure.
    QVERIFY(view->model()->setData(cell, QStringLiteral("1.00")));
    // 1.00 does not fit the typed total of 1,130.00, and is taken all the same. The italic of a
    // worked-out figure goes with it.
    QVERIFY(!cell.data(Qt::FontRole).isValid());
    QVERIFY(cell.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("手工填写")));
}

// A photo's page, far wider than the pane, shows whole at first; Ctrl+wheel and the keys
// zoom it, dragging moves it, and 适合宽度 brings the whole width back.
void InvoiceTableTest::fitsZoomsAndPansThePage()
{
    TestedTable tested({withTotal("1", 100, 13, 113)});
    tested.list.append(InvoiceEntry{QStringLiteral("/票/photo.jpg"),
                                    InvoiceImage::fromImage(Fixtures::solidImage(QSize(3000, 2250), Qt::darkGray), QSize(60, 45)),
                                    withTotal("2", 100, 13, 113), {}, false, 0});
    InvoiceTableWindow tableWindow(tested.list, tested.undoStack, nullptr);
    tableWindow.resize(1300, 700);
    tableWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tableWindow));
    QTableView *view = tableWindow.view();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, InvoiceTable::FirstFactColumn));
    InvoicePagePane *pane = tableWindow.pagePane();
    // The pane holds the page in its full size; fitting changes only how large it is drawn.
    QCOMPARE(pane->shownPage().width(), 3000);
    QWidget *viewport = pane->scrollArea()->viewport();
    const auto shownWidth = [pane] { return pane->scrollArea()->widget()->width(); };
    // Fitted is not exactly the viewport's width: a margin of less than 40 pixels is allowed, but
    // nothing beyond the edge.
    QTRY_VERIFY(pane->fitsWidth() && shownWidth() <= viewport->width() && shownWidth() > viewport->width() - 40);
    QCOMPARE(pane->scrollArea()->horizontalScrollBar()->maximum(), 0);

    // Ctrl+wheel over the page zooms in round the pointer.
    QWheelEvent wheel(QPointF(viewport->rect().center()), viewport->mapToGlobal(QPointF(viewport->rect().center())), {},
                      QPoint(0, 240), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    // An angle of 240 is two notches of an ordinary wheel, and after them the page must be more
    // than half as wide again as the viewport.
    QApplication::sendEvent(pane->scrollArea()->widget(), &wheel);
    QVERIFY(!pane->fitsWidth());
    QVERIFY(shownWidth() > viewport->width() * 3 / 2);
    QScrollBar *across = pane->scrollArea()->horizontalScrollBar();
    // The pointer was in the middle, so the zoom has to leave the page scrolled to the right; a
    // value of 0 would mean that it grew from its left edge.
    QVERIFY(across->maximum() > 0 && across->value() > 0);

    // Dragging left shows more of the right.
    const int before = across->value();
    QWidget *canvas = pane->scrollArea()->widget();
    // The press is aimed at the middle of what is in view, given in the canvas's coordinates,
    // which no longer start at the viewport's corner.
    const QPoint from = canvas->mapFrom(viewport, viewport->rect().center());
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, from - QPoint(50, 0), canvas->mapToGlobal(from - QPoint(50, 0)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from - QPoint(50, 0));
    // The page follows the pointer one to one: 50 pixels to the left raise the scroll position by
    // 50.
    QCOMPARE(across->value(), before + 50);

    // The keys, then back to the width.
    const qreal zoomed = pane->zoom();
    QTest::keyClick(&tableWindow, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(pane->zoom() < zoomed);
    QTest::keyClick(&tableWindow, Qt::Key_0, Qt::ControlModifier);
    QVERIFY(pane->fitsWidth());
    QTRY_COMPARE(across->maximum(), 0);

    // However far it is zoomed, its scaled copy stays within what the window can hold.
    for (int step = 0; step < 20; ++step)
        pane->zoomBy(1.25);
    // Twenty steps of 1.25 would enlarge the page some 86 times, so the limit checked next has
    // surely been reached.
    QVERIFY(pane->zoom() > 1);
    // Width times height of the scaled page, at most 24 million pixels. The product is made in 64
    // bits because that of two ints could overflow if the limit did not hold.
    QVERIFY(qint64(shownWidth()) * pane->scrollArea()->widget()->height() <= 24'000'000);
    QTest::keyClick(&tableWindow, Qt::Key_0, Qt::ControlModifier);

    // Folded away, the table takes the width.
    auto *pageButton = tableWindow.findChild<QPushButton *>(QStringLiteral("pagePaneButton"));
    const int tableWidth = view->width();
    pageButton->click();
    QVERIFY(!pane->isVisible());
    QTRY_VERIFY(view->width() > tableWidth);
    pageButton->click();
    QVERIFY(pane->isVisible());
}

// Choosing a cell outlines where its fact stands on the page, however the page is turned,
// and 放大到所选字段 zooms to it.
void InvoiceTableTest::outlinesWhereTheFactWasRead()
{
    MainWindow window;
    window.show();
    window.addFiles({Fixtures::write(dir.path(), QStringLiteral("placed.pdf"),
                                     Fixtures::pdfWithText(Fixtures::vatInvoice(QStringLiteral("20261107"), QStringLiteral("¥1,060.00"))))});
    auto *tableWindow = openedTable(window);
    QVERIFY(tableWindow);
    QTableView *view = tableWindow->view();
    InvoicePagePane *pane = tableWindow->pagePane();
    // Some ink, as text has, inside the place.
    const auto inkIn = [pane](const QRect &place) {
        // The place is in pixels of the page as shown, so it can be looked up in the image
        // directly. In grey, a value below 128 counts as ink.
        const QImage page = pane->shownPage().convertToFormat(QImage::Format_Grayscale8);
        int dark = 0;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x)
                dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
        }
        return dark;
    };
    for (const FactField field : {FactField::Number, FactField::Total}) {
        view->setCurrentIndex(view->model()->index(0, InvoiceTable::columnOf(field)));
        const QRect place = pane->outlined();
        // An outline has to exist for both fields, and more than 20 dark pixels in it show that it
        // lies on print and not on bare paper.
        QVERIFY2(!place.isEmpty(), qPrintable(factText(window.invoices().at(0).facts, field)));
        QVERIFY(inkIn(place) > 20);
    }
    view->setCurrentIndex(view->model()->index(0, InvoiceTable::FileNameColumn));
    // A file's name is no fact read from the page, so the outline of the cell chosen before must
    // be gone.
    QVERIFY(pane->outlined().isEmpty());

    // Turned, the place turns with the page.
    view->setCurrentIndex(view->model()->index(0, InvoiceTable::columnOf(FactField::Number)));
    const QRect upright = pane->outlined();
    // The window hands its list out as const, but the command changes it, hence the cast. Pushing
    // the command carries the turn out.
    window.undoHistory().push(new TurnInvoices(const_cast<InvoiceList &>(window.invoices()), {0}, 1));
    QTRY_COMPARE(pane->shownPage().size(), window.invoices().at(0).image.size().transposed());
    QTRY_COMPARE(pane->outlined().size(), upright.size().transposed());
    // The right size alone would not show that the outline moved to the right place; the ink under
    // it does.
    QVERIFY(inkIn(pane->outlined()) > 20);

    // Taken while the whole width is shown, as the button must bring the page closer than that.
    const qreal fitted = pane->zoom();
    for (QToolButton *button : pane->findChildren<QToolButton *>()) {
        if (button->text() == QStringLiteral("放大到所选字段"))
            button->click();
    }
    QVERIFY(pane->zoom() > fitted);
}

// The texts of the cell's menu; the one given, if any, is chosen.
QStringList cellMenu(QTableView *view, const QModelIndex &cell, const QString &chosen = {})
{
    // The timer is set before the menu opens, because sending the event does not return until the
    // menu is closed: it fires inside the menu's own event loop. That is also why the lambda may
    // hold the local list by reference.
    QStringList texts;
    QTimer::singleShot(0, view, [&texts, &chosen] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions()) {
            texts.append(action->text());
            if (action->text() == chosen)
                action->trigger();
        }
        // Ends the menu's event loop, without which the call below would wait for a user. All
        // texts are gathered first, even after the chosen action was triggered.
        menu->close();
    });
    // The event is sent to the viewport, whose coordinates visualRect gives, and the menu's place
    // on the screen is passed along with it.
    const QPoint at = view->visualRect(cell).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &click);
    return texts;
}

// A number the QR code disagrees with is set to the code's from the cell's menu, as a
// step to undo. A code whose amount is the invoice's total, as a 代开 invoice's is, is
// neither a fault of the 金额 nor offered for it.
void InvoiceTableTest::offersWhatTheQrCodeSays()
{
    TestedTable tested({});
    InvoiceEntry witnessed{QStringLiteral("/票/1.pdf"), anImage(), withTotal("20261107", 100000, 6000, 106000), {}, false, 0};
    // Differs from the number read in its last digit, 8 in place of 7, so there is one
    // disagreement and one value to offer.
    witnessed.qrFacts.number = QStringLiteral("20261108");
    tested.list.append(witnessed);
    InvoiceEntry issuedByTheTaxOffice{QStringLiteral("/票/2.pdf"), anImage(), withTotal("20261109", 18226, 547, 18773), {}, false, 0};
    issuedByTheTaxOffice.qrFacts.number = QStringLiteral("20261109");
    // 182.26 and 5.47 make 187.73, and the code gives that total where others give the amount
    // before tax.
    issuedByTheTaxOffice.qrFacts.amount = 18773;
    tested.list.append(issuedByTheTaxOffice);
    InvoiceTableWindow tableWindow(tested.list, tested.undoStack, nullptr);
    tableWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tableWindow));
    QTableView *view = tableWindow.view();
    const QModelIndex number = view->model()->index(0, InvoiceTable::columnOf(FactField::Number));
    QVERIFY(number.data(Qt::ToolTipRole).toString().contains(QStringLiteral("发票号码与二维码不符")));

    const QString offer = QStringLiteral("采用二维码的值：20261108");
    QVERIFY(cellMenu(view, number, offer).contains(offer));
    QCOMPARE(tested.list.at(0).facts.number, QStringLiteral("20261108"));
    // A value taken over from the code counts as typed by the user, so the disagreement is settled
    // and no longer told in the tooltip.
    QVERIFY(tested.list.at(0).isTyped(FactField::Number));
    QVERIFY(!number.data(Qt::ToolTipRole).toString().contains(QStringLiteral("二维码不符")));
    tested.undoStack.undo();
    QCOMPARE(tested.list.at(0).facts.number, QStringLiteral("20261107"));

    const QModelIndex amount = view->model()->index(1, InvoiceTable::columnOf(FactField::Amount));
    QVERIFY(!amount.data(Qt::ToolTipRole).toString().contains(QStringLiteral("二维码")));
    const QStringList amountMenu = cellMenu(view, amount);
    // Guards the check below, which an empty list of texts would pass without showing anything.
    QVERIFY(!amountMenu.isEmpty());
    QVERIFY(std::none_of(amountMenu.cbegin(), amountMenu.cend(),
                         [](const QString &text) { return text.startsWith(QStringLiteral("采用二维码的值")); }));
}

// Supplies main with the application object that widgets need. The generated file is included
// after it because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(InvoiceTableTest)
#include "tst_invoicetable.moc"
