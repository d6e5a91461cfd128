/*
 * Turns the invoice list into CSV text and puts it on disk. Each row's cells pass through csvText
 * where they hold text from a file, then through csvRow, which quotes them and ends the line.
 * invoiceListCsv stacks the header, one row per entry and a closing row of sums, and encodes the
 * whole in memory; writeInvoiceListCsv touches the target only after that. The header, the entry
 * rows and the sums row must keep the same twelve columns in the same order.
 */
#include "invoicelist/invoicecsv.h"

#include "invoicelist/invoicelist.h"
#include "invoicelist/invoicesums.h"
#include "savedfiles/replacingfile.h"

#include <QFileInfo>

namespace {

QString quoted(QString field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n'))
        && !field.contains(QLatin1Char('\r')))
        return field;
    // Inner quotes are doubled before the outer pair goes on: a"b becomes "a""b". The field is
    // taken by value, so the caller's text stays as it was.
    return QLatin1Char('"') + field.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// An amount that is not known gives an empty cell, so it cannot be mistaken for zero.
QString amount(const std::optional<qint64> &fen)
{
    return fen ? plainAmount(*fen) : QString();
}

} // namespace

// Must run before csvRow's quoting, while the risky character is still the first one. Amounts do
// not go through it, so a negative figure gets no apostrophe.
QString csvText(const QString &field)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    return !field.isEmpty() && formulaStarts.contains(field.front()) ? QLatin1Char('\'') + field : field;
}

QString csvRow(const QStringList &fields)
{
    QStringList quotedFields;
    for (const QString &field : fields)
        quotedFields.append(quoted(field));
    return quotedFields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QString repeatRemark()
{
    return QStringLiteral("重复");
}

QString invoiceRemark(const InvoiceFacts &facts, bool repeat, const QString &buyerMismatch, const QString &reading)
{
    // A repeat's other marks are dropped: its row says only that it repeats.
    if (repeat)
        return repeatRemark();
    QStringList marks;
    if (!buyerMismatch.isEmpty())
        marks.append(QStringLiteral("抬头不符：") + buyerMismatch);
    if (!reading.isEmpty())
        marks.append(reading);
    if (!facts.details.isEmpty())
        marks.append(facts.details);
    return marks.join(QStringLiteral("；"));
}

QStringList invoiceListHeader()
{
    return {QStringLiteral("序号"), QStringLiteral("文件名"), QStringLiteral("发票类型"), QStringLiteral("发票代码"),
            QStringLiteral("发票号码"), QStringLiteral("开票日期"), QStringLiteral("销售方"), QStringLiteral("购买方"),
            QStringLiteral("金额"), QStringLiteral("税额"), QStringLiteral("价税合计"), QStringLiteral("备注")};
}

QByteArray invoiceListCsv(const InvoiceList &invoices)
{
    QString csv = csvRow(invoiceListHeader());
    // Worked out once for the whole list; the flags line up with the rows by index.
    const QList<bool> repeats = repeatsOfEarlier(invoices.entries());
    for (qsizetype index = 0; index < invoices.count(); ++index) {
        const InvoiceEntry &entry = invoices.at(index);
        const InvoiceFacts &facts = entry.facts;
        csv += csvRow({QString::number(index + 1), csvText(QFileInfo(entry.path).fileName()), csvText(facts.type),
                       csvText(facts.code), csvText(facts.number), csvText(facts.issueDate), csvText(facts.seller),
                       csvText(facts.buyer), amount(facts.amount), amount(facts.tax), amount(facts.total),
                       csvText(invoiceRemark(facts, repeats.at(index), invoices.buyerMismatchOf(entry), entryRemark(entry)))});
    }
    // A sum too large to hold is left empty rather than written wrong.
    const InvoiceSums sums = sumsOf(invoices.entries());
    // The label and seven empty cells fill the eight columns before 金额, so each sum stands under
    // its own column.
    csv += csvRow({QStringLiteral("合计"), {}, {}, {}, {}, {}, {}, {}, amount(sums.amount), amount(sums.tax),
                   amount(sums.total), partsRemark(sums)});
    return QByteArrayLiteral("\xef\xbb\xbf") + csv.toUtf8();
}

bool writeInvoiceListCsv(const QString &path, const InvoiceList &invoices)
{
    const QByteArray csv = invoiceListCsv(invoices);
    const QFileInfo target(path);
    ReplacingFile file(path);
    // The tests run left to right and stop at the first failure: a path that exists but is no
    // file, such as a folder, is refused before opening, and a short write never reaches commit.
    return (!target.exists() || target.isFile()) && file.open() && file.device().write(csv) == csv.size()
           && file.commit();
}
