/*
 * Drives a real MainWindow through removing, clearing, undoing, sorting and reordering invoices,
 * and checks that the list and the sheets stay in step. The tests write one-colour PDFs into a
 * shared temporary folder, add them with addFiles, act through buttons, menu actions, keys or sent
 * events, and read back row names and image colours. Comparing names and colours together catches
 * a row that moved without its image. A DialogDriver has to exist before the action that opens a
 * question, because the question is answered while that action still runs. Where rows leave by
 * deferred deletion, the tests flush those events by hand.
 */
#include "invoicelist/undohistory.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/windowinspection.h"
#include "ui/clickablelabel.h"
#include "ui/filelistview.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowInspection;

// Qt Test runs the private slots in declared order, with initTestCase first, and uses a slot
// ending in _data to fill the table of the slot it is named after. The helpers are plain private
// members, so they are not run as tests.
class RemovingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void removalKeepsTheOrder_data();
    void removalKeepsTheOrder();
    void answeringNoChangesNothing();
    void twoRowsOfOnePath();
    void clearEmptiesEverything_data();
    void clearEmptiesEverything();
    void undoAndRedoEachStep();
    void sortsFromTheMenuAsOneStep();
    void removesTheSelectedWithDelete();
    void reordersWithKeysAndByDragging();

private:
    QString colourFile(const QString &name, const QColor &colour);
    // Adds files that repeat invoices in the list, answering "add them all the same".
    void addRepeating(MainWindow &window, const QStringList &paths);
    // Double-clicks the row at index and answers the question with the button.
    void doubleClickRow(MainWindow &window, int index, QMessageBox::StandardButton answer);

    // Deleted with its contents when the test object goes. Names are reused with other colours,
    // for example c.pdf is red in the first row of removalKeepsTheOrder and blue in the undo test,
    // so a test writes its files before adding them.
    QTemporaryDir dir;
};

void RemovingTest::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none of them works with paths into
    // a folder that could not be made.
    QVERIFY(dir.isValid());
}

// Returns the path of the written file, ready for addFiles. The page has a single colour, so what
// centreColours reads from the middle of an image is enough to tell which file it came from.
QString RemovingTest::colourFile(const QString &name, const QColor &colour)
{
    return Fixtures::write(dir.path(), name, Fixtures::colourPage(QSizeF(200, 100), colour));
}

void RemovingTest::addRepeating(MainWindow &window, const QStringList &paths)
{
    // Set up before addFiles, which asks its question and gets the answer before it returns.
    DialogDriver repeats;
    repeats.click(QStringLiteral("仍然添加"));
    window.addFiles(paths);
    // One question covers the whole batch, however many of its files repeat.
    QCOMPARE(repeats.seen().size(), 1);
}

