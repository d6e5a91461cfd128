#include "invoicelist/invoiceworkbook.h"

#include "helperprograms/programbeside.h"
#include "invoicefacts/invoicefacts.h"
#include "invoicelist/invoicecsv.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoicesums.h"
#include "savedfiles/replacingfile.h"
#include "workbook/workbooktable.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace {

// The columns, counted from 0, of the amounts (金额, 税额, 价税合计) and of 备注.
constexpr int amountColumn = 8;
constexpr int totalColumn = amountColumn + 2;
constexpr int remarkColumn = totalColumn + 1;
constexpr int writerTimeoutMs = 60'000;

WorkbookCell text(const QString &value)
{
    return value.isEmpty() ? WorkbookCell{} : WorkbookCell{WorkbookCell::Text, value, 0, {}};
}

WorkbookCell money(const std::optional<qint64> &fen)
{
    if (!fen)
        return {};
    return {WorkbookCell::Money, formatAmount(*fen), *fen / 100.0, {}};
}

WorkbookCell date(const QString &value)
{
    const QDate day = QDate::fromString(value, Qt::ISODate);
    return day.isValid() ? WorkbookCell{WorkbookCell::Date, value, 0, day} : text(value);
}

// The sum of a column over the rows that are counted: those with a 价税合计 and not marked
// as a repeat, as the CSV sums them.
WorkbookSum countedSum(int column, int rowCount, const std::optional<qint64> &value)
{
    const int lastRow = std::max(2, rowCount + 1);
    const auto range = [lastRow](int of) {
        return QStringLiteral("%1%2:%1%3").arg(workbookColumnLetters(of)).arg(2).arg(lastRow);
    };
    const QString formula = QStringLiteral("=SUMIFS(%1,%2,\"<>\",%3,\"<>%4\")")
                                    .arg(range(column), range(totalColumn), range(remarkColumn), invoiceRemark(true));
    return {column, formula, value.value_or(0) / 100.0};
}

WorkbookTable invoiceTable(const InvoiceList &invoices)
{
    WorkbookTable table;
    table.sheetName = QStringLiteral("发票清单");
    table.header = invoiceListHeader();
    const QList<bool> repeats = repeatsOfEarlier(invoices.entries());
    for (qsizetype index = 0; index < invoices.count(); ++index) {
        const InvoiceEntry &entry = invoices.at(index);
        const InvoiceFacts &facts = entry.facts;
        table.rows.append({{WorkbookCell::Number, QString::number(index + 1), double(index + 1), {}},
                           text(QFileInfo(entry.path).fileName()), text(facts.type), text(facts.code),
                           text(facts.number), date(facts.issueDate), text(facts.seller), text(facts.buyer),
                           money(facts.amount), money(facts.tax), money(facts.total),
                           text(invoiceRemark(repeats.at(index)))});
    }
    table.totalLabel = QStringLiteral("合计");
    const InvoiceSums sums = sumsOf(invoices.entries());
    const int rowCount = int(invoices.count());
    // A sum too large to hold is left out rather than written wrong.
    for (const auto &[column, value] : {std::pair(amountColumn, sums.amount), std::pair(amountColumn + 1, sums.tax),
                                        std::pair(totalColumn, sums.total)}) {
        if (value)
            table.sums.append(countedSum(column, rowCount, value));
    }
    return table;
}

} // namespace

QByteArray invoiceListWorkbook(const InvoiceList &invoices)
{
    const QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString path = folder.filePath(QStringLiteral("list.xlsx"));
    QByteArray table;
    QDataStream out(&table, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << invoiceTable(invoices);

    QProcess writer;
    writer.start(programBeside(QStringLiteral("tavrel-workbook-writer")), {path});
    if (!writer.waitForStarted(writerTimeoutMs))
        return {};
    writer.write(table);
    writer.closeWriteChannel();
    if (!writer.waitForFinished(writerTimeoutMs)) {
        writer.kill();
        writer.waitForFinished();
        return {};
    }
    if (writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0)
        return {};
    QFile written(path);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

bool writeInvoiceListWorkbook(const QString &path, const InvoiceList &invoices)
{
    const QByteArray workbook = invoiceListWorkbook(invoices);
    const QFileInfo target(path);
    ReplacingFile file(path);
    return !workbook.isEmpty() && (!target.exists() || target.isFile()) && file.open()
           && file.device().write(workbook) == workbook.size() && file.commit();
}
