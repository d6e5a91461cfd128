/*
 * Checks the invoice list as a Qt item model together with the code built on it: row and change
 * signals, sums and their CSV row, sorting and moving, undo, OCR facts that arrive late, and
 * telling tickets from invoices. Qt Test calls the private slots of one test class; a slot with a
 * _data partner runs once per row of the table that partner fills. The tests build their own
 * lists, so none depends on another having run. Small helpers reduce a list to its paths and
 * images to their identities, so one comparison covers both content and order. Amounts are
 * integers in hundredths: 10600 comes out in the CSV as 106.00.
 */
#include "invoicelist/invoicecsv.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoicesums.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "tests/support/fixtures.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <optional>

namespace {

InvoiceImage invoiceOf(const QColor &colour)
{
    return InvoiceImage::fromImage(Fixtures::solidImage(QSize(40, 20), colour), QSize(20, 10));
}

// Keeps list order and repeated paths, so comparing the result also shows which of two entries
// with one path is left.
QStringList pathsOf(const InvoiceList &list)
{
    QStringList paths;
    for (const InvoiceEntry &entry : list.entries())
        paths.append(entry.path);
    return paths;
}

// Compares images by identity instead of pixels, which tells whether the list still holds the very
// image it was given and not merely one that looks alike.
QList<const void *> identitiesOf(const QList<InvoiceImage> &images)
{
    QList<const void *> identities;
    for (const InvoiceImage &image : images)
        identities.append(image.identity());
    return identities;
}

// A list of entries named by paths, each with the facts given, watched by Qt's model tester.
struct TestedList
{
    explicit TestedList(const QStringList &paths, const QList<InvoiceFacts> &facts = {})
    {
        // value(index) gives default facts past the end of the list, so facts may be shorter than
        // paths or left out altogether.
        for (qsizetype index = 0; index < paths.size(); ++index)
            list.append(InvoiceEntry{paths.at(index), invoiceOf(Qt::red), facts.value(index), {}, false, 0});
    }

    // The order of these two members matters: the tester is built on a finished list and destroyed
    // before it. Both exist before the constructor's body runs, so the tester also watches the
    // appends there.
    InvoiceList list;
    QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// An empty date or seller and a total of std::nullopt stand for facts that were not read, which is
// what the sort tests need. The total is in hundredths, so 5000 means 50.00.
InvoiceFacts factsOf(const QString &date, std::optional<qint64> total, const QString &seller = {})
{
    InvoiceFacts facts;
    facts.issueDate = date;
    facts.total = total;
    facts.seller = seller;
    return facts;
}

} // namespace

Q_DECLARE_METATYPE(QList<qsizetype>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class InvoiceListTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds tests by these declarations and pairs a table with its test by name alone, so
    // a slot and its _data partner must be renamed together. A test not declared among the private
    // slots is not run.
    void tellsTicketsFromInvoices_data();
    void tellsTicketsFromInvoices();
    void removingAnEntryKeepsTheOthersInOrder_data();
    void removingAnEntryKeepsTheOthersInOrder();
    void removingAPathTakesEachOfItsEntries();
    void aBatchAnnouncesOneChange();
    void clearingResets();
    void latestImageOfEachPath();
    void sumsTooLargeToHoldAreUnknown();
    void sumsAddUpOrSayWhatTheyLeaveOut_data();
    void sumsAddUpOrSayWhatTheyLeaveOut();
    void movesRowsBeforeADestination_data();
    void movesRowsBeforeADestination();
    void sortsWithMissingFactsLast_data();
    void sortsWithMissingFactsLast();
    void undoGivesBackEachStep();
    void historyKeepsTheNewestStepsWithinItsLimits_data();
    void historyKeepsTheNewestStepsWithinItsLimits();
    void takesOcrFactsUnderTypedOnes();
};

void InvoiceListTest::removingAnEntryKeepsTheOthersInOrder_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("remaining");