// A failing check returns from this helper only. A caller that must not go on after that has to
// ask QTest::currentTestFailed().
void RemovingTest::doubleClickRow(MainWindow &window, int index, QMessageBox::StandardButton answer)
{
    DialogDriver driver;
    driver.press(answer);
    // The namespace has to be spelled out: inside the class the plain name finds this member
    // first, and the using directive would not help.
    WindowInspection::doubleClickRow(window, index);
    QCOMPARE(driver.seen().size(), 1);
    QCOMPARE(driver.seen().at(0).title, QStringLiteral("确认删除"));
    QCOMPARE(driver.seen().at(0).buttons.size(), 2);
    // The row goes once control is back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RemovingTest::removalKeepsTheOrder_data()
{
    // The column removed is the index into names of the row to double-click, counted from zero.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("c, b, a less b gives c, a, not a, c") << QStringList({"c.pdf", "b.pdf", "a.pdf"}) << 1
                                                          << QStringList({"c.pdf", "a.pdf"});
    QTest::newRow("b, a, c less c gives b, a") << QStringList({"b.pdf", "a.pdf", "c.pdf"}) << 2
                                               << QStringList({"b.pdf", "a.pdf"});
    QTest::newRow("the first of three") << QStringList({"a.pdf", "B.pdf", "c.pdf"}) << 0
                                        << QStringList({"B.pdf", "c.pdf"});
    QTest::newRow("removing the last leaves nothing") << QStringList({"a.pdf"}) << 0 << QStringList();
}

void RemovingTest::removalKeepsTheOrder()
{
    QFETCH(QStringList, names);
    QFETCH(int, removed);
    QFETCH(QStringList, remaining);

    // Each file's colour tells its image apart.
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
    QStringList paths;
    QMap<QString, QString> colourOfName;
    // Names and colours are paired by index, so a data row can hold at most three names. For
    // c.pdf, b.pdf, a.pdf the colours are red, green, blue, and removing index 1 has to leave red,
    // blue.
    for (qsizetype i = 0; i < names.size(); ++i) {
        paths.append(colourFile(names.at(i), colours.at(i)));
        colourOfName.insert(names.at(i), colours.at(i).name());
    }
    MainWindow window;
    window.addFiles(paths);

    doubleClickRow(window, removed, QMessageBox::Yes);
    // The checks inside the helper do not end this test, so it stops here itself rather than
    // report follow-on failures.
    if (QTest::currentTestFailed())
        return;

    QStringList expectedColours;
    for (const QString &name : remaining)
        expectedColours.append(colourOfName.value(name));
    QCOMPARE(fileRowNames(window), remaining);
    QCOMPARE(centreColours(window.sheetOrderImages()), expectedColours);
    QCOMPARE(countText(window), QStringLiteral("已上传 %1 个文件").arg(remaining.size()));
    // Two invoices share a sheet and an odd one gets a sheet to itself: 2 remaining give 3 / 2 = 1
    // label, and 0 remaining give 1 / 2 = 0.
    QCOMPARE(sheetLabels(window).size(), (remaining.size() + 1) / 2);
}

void RemovingTest::answeringNoChangesNothing()
{
    const QString path = colourFile(QStringLiteral("keep.pdf"), Qt::red);
    MainWindow window;
    window.addFiles({path});
    DialogDriver driver;
    driver.press(QMessageBox::No);
    WindowInspection::doubleClickRow(window, 0);
    // Flushed although the answer was No: a row scheduled to go by mistake would otherwise still
    // be there for the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(driver.seen().size(), 1);
    // The question names the file, not its folder.
    QCOMPARE(driver.seen().at(0).text, QStringLiteral("确定要删除文件：keep.pdf 吗？"));
    QCOMPARE(fileRowNames(window), QStringList({"keep.pdf"}));
    QCOMPARE(window.sheetOrderImages().size(), 1);
}

void RemovingTest::twoRowsOfOnePath()
{
    const QString a = colourFile(QStringLiteral("a.pdf"), Qt::red);
    const QString b = colourFile(QStringLiteral("b.pdf"), Qt::green);
    MainWindow window;
    window.addFiles({a, b});
    addRepeating(window, {a});
    // Two paths but three images, since a repeated file that was accepted counts as an invoice of
    // its own.
    QCOMPARE(window.sheetOrderImages().size(), 3);

    // A row takes exactly its own invoice with it: the later a.pdf stays, after b.pdf.
    doubleClickRow(window, 0, QMessageBox::Yes);
    QCOMPARE(fileRowNames(window), QStringList({"b.pdf", "a.pdf"}));
    QCOMPARE(centreColours(window.sheetOrderImages()), QStringList({QColor(Qt::green).name(), QColor(Qt::red).name()}));
    QCOMPARE(countText(window), QStringLiteral("已上传 2 个文件"));
    QCOMPARE(sheetLabels(window).size(), 1);

    // After the first removal the list is b.pdf, a.pdf, so index 1 is the a.pdf that was added
    // last.
    doubleClickRow(window, 1, QMessageBox::Yes);
    QCOMPARE(fileRowNames(window), QStringList({"b.pdf"}));
    QCOMPARE(centreColours(window.sheetOrderImages()), QStringList({QColor(Qt::green).name()}));
    QCOMPARE(countText(window), QStringLiteral("已上传 1 个文件"));

    // Removing by path takes every invoice of the path, rows and all.
    addRepeating(window, {a, a});
    // The list is b.pdf, a.pdf, a.pdf here. The batch still raised its one question although a.pdf
    // was no longer listed, because its second file repeats its first.
    window.removeFile(a);
    QCOMPARE(fileRowNames(window), QStringList({"b.pdf"}));
    QCOMPARE(window.sheetOrderImages().size(), 1);
}

void RemovingTest::clearEmptiesEverything_data()
{
    QTest::addColumn<bool>("withFiles");

    QTest::newRow("with rows") << true;
    QTest::newRow("without rows") << false;
}

void RemovingTest::clearEmptiesEverything()
{
    QFETCH(bool, withFiles);
    MainWindow window;
    if (withFiles) {
        const QString a = colourFile(QStringLiteral("a.pdf"), Qt::red);
        window.addFiles({a, colourFile(QStringLiteral("b.pdf"), Qt::green)});
        addRepeating(window, {a}); // a second row for the same path
    }
    DialogDriver driver;
    window.findChild<QPushButton *>(QStringLiteral("clearButton"))->click();
    // Widgets given to deleteLater() stay children of the list until this event is handled, so the
    // search for frames below would still find them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(driver.seen().isEmpty()); // no question
    QVERIFY(fileRowNames(window).isEmpty());
    QVERIFY(window.findChild<QWidget *>(QStringLiteral("fileList"))->findChildren<QFrame *>().isEmpty());
    QVERIFY(window.sheetOrderImages().isEmpty());
    QVERIFY(window.latestImageByPath().isEmpty());
    QCOMPARE(countText(window), QStringLiteral("已上传 0 个文件"));
    // An empty list still shows one preview widget, the placeholder, rather than none.
    QCOMPARE(previewWidgets(window).size(), 1);
    QCOMPARE(previewWidgets(window).at(0)->objectName(), QStringLiteral("emptyPreview"));
    if (!withFiles)
        return;
    // Said, with the way back beside it.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("noteText"))->text(), QStringLiteral("已清空 3 张发票，可按 Ctrl+Z 撤销"));
    auto *undo = window.findChild<QPushButton *>(QStringLiteral("noteActionButton"));
    QCOMPARE(undo->text(), QStringLiteral("撤销"));
    undo->click();
    QCOMPARE(fileRowNames(window), QStringList({"a.pdf", "b.pdf", "a.pdf"}));
}

// Builds four steps: add a and b, add c, remove a, clear. Three undos take back the last three,
// newest first, and two redos bring back the adding of c and the removal of a, leaving the
// clearing undone.
void RemovingTest::undoAndRedoEachStep()
{
    MainWindow window;
    window.show();
    // Shortcuts are matched against the active window, so being shown is not enough for the key
    // sequences below to arrive.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.addFiles({colourFile(QStringLiteral("a.pdf"), Qt::red), colourFile(QStringLiteral("b.pdf"), Qt::green)});
    window.addFiles({colourFile(QStringLiteral("c.pdf"), Qt::blue)});
    doubleClickRow(window, 0, QMessageBox::Yes);
    window.findChild<QPushButton *>(QStringLiteral("clearButton"))->click();
    QCOMPARE(countText(window), QStringLiteral("已上传 0 个文件"));

    // The window takes the keys again once the question is gone.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_Z)); // the clearing
    QCOMPARE(fileRowNames(window), QStringList({"b.pdf", "c.pdf"}));
    QCOMPARE(sheetLabels(window).size(), 1);
    QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_Z)); // the removal, in its place
    QCOMPARE(fileRowNames(window), QStringList({"a.pdf", "b.pdf", "c.pdf"}));
    QCOMPARE(centreColours(window.sheetOrderImages()),
             QStringList({QColor(Qt::red).name(), QColor(Qt::green).name(), QColor(Qt::blue).name()}));
    QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_Z)); // the second batch, whole
    QCOMPARE(fileRowNames(window), QStringList({"a.pdf", "b.pdf"}));
    QCOMPARE(countText(window), QStringLiteral("已上传 2 个文件"));

    // Redo answers to both Ctrl+Y and Ctrl+Shift+Z, so each is used for one step.
    QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(fileRowNames(window), QStringList({"a.pdf", "b.pdf", "c.pdf"}));
    QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QCOMPARE(fileRowNames(window), QStringList({"b.pdf", "c.pdf"}));
}

