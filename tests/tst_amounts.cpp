/*
 * Feeds tables of money figures, held as whole fen in qint64, to the functions that read, show,
 * add and complete them. An empty std::optional means that a figure is not known, and it must stay
 * distinct from a known zero. Each _data method fills rows that the method of the same name
 * without the suffix fetches by column name and type, so the two have to be changed together.
 */
#include "invoicefacts/invoicefacts.h"

#include <QTest>

#include <limits>
#include <optional>

// Lets QTest carry an optional amount as a column value. It stands ahead of the first addColumn
// and QFETCH that use the type.
Q_DECLARE_METATYPE(std::optional<qint64>)

// Amounts as invoices print them, their sums and how they are shown. Built with the
// undefined-behaviour sanitizer where the compiler has it: an amount that wraps stops the test.
class AmountsTest : public QObject
{
    Q_OBJECT

private slots:
    void parsesAmounts_data();
    void parsesAmounts();
    void formatsAmounts_data();
    void formatsAmounts();
    void sumsWithoutWrapping_data();
    void sumsWithoutWrapping();
    void completesTheFigureTheOthersFix_data();
    void completesTheFigureTheOthersFix();
};

void AmountsTest::parsesAmounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("fen");

    // Two decimals become the last two digits of the fen: 1,234.50 yuan is 123450.
    QTest::newRow("yuan sign, thousands") << "¥1,234.50" << std::optional<qint64>(123450);
    QTest::newRow("full-width yuan sign") << "￥264.00" << std::optional<qint64>(26400);
    QTest::newRow("red letter: minus after the sign") << "￥-100.00" << std::optional<qint64>(-10000);
    QTest::newRow("red letter: minus before the sign") << "-¥6.06" << std::optional<qint64>(-606);
    QTest::newRow("whole yuan") << "264" << std::optional<qint64>(26400);
    // A single decimal counts tenths of a yuan, so .5 is 50 fen and not 5.
    QTest::newRow("one decimal") << "1234.5" << std::optional<qint64>(123450);
    QTest::newRow("spaces around") << " ¥ 12.30 " << std::optional<qint64>(1230);
    QTest::newRow("millions") << "¥1,000,000.00" << std::optional<qint64>(100000000);
    // Separators are accepted only between groups of three digits; "12,34" has a group of two, so
    // the text gives no amount rather than 1234 yuan.
    QTest::newRow("misplaced separator") << "12,34.00" << std::optional<qint64>();
    QTest::newRow("two minus signs") << "-¥-5.00" << std::optional<qint64>();
    QTest::newRow("three decimals") << "1.234" << std::optional<qint64>();
    QTest::newRow("words") << "壹佰元整" << std::optional<qint64>();
    QTest::newRow("nothing") << "" << std::optional<qint64>();
    // The two rows from here hold the bound from both sides: 99,999,999,999,999 fen is read, and
    // one fen more, a trillion yuan, is not.
    QTest::newRow("the largest amount read") << "¥999,999,999,999.99" << std::optional<qint64>(99'999'999'999'999);
    QTest::newRow("a trillion yuan: beyond any invoice") << "¥1,000,000,000,000.00" << std::optional<qint64>();
    // Each of these wrapped round to a small or negative amount.
    QTest::newRow("18 digits with separators") << "100,000,000,000,000,000.00" << std::optional<qint64>();
    QTest::newRow("21 digits with separators") << "999,999,999,999,999,999,999.99" << std::optional<qint64>();
    // Without its sign this is 9,223,372,036,854,775,808 fen, one more than the largest qint64, so
    // the digits do not fit even though the negative value would.
    QTest::newRow("a red letter past qint64") << "-¥92,233,720,368,547,758.08" << std::optional<qint64>();
    // As fen this is 99,999,999,999,999,999, which fits a qint64. It is refused because it is over
    // the bound, with or without separators.
    QTest::newRow("15 digits without separators") << "999999999999999.99" << std::optional<qint64>();
}

void AmountsTest::parsesAmounts()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, fen);
    QCOMPARE(parseAmount(text), fen);
}

void AmountsTest::formatsAmounts_data()
{
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("plain");

    QTest::newRow("thousands") << qint64(123450) << "¥1,234.50" << "1234.50";
    QTest::newRow("cents") << qint64(5) << "¥0.05" << "0.05";
    QTest::newRow("negative") << qint64(-10000) << "-¥100.00" << "-100.00";
    QTest::newRow("millions") << qint64(123456789) << "¥1,234,567.89" << "1234567.89";
    // Negating this value overflows, so its digits cannot be had by printing a minus and then
    // formatting -fen.
    QTest::newRow("the lowest qint64, which has no positive twin")
            << std::numeric_limits<qint64>::min() << "-¥92,233,720,368,547,758.08" << "-92233720368547758.08";
}

void AmountsTest::formatsAmounts()
{
    QFETCH(qint64, fen);
    QFETCH(QString, shown);
    QFETCH(QString, plain);
    // The same fen go through both forms: one with yuan sign and separators, the other with
    // digits, point and minus alone.
    QCOMPARE(formatAmount(fen), shown);
    QCOMPARE(plainAmount(fen), plain);
}