    // Removal goes by index, not by path. The two rows with a repeated path tell these apart:
    // taking out index 0 of a, b, a must leave b, a, and taking out index 2 must leave a, b.
    QTest::newRow("c, b, a less b") << QStringList{"c", "b", "a"} << 1 << QStringList{"c", "a"};
    QTest::newRow("a, b, a less the first a: the second stays")
            << QStringList{"a", "b", "a"} << 0 << QStringList{"b", "a"};
    QTest::newRow("a, b, a less the second a") << QStringList{"a", "b", "a"} << 2 << QStringList{"a", "b"};
}

void InvoiceListTest::removingAnEntryKeepsTheOthersInOrder()
{
    QFETCH(QStringList, paths);
    QFETCH(int, removed);
    QFETCH(QStringList, remaining);

    InvoiceList list;
    QList<InvoiceImage> images;
    for (const QString &path : paths) {
        // The hue comes from the number of images so far: 0, 100, 200 for three paths. Hues end at
        // 359, so a row of five paths would ask for 400 and get an invalid colour.
        images.append(invoiceOf(QColor::fromHsv(int(images.size()) * 100, 255, 255)));
        list.append(path, images.last());
    }
    QSignalSpy removedSpy(&list, &InvoiceList::rowsRemoved);
    QSignalSpy changedSpy(&list, &InvoiceList::changed);
    list.removeAt(removed);

    QCOMPARE(pathsOf(list), remaining);
    // The same removal is made in the test's own list of images, so the comparison below fails if
    // a path went but the image of a neighbour went with it.
    images.removeAt(removed);
    QCOMPARE(identitiesOf(list.images()), identitiesOf(images));
    QCOMPARE(removedSpy.count(), 1);
    // Argument 0 of rowsRemoved is the parent index and argument 1 the first row removed.
    QCOMPARE(removedSpy.at(0).at(1).toInt(), removed);
    QCOMPARE(changedSpy.count(), 1);
}

void InvoiceListTest::removingAPathTakesEachOfItsEntries()
{
    InvoiceList list;
    for (const char *path : {"a", "b", "a", "c"})
        list.append(QLatin1String(path), invoiceOf(Qt::red));
    // The spies are made after the list is filled, so the signals of the four appends are not in
    // their counts.
    QSignalSpy removedSpy(&list, &InvoiceList::rowsRemoved);
    QSignalSpy changedSpy(&list, &InvoiceList::changed);

    QVERIFY(list.removePath(QStringLiteral("a")));
    QCOMPARE(pathsOf(list), QStringList({"b", "c"}));
    // From the back, so that each index names the entry as the observers still have it.
    QCOMPARE(removedSpy.count(), 2);
    // In a, b, a, c the entry at 2 goes first, which leaves the one at 0 where it was. Going from
    // the front would have reported 0 and then 1, since the second a would have moved up.
    QCOMPARE(removedSpy.at(0).at(1).toInt(), 2);
    QCOMPARE(removedSpy.at(1).at(1).toInt(), 0);
    QCOMPARE(changedSpy.count(), 1);

    // With no such path left the call returns false and sends no changed, so the count stays at
    // the one from the first call.
    QVERIFY(!list.removePath(QStringLiteral("a")));
    QCOMPARE(changedSpy.count(), 1);
}

void InvoiceListTest::aBatchAnnouncesOneChange()
{
    InvoiceList list;
    QSignalSpy addedSpy(&list, &InvoiceList::rowsInserted);
    QSignalSpy changedSpy(&list, &InvoiceList::changed);
    {
        // The change is announced when the batch is destroyed, so the braces set the moment. The
        // batch needs a name: an unnamed temporary would end on this same line and hold nothing
        // back.
        const InvoiceList::Batch batch(list);
        list.append(QStringLiteral("a"), invoiceOf(Qt::red));
        list.append(QStringLiteral("b"), invoiceOf(Qt::green));
        QCOMPARE(addedSpy.count(), 2); // each entry is announced as it comes
        QCOMPARE(changedSpy.count(), 0);
    }
    QCOMPARE(changedSpy.count(), 1);

    // A batch that changes nothing announces nothing.
    { const InvoiceList::Batch batch(list); }
    QCOMPARE(changedSpy.count(), 1);
}