void RemovingTest::sortsFromTheMenuAsOneStep()
{
    MainWindow window;
    // The numbers are chosen to tell number order from character order: comparing character by
    // character would put 发票10 before 发票2.
    window.addFiles({colourFile(QStringLiteral("发票10.pdf"), Qt::red), colourFile(QStringLiteral("发票2.pdf"), Qt::green),
                     colourFile(QStringLiteral("发票1.pdf"), Qt::blue)});
    auto *menu = window.findChild<QMenu *>(QStringLiteral("sortMenu"));
    QVERIFY(menu);
    QStringList choices;
    for (const QAction *action : menu->actions())
        choices.append(action->text());
    QCOMPARE(choices, QStringList({"按添加顺序", "按开票日期", "按金额", "按销售方", "按发票类型", "按文件名"}));

    // The choices were checked just above, so the last action is sorting by file name and the
    // first is the order of adding.
    menu->actions().last()->trigger();
    QCOMPARE(fileRowNames(window), QStringList({"发票1.pdf", "发票2.pdf", "发票10.pdf"}));
    QCOMPARE(centreColours(window.sheetOrderImages()),
             QStringList({QColor(Qt::blue).name(), QColor(Qt::green).name(), QColor(Qt::red).name()}));
    menu->actions().first()->trigger();
    QCOMPARE(fileRowNames(window), QStringList({"发票10.pdf", "发票2.pdf", "发票1.pdf"}));
    // Each sort is one step, so two undos reach the list as it was added. That looks the same as
    // after the second sort, and the single redo to the file name order is what shows that the
    // steps are separate.
    window.undoHistory().undo();
    window.undoHistory().undo();
    QCOMPARE(fileRowNames(window), QStringList({"发票10.pdf", "发票2.pdf", "发票1.pdf"}));
    window.undoHistory().redo();
    QCOMPARE(fileRowNames(window), QStringList({"发票1.pdf", "发票2.pdf", "发票10.pdf"}));
}