void AmountsTest::sumsWithoutWrapping_data()
{
    QTest::addColumn<QList<qint64>>("amounts");
    QTest::addColumn<std::optional<qint64>>("sum");

    const qint64 largest = std::numeric_limits<qint64>::max();
    QTest::newRow("a month of invoices") << QList<qint64>{10600, 28250, -606} << std::optional<qint64>(38244);
    // The expected value is multiplied out here in qint64, so the bound has to stay small enough
    // for a hundred of them to fit.
    QTest::newRow("a hundred of the largest amounts") << QList<qint64>(100, maxAmountFen) << std::optional<qint64>(100 * maxAmountFen);
    QTest::newRow("past the largest qint64: unknown") << QList<qint64>{largest, 1} << std::optional<qint64>();
    // -largest is one above the lowest qint64, so adding -2 lands one below it. Adding -1 would
    // still fit.
    QTest::newRow("past the lowest qint64: unknown") << QList<qint64>{-largest, -2} << std::optional<qint64>();
    // The true sum is 1, but the second step already overflows. Once the total is empty, a later
    // amount must not bring it back.
    QTest::newRow("unknown stays unknown") << QList<qint64>{largest, 1, -largest} << std::optional<qint64>();
}

void AmountsTest::sumsWithoutWrapping()
{
    QFETCH(QList<qint64>, amounts);
    QFETCH(std::optional<qint64>, sum);

    // Starts from a known zero. An empty start would count as unknown and stay so through the
    // loop.
    std::optional<qint64> total = 0;
    for (const qint64 amount : amounts)
        total = addedAmount(total, amount);
    QCOMPARE(total, sum);
}

void AmountsTest::completesTheFigureTheOthersFix_data()
{
    using Fen = std::optional<qint64>;
    QTest::addColumn<Fen>("amount");
    QTest::addColumn<Fen>("tax");
    QTest::addColumn<Fen>("total");
    QTest::addColumn<Fen>("completedAmount");
    QTest::addColumn<Fen>("completedTax");
    QTest::addColumn<Fen>("completedTotal");

    // Default-constructed, so it holds no value; Fen(0) below is a known figure of nothing.
    const Fen none;
    QTest::newRow("all three: as they are") << Fen(100) << Fen(6) << Fen(106) << Fen(100) << Fen(6) << Fen(106);
    QTest::newRow("no tax: the total less the amount") << Fen(100) << none << Fen(106) << Fen(100) << Fen(6) << Fen(106);
    // A tax of zero is enough to work with: 106 less 0 gives an amount of 106. Were zero taken for
    // missing, two figures would be unknown and nothing could be made.
    QTest::newRow("tax *** (none): the amount is the total") << none << Fen(0) << Fen(106) << Fen(106) << Fen(0) << Fen(106);
    QTest::newRow("no total: amount plus tax") << Fen(100) << Fen(6) << none << Fen(100) << Fen(6) << Fen(106);
    // The subtraction keeps its sign: -106 less -100 is a tax of -6.
    QTest::newRow("a red-letter invoice") << Fen(-100) << none << Fen(-106) << Fen(-100) << Fen(-6) << Fen(-106);
    QTest::newRow("the total alone: nothing to make") << none << none << Fen(106) << none << none << Fen(106);
    QTest::newRow("the amount alone: nothing to make") << Fen(145631) << none << none << Fen(145631) << none << none;
    // The sum would be twice the bound, so the total stays empty and the two given figures stay as
    // they were.
    QTest::newRow("beyond any invoice: nothing made")
            << Fen(maxAmountFen) << Fen(maxAmountFen) << none << Fen(maxAmountFen) << Fen(maxAmountFen) << none;
    // Taking 1 from this total would not overflow, yet no amount is made from a total over the
    // bound.
    QTest::newRow("a total past the bound: left as it is")
            << none << Fen(1) << Fen(std::numeric_limits<qint64>::max()) << none << Fen(1)
            << Fen(std::numeric_limits<qint64>::max());
}

void AmountsTest::completesTheFigureTheOthersFix()
{
    using Fen = std::optional<qint64>;
    QFETCH(Fen, amount);
    QFETCH(Fen, tax);
    QFETCH(Fen, total);
    QFETCH(Fen, completedAmount);
    QFETCH(Fen, completedTax);
    QFETCH(Fen, completedTotal);

    InvoiceFacts facts;
    facts.amount = amount;
    facts.tax = tax;
    facts.total = total;
    facts.completeFigures();
    // The three figures are compared in each row, so a given one that was altered on the way shows
    // up too.
    QCOMPARE(facts.amount, completedAmount);
    QCOMPARE(facts.tax, completedTax);
    QCOMPARE(facts.total, completedTotal);
}

// Needs no display, as no window is made. The moc file is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(AmountsTest)
#include "tst_amounts.moc"