void InvoiceListTest::clearingResets()
{
    InvoiceList list;
    list.append(QStringLiteral("a"), invoiceOf(Qt::red));
    QSignalSpy resetSpy(&list, &InvoiceList::modelReset);
    QSignalSpy changedSpy(&list, &InvoiceList::changed);
    list.clear();
    QVERIFY(list.isEmpty());
    // Clearing is announced as one model reset, and still as one changed for observers that only
    // follow that signal.
    QCOMPARE(resetSpy.count(), 1);
    QCOMPARE(changedSpy.count(), 1);
}

void InvoiceListTest::latestImageOfEachPath()
{
    InvoiceList list;
    const InvoiceImage first = invoiceOf(Qt::red);
    const InvoiceImage second = invoiceOf(Qt::green);
    list.append(QStringLiteral("b"), first);
    list.append(QStringLiteral("a"), first);
    list.append(QStringLiteral("b"), second);
    const QMap<QString, InvoiceImage> byPath = list.latestImageByPath();
    // QMap sorts its keys, so a comes before b although b was added first. The order of adding
    // matters only between entries of one path, where the later image replaces the earlier.
    QCOMPARE(byPath.keys(), QStringList({"a", "b"}));
    QCOMPARE(byPath.value(QStringLiteral("b")).identity(), second.identity());
}

void InvoiceListTest::sumsTooLargeToHoldAreUnknown()
{
    InvoiceList list;
    // The first total is the largest a qint64 holds, so adding the second, 100, cannot be
    // represented.
    for (const qint64 total : {std::numeric_limits<qint64>::max(), qint64(100)}) {
        InvoiceFacts facts;
        facts.total = total;
        list.append(InvoiceEntry{QStringLiteral("a.pdf"), invoiceOf(Qt::red), facts, {}, false, 0});
    }

    // Unknown, not wrapped round to a negative sum.
    QCOMPARE(sumsOf(list.entries()).total, std::optional<qint64>());
    const QStringList lines = QString::fromUtf8(invoiceListCsv(list)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.at(3), QStringLiteral("合计,,,,,,,,0.00,0.00,,金额、税额不含 2 张只识别出价税合计的发票"));
}

using Figures = std::array<std::optional<qint64>, 3>; // 金额, 税额, 价税合计

void InvoiceListTest::sumsAddUpOrSayWhatTheyLeaveOut_data()
{
    QTest::addColumn<QList<Figures>>("invoices");
    QTest::addColumn<QStringList>("sumRow"); // the CSV's 金额, 税额, 价税合计 and 备注 of its 合计 row

    const std::optional<qint64> none;
    // Each group of three is amount, tax, total. Here 10000 + 20000 gives 300.00, 600 + 1200 gives
    // 18.00 and 10600 + 21200 gives 318.00, with nothing to note.
    QTest::newRow("all three read") << QList<Figures>{{10000, 600, 10600}, {20000, 1200, 21200}}
                                    << QStringList{"300.00", "18.00", "318.00", ""};
    // Two known figures give the third: with a tax of 0 the amount is 10600 - 0, so the invoice
    // counts in all three sums. The next row does the same for the tax, 10600 - 10000 = 600.
    QTest::newRow("tax printed ***: the amount is the total")
            << QList<Figures>{{none, 0, 10600}} << QStringList{"106.00", "0.00", "106.00", ""};
    QTest::newRow("amount read, tax not: the total less the amount")
            << QList<Figures>{{10000, none, 10600}} << QStringList{"100.00", "6.00", "106.00", ""};
    // One figure cannot be split in two, so the 5000 goes into the total only: 10600 + 5000 =
    // 156.00, beside 100.00 and 6.00 from the first invoice. The note accounts for the 50.00
    // between them.
    QTest::newRow("only a total: left out of 金额 and 税额, and said")
            << QList<Figures>{{10000, 600, 10600}, {none, none, 5000}}
            << QStringList{"100.00", "6.00", "156.00", "金额、税额不含 1 张只识别出价税合计的发票"};
    // Without a total the amount of 145631 is not counted either. Adding it would make 金额 larger
    // than 价税合计 with no note to explain it.
    QTest::newRow("an amount without a total: counted nowhere")
            << QList<Figures>{{145631, none, none}} << QStringList{"0.00", "0.00", "0.00", ""};
}

