/*
 * Exercises a Workspace with no MainWindow around it: saving and restoring the list, undo and
 * redo, loading files, the sheet options and the live preview. Changes go through the workspace's
 * own list, history, loader and options, and the tests then look at the list, the signals or the
 * preview's labels to see that the parts stay in step. Where something must outlast a workspace,
 * the first one is destroyed in an inner block before a second one reads what it left.
 */
#include "handin/sheetoptions.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "loading/invoiceloader.h"
#include "tests/support/fixtures.h"
#include "ui/preview/sheetlabel.h"
#include "ui/preview/sheetpreview.h"
#include "workspace/workspace.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The program's state without a window: the list kept across starts with what was typed,
// the history of its changes, the loader, and how the sheets are made.
class WorkspaceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keepsTheListAcrossStarts();
    void undoesWithoutAWindow();
    void loadsWithoutAWindow();
    void tellsEachChangeOfTheSheetsOnce();
    void previewsTheListWithoutAWindow();

private:
    static InvoiceEntry entry(const QString &name, const QString &number);

    QTemporaryDir dir;
};

void WorkspaceTest::initTestCase()
{
    // A failure here stops the whole run, since the session store and the files to load are
    // written to this directory.
    QVERIFY(dir.isValid());
}

// Makes an entry in memory; no file is written under its path. The content hash comes from the
// number, so entries with different numbers do not pass for the same file.
InvoiceEntry WorkspaceTest::entry(const QString &name, const QString &number)
{
    InvoiceFacts facts;
    facts.number = number;
    facts.total = 10600;
    InvoiceEntry made{QStringLiteral("/票/") + name, InvoiceImage::fromImage(Fixtures::solidImage(QSize(40, 20), Qt::red), QSize(20, 10)),
                      facts, {}, false, 0};
    made.contentHash = number.toLatin1(); // as a file's content gives every entry one
    // Its page says nothing of what it was drawn from: it is kept all the same.
    return made;
}

void WorkspaceTest::keepsTheListAcrossStarts()
{
    const QString store = dir.filePath(QStringLiteral("kept.sqlite"));
    {
        // The inner block ends this workspace before the next one opens the same store, as between
        // two starts of the program.
        Workspace workspace;
        // The store does not exist yet, so nothing is restored.
        QCOMPARE(workspace.keepSession(store).count, 0);
        workspace.invoices().append(entry(QStringLiteral("a.pdf"), QStringLiteral("20261101")));
        workspace.invoices().append(entry(QStringLiteral("b.pdf"), QStringLiteral("20261102")));
        // The seller is typed through a history command for row 1, so the restored entry must have
        // both the value and the mark that it was typed.
        workspace.history().push(new TypeFacts(workspace.invoices(), 1, {{FactField::Seller, QStringLiteral("广州丙丁服务有限公司")}},
                                               QStringLiteral("修改销售方")));
        // Saved explicitly, so the test does not depend on when the session would otherwise be
        // written.
        QVERIFY2(workspace.session()->saveNow(), qPrintable(workspace.session()->problem()));
    }
    Workspace next;
    const SessionKeeper::Restored restored = next.keepSession(store);
    QCOMPARE(restored.count, 2);
    QVERIFY(!restored.warning);
    QCOMPARE(next.invoices().paths(), QStringList({QStringLiteral("/票/a.pdf"), QStringLiteral("/票/b.pdf")}));
    QCOMPARE(next.invoices().at(1).facts.seller, QStringLiteral("广州丙丁服务有限公司"));
    QVERIFY(next.invoices().at(1).isTyped(FactField::Seller));
}

void WorkspaceTest::undoesWithoutAWindow()
{
    Workspace workspace;
    for (const QString &number : {QStringLiteral("20261101"), QStringLiteral("20261102"), QStringLiteral("20261103")})
        workspace.invoices().append(entry(number + QStringLiteral(".pdf"), number));
    // Pushing the command also carries it out: the count falls from three to one with no further
    // call.
    workspace.history().push(new RemoveInvoices(workspace.invoices(), {0, 2}, QStringLiteral("移除")));
    QCOMPARE(workspace.invoices().count(), 1);
    workspace.history().undo();
    QCOMPARE(workspace.invoices().count(), 3);
    // Rows 0 and 2 were taken out together. Finding the third number at row 2 shows that undo puts
    // entries back in their old places, not just anywhere in the list.
    QCOMPARE(workspace.invoices().at(2).facts.number, QStringLiteral("20261103"));
    workspace.history().redo();
    // Redo removes the same two rows again, which leaves the middle entry.
    QCOMPARE(workspace.invoices().paths(), QStringList{QStringLiteral("/票/20261102.pdf")});
}

