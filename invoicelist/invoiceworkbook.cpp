/*
 * Turns the invoice list into the bytes of an Excel workbook by way of a separate writer program,
 * and saves such bytes to a file. Making a WorkbookRun lays the list out as a table and serialises
 * it; run() then feeds this to the program's standard input and collects the workbook from its
 * standard output. As run() reads only what the constructor stored, the list may change meanwhile.
 * A run that fails, is stopped or takes too long gives an empty array, which
 * saveInvoiceListWorkbook refuses to write.
 */
#include "invoicelist/invoiceworkbook.h"

#include "helperprograms/helperlifetime.h"
#include "helperprograms/programbeside.h"
#include "invoicefacts/invoicefacts.h"
#include "invoicelist/invoicecsv.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoicesums.h"
#include "savedfiles/replacingfile.h"
#include "workbook/workbooktable.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// The columns, counted from 0, of the amounts (金额, 税额, 价税合计) and of 备注.
constexpr int amountColumn = 8;
// 金额, 税额 and 价税合计 stand side by side at 8, 9 and 10, with 备注 at 11. These must match the order of
// the cells in invoiceTable, or the formulas add up the wrong columns.
constexpr int totalColumn = amountColumn + 2;
constexpr int remarkColumn = totalColumn + 1;
// How often a running writer is asked whether it has ended, and whether to stop it.
constexpr int pollMs = 50;

// The sum of a column over the rows that are counted: those with a 价税合计 and not marked
// as a repeat, as the CSV sums them. A row whose 金额 or 税额 is empty adds nothing to
// those columns, as partsRemark says beside them.
WorkbookSum countedSum(int column, int rowCount, const std::optional<qint64> &value)
{
    // The header takes row 1 and the entries start in row 2, so three invoices end in row 4 and 金额
    // is summed over I2:I4.
    const int lastRow = std::max(2, rowCount + 1);
    const auto range = [lastRow](int of) {
        return QStringLiteral("%1%2:%1%3").arg(workbookColumnLetters(of)).arg(2).arg(lastRow);
    };
    const QString formula = QStringLiteral("=SUMIFS(%1,%2,\"<>\",%3,\"<>%4\")")
                                    .arg(range(column), range(totalColumn), range(remarkColumn), repeatRemark());
    // The value known here goes along with the formula, turned from fen into yuan.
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
        // The cells follow invoiceListHeader() one for one; a column added there needs its cell
        // here at the same place.
        table.rows.append({{WorkbookCell::Number, QString::number(index + 1), double(index + 1), {}},
                           textCell(QFileInfo(entry.path).fileName()), textCell(facts.type), textCell(facts.code),
                           textCell(facts.number), dateCell(facts.issueDate), textCell(facts.seller), textCell(facts.buyer),
                           moneyCell(facts.amount), moneyCell(facts.tax), moneyCell(facts.total),
                           textCell(invoiceRemark(facts, repeats.at(index), invoices.buyerMismatchOf(entry), entryRemark(entry)))});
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
    table.totalRemark = partsRemark(sums);
    return table;
}

// The stream version is pinned so that the bytes do not depend on the Qt this program runs with;
// the writer has to read them with the same version.
QByteArray serialised(const WorkbookTable &table)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << table;
    return bytes;
}

// kill() only asks for the end; waiting makes sure the process is gone before its QProcess is
// destroyed.
void endWriter(QProcess &writer)
{
    writer.kill();
    writer.waitForFinished();
}

} // namespace

WorkbookCell textCell(const QString &value)
{
    return value.isEmpty() ? WorkbookCell{} : WorkbookCell{WorkbookCell::Text, value, 0, {}};
}

// An unknown amount becomes an empty cell, not 0.00: the sums count a row by its 价税合计 not being
// empty, and a zero would pass that test. 12345 fen gives the number 123.45.
WorkbookCell moneyCell(const std::optional<qint64> &fen)
{
    if (!fen)
        return {};
    return {WorkbookCell::Money, formatAmount(*fen), *fen / 100.0, {}};
}

// A string of the right shape that names no day, such as 2024-02-30, is kept as text, so what the
// invoice says is not lost.
WorkbookCell dateCell(const QString &value)
{
    const QDate day = QDate::fromString(value, Qt::ISODate);
    return day.isValid() ? WorkbookCell{WorkbookCell::Date, value, 0, day} : textCell(value);
}

WorkbookRun::WorkbookRun(const InvoiceList &invoices, std::chrono::milliseconds timeout)
    : WorkbookRun(invoices, programBeside(QStringLiteral("tavrel-workbook-writer")), timeout)
{
}

// The table is laid out and serialised here, on the caller's thread; no reference to the list is
// kept.
WorkbookRun::WorkbookRun(const InvoiceList &invoices, const QString &writerProgram, std::chrono::milliseconds timeout)
    : table(serialised(invoiceTable(invoices)))
    , writerProgram(writerProgram)
    , timeout(timeout)
{
}

WorkbookRun::WorkbookRun(const WorkbookTable &table, std::chrono::milliseconds timeout)
    : table(serialised(table))
    , writerProgram(programBeside(QStringLiteral("tavrel-workbook-writer")))
    , timeout(timeout)
{
}

// Blocks until the writer ends, is stopped or runs out of time. The deadline covers starting the
// program as well as its work.
QByteArray WorkbookRun::run()
{
    const QDeadlineTimer deadline(timeout);
    QProcess writer;
#ifdef Q_OS_UNIX
    // Taken before the fork: in the child, where the modifier runs, getpid() would give the
    // child's own number.
    const pid_t caller = getpid();
    writer.setChildProcessModifier([caller] { endWithCaller(caller); });
#endif
    // The output is the workbook itself, so messages on standard error must not mix with it; they
    // are discarded.
    writer.setProcessChannelMode(QProcess::SeparateChannels);
    writer.setStandardErrorFile(QProcess::nullDevice());
    writer.start(writerProgram, {});
    if (!writer.waitForStarted(int(deadline.remainingTime())))
        return {};
    writer.write(table);
    // The end of input tells the writer that the table is complete.
    writer.closeWriteChannel();
    while (!writer.waitForFinished(pollMs)) {
        // waitForFinished also returns false at once for a process that is no longer running;
        // without the state test the loop would then spin until the deadline.
        if (stopped || deadline.hasExpired() || writer.state() == QProcess::NotRunning) {
            endWriter(writer);
            return {};
        }
    }
    // stopped is asked again because stop() may have come during the last wait, when the writer
    // ended by itself.
    if (stopped || writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0)
        return {};
    return writer.readAllStandardOutput();
}

// Blocks the calling thread for up to the default timeout of 60 seconds, and the run cannot be
// stopped from outside.
QByteArray invoiceListWorkbook(const InvoiceList &invoices)
{
    return WorkbookRun(invoices).run();
}

bool writeInvoiceListWorkbook(const QString &path, const InvoiceList &invoices)
{
    return saveInvoiceListWorkbook(path, invoiceListWorkbook(invoices));
}

bool saveInvoiceListWorkbook(const QString &path, const QByteArray &workbook)
{
    const QFileInfo target(path);
    ReplacingFile file(path);
    // The order matters: an empty workbook, or a path that names something other than a file, is
    // refused before open(), and commit() is reached only once every byte was accepted.
    return !workbook.isEmpty() && (!target.exists() || target.isFile()) && file.open()
           && file.device().write(workbook) == workbook.size() && file.commit();
}