void InvoiceListTest::sumsAddUpOrSayWhatTheyLeaveOut()
{
    QFETCH(QList<Figures>, invoices);
    QFETCH(QStringList, sumRow);

    InvoiceList list;
    for (const Figures &figures : invoices) {
        InvoiceFacts facts;
        facts.number = QString::number(list.count() + 1);
        facts.amount = figures.at(0);
        facts.tax = figures.at(1);
        facts.total = figures.at(2);
        list.append(InvoiceEntry{QStringLiteral("%1.pdf").arg(list.count()), invoiceOf(Qt::red), facts, {}, false, 0});
    }
    const InvoiceSums sums = sumsOf(list.entries());
    // What 金额 and 税额 leave out is the total of the invoices said to be left out.
    qint64 leftOut = 0;
    // The facts are read back from the list, not from the row's figures. For {none, 0, 10600} the
    // amount sum is already 10600, so the check below holds only if the stored entry has its
    // amount filled in and adds nothing here.
    for (const InvoiceEntry &entry : list.entries()) {
        if (entry.facts.total && (!entry.facts.amount || !entry.facts.tax))
            leftOut += *entry.facts.total;
    }
    // For the row with a lone total this is 10000 + 600 + 5000 = 15600. All three sums must be
    // known here, since they are dereferenced.
    QCOMPARE(*sums.amount + *sums.tax + leftOut, *sums.total);
    const QStringList lines = QString::fromUtf8(invoiceListCsv(list)).split(QStringLiteral("\r\n"));
    // The header and the invoices come first, so the sum row is at size + 1. mid(8) skips its
    // first eight fields and leaves the four the table lists; the note can be split this way
    // because it uses 、 and no ASCII comma.
    QCOMPARE(lines.at(invoices.size() + 1).split(QLatin1Char(',')).mid(8), sumRow);
}

void InvoiceListTest::movesRowsBeforeADestination_data()
{
    QTest::addColumn<QList<qsizetype>>("rows");
    // Values in a test row must have exactly the column's type, so the rows below write
    // qsizetype(1) and not a bare 1, which would be an int.
    QTest::addColumn<qsizetype>("destination");
    QTest::addColumn<QStringList>("order");

    // The destination is a gap in the list as it stands before the move. Moving row 2 up by one
    // therefore takes destination 1, but moving row 1 down by one takes 3, the gap after its lower
    // neighbour; 2 would leave it in place. The end of five rows is 5.
    QTest::newRow("one row up by one") << QList<qsizetype>{2} << qsizetype(1) << QStringList{"a", "c", "b", "d", "e"};
    QTest::newRow("one row down by one") << QList<qsizetype>{1} << qsizetype(3) << QStringList{"a", "c", "b", "d", "e"};
    QTest::newRow("the first to the end") << QList<qsizetype>{0} << qsizetype(5) << QStringList{"b", "c", "d", "e", "a"};
    // Rows 0 and 4 go before c, the entry at 2, and keep their order among themselves: b, then a
    // and e, then c and d.
    QTest::newRow("rows apart, gathered in the middle")
            << QList<qsizetype>{0, 4} << qsizetype(2) << QStringList{"b", "a", "e", "c", "d"};
    QTest::newRow("onto themselves: nothing moves") << QList<qsizetype>{1, 2} << qsizetype(2) << QStringList{"a", "b", "c", "d", "e"};
}