// A batch is one step; a repeat is held back and told, and goes in only where the face
// that loads says so.
void WorkspaceTest::loadsWithoutAWindow()
{
    const QString first = Fixtures::write(dir.path(), QStringLiteral("first.pdf"), Fixtures::invoice(1));
    const QString second = Fixtures::write(dir.path(), QStringLiteral("second.pdf"), Fixtures::invoice(2));
    const QString broken = Fixtures::write(dir.path(), QStringLiteral("broken.pdf"), Fixtures::truncated());
    Workspace workspace;
    int asked = 0;
    // Four paths cover three outcomes: two files go in, the truncated one is refused, and the
    // second mention of the first file is a repeat. The first callback reports no failure for any
    // string it is given.
    const LoadOutcome outcome = workspace.loader().load(
            {first, second, broken, first}, [](const QString &) { return LoadFailure::None; }, QSize(600, 600),
            [&asked](const LoadOutcome &) {
                ++asked;
                // False keeps the repeat out of the list. It is still reported in the outcome.
                return false;
            });
    // The question is put once for the batch.
    QCOMPARE(asked, 1);
    QCOMPARE(workspace.invoices().paths(), QStringList({first, second}));
    QCOMPARE(outcome.repeats.size(), 1);
    // The row in the list of the entry that is repeated: the first file went in at row 0.
    QCOMPARE(outcome.repeats.first().repeatedRow, 0);
    QCOMPARE(outcome.report.refusedCount(), 1);
    QVERIFY(outcome.report.lines().join(QLatin1Char('\n')).contains(broken));
    // A single undo empties the list, so both files were added as one step.
    workspace.history().undo();
    QVERIFY(workspace.invoices().isEmpty());
}

void WorkspaceTest::tellsEachChangeOfTheSheetsOnce()
{
    {
        Workspace workspace;
        SheetOptions &options = workspace.sheetOptions();
        // Options outlive a workspace, and an earlier run of this test leaves 4, paste and 12
        // behind. Starting from other values makes each setting below a real change, and the spy
        // is attached afterwards so that these calls are not counted.
        options.setInvoicesPerSheet(2);
        options.setPasteSheets(false);
        options.setMarginMillimetres(PageMargins::defaultMillimetres);
        QSignalSpy changes(&options, &SheetOptions::changed);
        options.setInvoicesPerSheet(4);
        // Setting the value it already has must not be signalled, so five calls would be wrong and
        // four calls give three signals.
        options.setInvoicesPerSheet(4);
        options.setPasteSheets(true);
        options.setMarginMillimetres(12);
        QCOMPARE(changes.count(), 3);
    }
    // Kept for the next start.
    Workspace next;
    // Read from a second workspace, so the values come from what was stored and not from the
    // object that was set.
    const HandInOptions &kept = next.sheetOptions().handIn();
    QCOMPARE(kept.arrangement.invoicesPerSheet, 4);
    QCOMPARE(kept.arrangement.form, SheetForm::Paste);
    QCOMPARE(kept.marginMillimetres, 12.0);
}

// The preview follows the list and its history, as the window shows them, without one.
void WorkspaceTest::previewsTheListWithoutAWindow()
{
    Workspace workspace;
    SheetPreview preview(workspace.invoices(), workspace.sheetOptions().arrangement().invoicesPerSheet);
    // Set outright, because the stored options may hold the four to a sheet left by the test
    // before.
    preview.setArrangement({2, false, 4, SheetForm::Cut});
    preview.resize(600, 800);
    preview.show();
    // Counts the labels afresh at each call. QTRY_COMPARE calls it repeatedly while events are
    // handled, so the preview may catch up some time after the list has changed.
    const auto sheets = [&preview] { return preview.findChildren<SheetLabel *>().size(); };
    for (const QString &number : {QStringLiteral("20261101"), QStringLiteral("20261102"), QStringLiteral("20261103")})
        workspace.invoices().append(entry(number + QStringLiteral(".pdf"), number));
    // At two to a sheet, three invoices need two sheets. With two of them removed, the one left
    // needs a single sheet, and undo brings the second sheet back.
    QTRY_COMPARE(sheets(), 2);
    workspace.history().push(new RemoveInvoices(workspace.invoices(), {0, 1}, QStringLiteral("移除")));
    QTRY_COMPARE(sheets(), 1);
    workspace.history().undo();
    QTRY_COMPARE(sheets(), 2);
}

// The preview is a widget, so the test needs the application object this macro makes.
QTEST_MAIN(WorkspaceTest)
#include "tst_workspace.moc"
