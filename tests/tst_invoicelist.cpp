#include "invoicelist/invoicecsv.h"
#include "invoicelist/invoicelist.h"
#include "tests/support/fixtures.h"

#include <QSignalSpy>
#include <QTest>

namespace {

InvoiceImage invoiceOf(const QColor &colour)
{
    return InvoiceImage::fromImage(Fixtures::solidImage(QSize(40, 20), colour), QSize(20, 10));
}

QStringList pathsOf(const InvoiceList &list)
{
    QStringList paths;
    for (const InvoiceEntry &entry : list.entries())
        paths.append(entry.path);
    return paths;
}

QList<const void *> identitiesOf(const QList<InvoiceImage> &images)
{
    QList<const void *> identities;
    for (const InvoiceImage &image : images)
        identities.append(image.identity());
    return identities;
}

} // namespace

class InvoiceListTest : public QObject
{
    Q_OBJECT

private slots:
    void removingAnEntryKeepsTheOthersInOrder_data();
    void removingAnEntryKeepsTheOthersInOrder();
    void removingAPathTakesEachOfItsEntries();
    void aBatchAnnouncesOneChange();
    void clearingResets();
    void latestImageOfEachPath();
    void sumsTooLargeToHoldAreUnknown();
};

void InvoiceListTest::removingAnEntryKeepsTheOthersInOrder_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("remaining");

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
        images.append(invoiceOf(QColor::fromHsv(int(images.size()) * 100, 255, 255)));
        list.append(path, images.last());
    }
    QSignalSpy removedSpy(&list, &InvoiceList::removed);
    QSignalSpy changedSpy(&list, &InvoiceList::changed);
    list.removeAt(removed);

    QCOMPARE(pathsOf(list), remaining);
    images.removeAt(removed);
    QCOMPARE(identitiesOf(list.images()), identitiesOf(images));
    QCOMPARE(removedSpy.count(), 1);
    QCOMPARE(removedSpy.at(0).at(0).value<qsizetype>(), qsizetype(removed));
    QCOMPARE(changedSpy.count(), 1);
}

void InvoiceListTest::removingAPathTakesEachOfItsEntries()
{
    InvoiceList list;
    for (const char *path : {"a", "b", "a", "c"})
        list.append(QLatin1String(path), invoiceOf(Qt::red));
    QSignalSpy removedSpy(&list, &InvoiceList::removed);
    QSignalSpy changedSpy(&list, &InvoiceList::changed);

    QVERIFY(list.removePath(QStringLiteral("a")));
    QCOMPARE(pathsOf(list), QStringList({"b", "c"}));
    // From the back, so that each index names the entry as the observers still have it.
    QCOMPARE(removedSpy.count(), 2);
    QCOMPARE(removedSpy.at(0).at(0).value<qsizetype>(), 2);
    QCOMPARE(removedSpy.at(1).at(0).value<qsizetype>(), 0);
    QCOMPARE(changedSpy.count(), 1);

    QVERIFY(!list.removePath(QStringLiteral("a")));
    QCOMPARE(changedSpy.count(), 1);
}

void InvoiceListTest::aBatchAnnouncesOneChange()
{
    InvoiceList list;
    QSignalSpy addedSpy(&list, &InvoiceList::added);
    QSignalSpy changedSpy(&list, &InvoiceList::changed);
    {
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
    QSignalSpy resetSpy(&list, &InvoiceList::reset);
    QSignalSpy changedSpy(&list, &InvoiceList::changed);
    list.clear();
    QVERIFY(list.isEmpty());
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
    QCOMPARE(byPath.keys(), QStringList({"a", "b"}));
    QCOMPARE(byPath.value(QStringLiteral("b")).identity(), second.identity());
}

void InvoiceListTest::sumsTooLargeToHoldAreUnknown()
{
    InvoiceList list;
    for (const qint64 total : {std::numeric_limits<qint64>::max(), qint64(100)}) {
        InvoiceFacts facts;
        facts.total = total;
        list.append(InvoiceEntry{QStringLiteral("a.pdf"), invoiceOf(Qt::red), facts, {}, false});
    }

    // Unknown, not wrapped round to a negative sum.
    QCOMPARE(list.knownTotal(), std::optional<qint64>());
    const QStringList lines = QString::fromUtf8(invoiceListCsv(list)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.at(3), QStringLiteral("合计,,,,,,,,0.00,0.00,"));
}

QTEST_GUILESS_MAIN(InvoiceListTest)
#include "tst_invoicelist.moc"