void InvoiceListTest::movesRowsBeforeADestination()
{
    QFETCH(QList<qsizetype>, rows);
    QFETCH(qsizetype, destination);
    QFETCH(QStringList, order);

    TestedList tested({"a", "b", "c", "d", "e"});
    QSignalSpy changedSpy(&tested.list, &InvoiceList::changed);
    tested.list.move(rows, destination);
    QCOMPARE(pathsOf(tested.list), order);
    // One changed is expected for each row of the table, including the one in which the order
    // stays as it was.
    QCOMPARE(changedSpy.count(), 1);
    // The order that undoes it gives the list back.
    tested.list.reorder(inverseOrder(movedOrder(5, rows, destination)));
    QCOMPARE(pathsOf(tested.list), QStringList({"a", "b", "c", "d", "e"}));
}

void InvoiceListTest::sortsWithMissingFactsLast_data()
{
    // The sort key travels as an int and is cast back in the test.
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("order");

    // The facts are set up in the test: a has 2025-03-08 and c has 2024-12-31, so c leads. b and d
    // have no date and keep the order in which they were added.
    QTest::newRow("by date, undated last in added order") << int(SortKey::IssueDate) << QStringList{"c", "a", "b", "d"};
    QTest::newRow("by amount, unknown last") << int(SortKey::Total) << QStringList{"b", "d", "a", "c"};
    // The sellers begin with bei (a), guang (c) and shang (b); d has none and goes last.
    QTest::newRow("by seller, pinyin") << int(SortKey::Seller) << QStringList{"a", "c", "b", "d"};
    QTest::newRow("by file name, 2 before 10") << int(SortKey::FileName) << QStringList{"a", "b", "c", "d"};
}

void InvoiceListTest::sortsWithMissingFactsLast()
{
    QFETCH(int, key);
    QFETCH(QStringList, order);

    const QList<InvoiceFacts> facts{factsOf(QStringLiteral("2025-03-08"), std::nullopt, QStringLiteral("北京公司")),
                                    factsOf({}, 100, QStringLiteral("上海公司")),
                                    factsOf(QStringLiteral("2024-12-31"), std::nullopt, QStringLiteral("广州公司")),
                                    factsOf({}, 5000)};
    TestedList tested({"a", "b", "c", "d"}, facts);
    // Names that sort differently as text: 发票2 before 发票10.
    const QStringList names{"发票1.pdf", "发票2.pdf", "发票10.pdf", "收据.pdf"};
    // Only this copy gets the file names. The list keeps its letters, so the rows that sortedOrder
    // returns can be turned back into a to d, whatever the key.
    QList<InvoiceEntry> entries = tested.list.entries();
    for (qsizetype index = 0; index < entries.size(); ++index)
        entries[index].path = SortKey(key) == SortKey::FileName ? names.at(index) : entries.at(index).path;
    QStringList sorted;
    // sortedOrder returns row numbers and moves nothing: its first value is the row that should
    // come first.
    for (const qsizetype row : sortedOrder(entries, SortKey(key)))
        sorted.append(pathsOf(tested.list).at(row));
    QCOMPARE(sorted, order);
}