void RemovingTest::removesTheSelectedWithDelete()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles({colourFile(QStringLiteral("a.pdf"), Qt::red), colourFile(QStringLiteral("b.pdf"), Qt::green),
                     colourFile(QStringLiteral("c.pdf"), Qt::blue)});
    FileListView *view = fileList(window);
    view->setFocus();
    // Rows 0 and 2 are not neighbours, so removing one shifts the other. The one undo below has to
    // put a.pdf and c.pdf back on either side of b.pdf.
    view->selectRows({0, 2});
    DialogDriver dialogs;
    dialogs.press(QMessageBox::Yes);
    QTest::keyClick(view, Qt::Key_Delete);

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("确认删除"));
    QCOMPARE(dialogs.seen().at(0).text, QStringLiteral("确定要删除选中的 2 个文件吗？"));
    QCOMPARE(fileRowNames(window), QStringList({"b.pdf"}));
    QCOMPARE(centreColours(window.sheetOrderImages()), QStringList({QColor(Qt::green).name()}));
    window.undoHistory().undo();
    QCOMPARE(fileRowNames(window), QStringList({"a.pdf", "b.pdf", "c.pdf"}));
}

void RemovingTest::reordersWithKeysAndByDragging()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles({colourFile(QStringLiteral("a.pdf"), Qt::red), colourFile(QStringLiteral("b.pdf"), Qt::green),
                     colourFile(QStringLiteral("c.pdf"), Qt::blue), colourFile(QStringLiteral("d.pdf"), Qt::yellow)});
    FileListView *view = fileList(window);
    view->setFocus();

    view->selectRows({2});
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(fileRowNames(window), QStringList({"a.pdf", "c.pdf", "b.pdf", "d.pdf"}));
    QCOMPARE(view->selectedRows(), QList<qsizetype>({1})); // the moved row stays selected
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    // A move that changes nothing must not enter the history either, which the count of undos at
    // the end depends on.
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier); // at the top already: nothing
    QCOMPARE(fileRowNames(window), QStringList({"c.pdf", "a.pdf", "b.pdf", "d.pdf"}));
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(fileRowNames(window), QStringList({"a.pdf", "c.pdf", "b.pdf", "d.pdf"}));

    // a.pdf and d.pdf dragged onto the lower half of b.pdf's row: they follow it.
    view->selectRows({0, 3});
    // mimeData() hands over a new object that the caller owns. The two events below only point to
    // it, so it has to outlive them.
    const std::unique_ptr<QMimeData> dragged(view->model()->mimeData(view->selectionModel()->selectedRows()));
    const QRect bRow = view->visualRect(view->model()->index(2, 0));
    const QPointF below(bRow.center().x(), bRow.top() + 28);
    // The events go to the viewport, where a scroll area receives its drags, in the order a real
    // drag sends them: enter, then drop.
    QDragEnterEvent enter(below.toPoint(), Qt::MoveAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(below, Qt::MoveAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    // From a, c, b, d the dragged a lies above its target and d below it. With both taken out c, b
    // is left, and they go in after b in their old order.
    QCOMPARE(fileRowNames(window), QStringList({"c.pdf", "b.pdf", "a.pdf", "d.pdf"}));
    QCOMPARE(centreColours(window.sheetOrderImages()),
             QStringList({QColor(Qt::blue).name(), QColor(Qt::green).name(), QColor(Qt::red).name(),
                          QColor(Qt::yellow).name()}));

    // Four steps: two moves up, one move down and the drag. Had the key press at the top been
    // recorded as a fifth, four undos would stop at a, c, b, d.
    for (int step = 0; step < 4; ++step)
        window.undoHistory().undo();
    QCOMPARE(fileRowNames(window), QStringList({"a.pdf", "b.pdf", "c.pdf", "d.pdf"}));
}

// The macro supplies main() with a QApplication, which the widgets need. The moc output is
// included below it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(RemovingTest)
#include "tst_removing.moc"