void InvoiceListTest::undoGivesBackEachStep()
{
    TestedList tested({"a", "b", "c", "d"});
    InvoiceList &list = tested.list;
    // Declared after the tested list, so the history and its commands are destroyed while the list
    // they work on still exists.
    UndoHistory stack;
    list.append(QStringLiteral("e"), invoiceOf(Qt::blue));
    // The entry is already in the list when its command is pushed, so this push must not add it
    // again; the comparison after the move would show a second e. The moves and removals below do
    // take effect by being pushed.
    stack.push(new AddInvoices(list, {4}));
    stack.push(new MoveInvoices(list, {4}, 0));
    QCOMPARE(pathsOf(list), QStringList({"e", "a", "b", "c", "d"}));
    // Rows are those of the list at the time of the push: in e, a, b, c, d rows 1 and 3 are a and
    // c. That is why steps can only be undone from the newest back.
    stack.push(new RemoveInvoices(list, {1, 3}, QStringLiteral("删除")));
    QCOMPARE(pathsOf(list), QStringList({"e", "b", "d"}));
    stack.push(new RemoveInvoices(list, {0, 1, 2}, QStringLiteral("清空")));
    QVERIFY(list.isEmpty());

    stack.undo(); // the clearing
    QCOMPARE(pathsOf(list), QStringList({"e", "b", "d"}));
    stack.undo(); // the removal
    QCOMPARE(pathsOf(list), QStringList({"e", "a", "b", "c", "d"}));
    stack.undo(); // the move
    QCOMPARE(pathsOf(list), QStringList({"a", "b", "c", "d", "e"}));
    stack.undo(); // the batch
    QCOMPARE(pathsOf(list), QStringList({"a", "b", "c", "d"}));
    // Redoing all four steps ends with the clearing, so the list is empty again. It also has to
    // bring back e, which the add command did not insert when it was pushed.
    while (stack.canRedo())
        stack.redo();
    QVERIFY(list.isEmpty());
    // Two undos take back the clearing and the removal, and show that steps can still be undone
    // after having been redone.
    stack.undo();
    stack.undo();
    QCOMPARE(pathsOf(list), QStringList({"e", "a", "b", "c", "d"}));
}

void InvoiceListTest::historyKeepsTheNewestStepsWithinItsLimits_data()
{
    QTest::addColumn<int>("stepLimit");
    QTest::addColumn<double>("pagesOfBytes"); // the byte limit, in removed pages
    QTest::addColumn<int>("removals");
    QTest::addColumn<int>("steps"); // kept, the two moves before the removals included
    QTest::addColumn<int>("kept");  // removals that can be undone

    QTest::newRow("within both limits: every step kept") << 10 << 10.0 << 5 << 7 << 5;
    // Seven steps are pushed and three may stay, so four go: both moves, then the removals of a
    // and b. Those of c, d and e can still be undone.
    QTest::newRow("more steps than the limit: the oldest dropped") << 3 << 100.0 << 5 << 3 << 3;
    // Three pages exceed 2.5 and two do not, so two removals stay.
    QTest::newRow("more pages than the byte limit: the oldest dropped") << 100 << 2.5 << 5 << 2 << 2;
    // Even one page is over a limit of half a page, yet the newest step is kept, so that the last
    // removal can be undone.
    QTest::newRow("one step larger than the byte limit: still undoable") << 100 << 0.5 << 3 << 1 << 1;
}

void InvoiceListTest::historyKeepsTheNewestStepsWithinItsLimits()
{
    QFETCH(int, stepLimit);
    QFETCH(double, pagesOfBytes);
    QFETCH(int, removals);
    QFETCH(int, steps);
    QFETCH(int, kept);

    const QStringList paths({"a", "b", "c", "d", "e", "f"});
    TestedList tested(paths);
    InvoiceList &list = tested.list;
    // One page stands for all: the tested list makes its images alike in size and colour. It must
    // be measured before the removals take entries away.
    const qint64 pageBytes = list.at(0).image.keptBytes();
    UndoHistory history;
    history.setLimits(stepLimit, qint64(pagesOfBytes * pageBytes));
    // Moves keep no pages, but are older: they go first whichever limit is passed.
    history.push(new MoveInvoices(list, {0}, 1));
    // Row 0 placed before row 1 is where it already stands, so these moves fill the history
    // without changing the order that the last comparison relies on.
    history.push(new MoveInvoices(list, {0}, 1));
    for (int removal = 0; removal < removals; ++removal)
        history.push(new RemoveInvoices(list, {0}, QStringLiteral("删除")));

    QCOMPARE(history.count(), steps);
    // The larger of the two is the bound because a single step may exceed the limit: at half a
    // page the history still holds one whole page.
    QVERIFY(history.keptBytes() <= std::max(qint64(pagesOfBytes * pageBytes), pageBytes));
    // With a limit of three steps the removals leave only f; undoing gives back e, d and c, and c,
    // d, e, f is paths.mid(5 - 3).
    while (history.canUndo())
        history.undo();
    // The newest removals come back, the older ones stay removed.
    QCOMPARE(pathsOf(list), paths.mid(removals - kept));
}

// What OCR reads comes late: it fills what was not read, under what the user typed
// meanwhile, on every row of the page and no other.
void InvoiceListTest::takesOcrFactsUnderTypedOnes()
{
    InvoiceList list;
    const InvoiceImage photo = invoiceOf(Qt::red);
    InvoiceEntry waiting{QStringLiteral("photo.jpg"), photo, {}, {}, false, 0};
    waiting.facts.number = QStringLiteral("12345678"); // from its QR code
    waiting.ocrState = OcrState::Pending;
    list.append(waiting);
    // Both rows hold the same image and so share its identity, by which the OCR result finds them.
    // The third row differs in its image only.
    list.append(waiting); // the same page added again
    InvoiceEntry other = waiting;
    other.image = invoiceOf(Qt::blue);
    list.append(other);
    // Typed on row 1 alone and before the OCR result comes, so that the two rows of one page must
    // end with different totals.
    list.setTypedFacts({1}, {withTypedFact({}, FactField::Total, QStringLiteral("99.00"))});

    InvoiceFacts read;
    read.number = QStringLiteral("12345679"); // misread: the QR code's word stands
    read.amount = 100000;
    read.tax = 6000;
    read.total = 106000;
    list.takeOcrFacts(photo.identity(), OcrReading{OcrFacts{read, OcrReader::TextLineModels}});

    QCOMPARE(list.at(0).facts.number, QStringLiteral("12345678"));
    QCOMPARE(list.at(0).facts.total, std::optional<qint64>(106000));
    QCOMPARE(int(list.at(0).ocrState), int(OcrState::Read));
    QCOMPARE(int(list.at(0).ocrReader), int(OcrReader::TextLineModels));
    QVERIFY(list.data(list.index(0), Qt::ToolTipRole).toString().contains(QStringLiteral("PP-OCR")));
    // The typed 99.00 is what counts, while the 106000 that was read is kept beside it in
    // readFacts and not lost.
    QCOMPARE(list.at(1).facts.total, std::optional<qint64>(9900));
    QCOMPARE(list.at(1).readFacts.total, std::optional<qint64>(106000));
    // The row with the other image is untouched and is the one still pending.
    QCOMPARE(int(list.at(2).ocrState), int(OcrState::Pending));
    QCOMPARE(list.ocrPendingCount(), 1);

    // A failure ends the waiting as well: the state becomes Failed, the tooltip gives the reason
    // and the reader, no total appears and the pending count drops to 0.
    list.takeOcrFacts(list.at(2).image.identity(), OcrReading{std::nullopt, OcrFailure::OutOfMemory, OcrReader::Tesseract});
    QCOMPARE(int(list.at(2).ocrState), int(OcrState::Failed));
    QVERIFY(list.data(list.index(2), Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("识别失败：所需内存超过允许的上限（用 Tesseract 识别）")));
    QVERIFY(!list.at(2).facts.total);
    QCOMPARE(list.ocrPendingCount(), 0);
}

// 票种 at 200 dpi: a page of 70 x 35 mm is a ticket's size, 240 x 140 mm an invoice's.
void InvoiceListTest::tellsTicketsFromInvoices_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("hasTax");
    QTest::addColumn<std::optional<bool>>("corrected");
    QTest::addColumn<bool>("ticket");
    QTest::addColumn<QString>("from"); // "page", "picture" (a photo's or screenshot's pixels), "QR code" (a page with one)

    // In pixels at that resolution: 551 / 200 x 25.4 is about 70 mm, and 1890 / 200 x 25.4 about
    // 240 mm.
    const QSize small(551, 276), large(1890, 1102);
    QTest::newRow("small, nothing read") << small << "" << "" << false << std::optional<bool>() << true << QStringLiteral("page");
    QTest::newRow("large, nothing read") << large << "" << "" << false << std::optional<bool>() << false << QStringLiteral("page");
    QTest::newRow("large, a railway ticket") << large << "电子发票（铁路电子客票）" << "" << false << std::optional<bool>() << true << QStringLiteral("page");
    // Size decides only while nothing that was read speaks against it. This title, a tax or a
    // number of 20 digits makes a small page an invoice, but a number of 8 digits leaves it a
    // ticket.
    QTest::newRow("small, a 专票 by its title") << small << "增值税专用发票" << "" << false << std::optional<bool>() << false << QStringLiteral("page");
    QTest::newRow("small, its tax read") << small << "" << "12345678" << true << std::optional<bool>() << false << QStringLiteral("page");
    QTest::newRow("small, a fully digital number") << small << "" << "25442000000123456789" << false
                                                   << std::optional<bool>() << false << QStringLiteral("page");
    QTest::newRow("small, a taxi's number") << small << "" << "12345678" << false << std::optional<bool>() << true << QStringLiteral("page");
    QTest::newRow("corrected to an invoice") << small << "" << "" << false << std::optional<bool>(false) << false << QStringLiteral("page");
    // The pixels of a picture do not give the paper's size, so a small one with nothing read is
    // not taken for a ticket. Words still count, as the next row shows.
    QTest::newRow("a small screenshot of an e-invoice, nothing read")
            << small << "" << "" << false << std::optional<bool>() << false << QStringLiteral("picture");
    QTest::newRow("a photo of a taxi's receipt, by its words") << large << "出租车发票" << "" << false << std::optional<bool>()
                                                                << true << QStringLiteral("picture");
    QTest::newRow("small, with an invoice's QR code") << small << "" << "" << false << std::optional<bool>() << false
                                                       << QStringLiteral("QR code");
    QTest::newRow("corrected to a ticket") << large << "增值税普通发票" << "" << false << std::optional<bool>(true) << true << QStringLiteral("page");
}

void InvoiceListTest::tellsTicketsFromInvoices()
{
    QFETCH(QSize, page);
    QFETCH(QString, type);
    QFETCH(QString, number);
    QFETCH(bool, hasTax);
    QFETCH(std::optional<bool>, corrected);
    QFETCH(bool, ticket);
    QFETCH(QString, from);

    InvoiceEntry entry{QStringLiteral("/票/a.pdf"), InvoiceImage::fromImage(Fixtures::solidImage(page, Qt::white), QSize(20, 10)),
                       {}, {}, false, 0};
    entry.fromPicture = from == QStringLiteral("picture");
    // The code and number go into qrFacts only, while type and number in facts stay empty, so the
    // small page can be an invoice only on account of its QR code.
    if (from == QStringLiteral("QR code")) {
        entry.qrFacts.code = QStringLiteral("044031900111");
        entry.qrFacts.number = QStringLiteral("20261107");
    }
    entry.facts.type = type;
    entry.facts.number = number;
    if (hasTax)
        entry.facts.tax = 600;
    // Empty leaves the decision to isTicket; a value overrides it in either direction, against a
    // small page as well as against an invoice's title.
    entry.ticket = corrected;
    QCOMPARE(isTicket(entry), ticket);
}

// Starts a QCoreApplication and no GUI application, so tests here cannot use widgets or QPixmap.
// The include below is needed because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(InvoiceListTest)
#include "tst_invoicelist.moc"
