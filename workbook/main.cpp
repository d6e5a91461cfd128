// Writes a workbook of one sheet, read from standard input as a WorkbookTable, to standard
// output; exits with 0 once all of it is written.

#include "workbook/workbooktable.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr double widestColumn = 60;

// Spreadsheets read _xHHHH_ in a cell's text as the character HHHH; the format escapes
// the underscore of such text itself as _x005F_.
QString escapedCellText(QString text)
{
    static const QRegularExpression characterCode(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    return text.replace(characterCode, QStringLiteral("_x005F_\\1"));
}

// A width in the spreadsheet's characters: a Chinese character takes two.
int displayWidth(const QString &text)
{
    int width = 0;
    for (const QChar character : text)
        width += character.unicode() >= 0x2e80 ? 2 : 1;
    return width;
}

class SheetWriter
{
public:
    SheetWriter(lxw_workbook *workbook, const WorkbookTable &table)
        : table(table)
        , sheet(workbook_add_worksheet(workbook, table.sheetName.toUtf8().constData()))
        , bold(workbook_add_format(workbook))
        , money(workbook_add_format(workbook))
        , date(workbook_add_format(workbook))
        , boldMoney(workbook_add_format(workbook))
    {
        if (!isValid())
            return;
        format_set_bold(bold);
        format_set_num_format(money, "\"¥\"#,##0.00");
        format_set_num_format(date, "yyyy-mm-dd");
        format_set_bold(boldMoney);
        format_set_num_format(boldMoney, "\"¥\"#,##0.00");
        widths.fill(0, table.header.size());
    }

    bool isValid() const { return sheet && bold && money && date && boldMoney; }

    void write()
    {
        for (int column = 0; column < table.header.size(); ++column)
            writeText(0, column, table.header.at(column), bold);
        worksheet_freeze_panes(sheet, 1, 0);
        for (int row = 0; row < table.rows.size(); ++row) {
            for (int column = 0; column < table.rows.at(row).size(); ++column)
                writeCell(row + 1, column, table.rows.at(row).at(column));
        }
        writeTotals(int(table.rows.size()) + 1);
        for (int column = 0; column < widths.size(); ++column)
            worksheet_set_column(sheet, column, column, std::min(widestColumn, widths.at(column) + 2.0), nullptr);
    }

private:
    void writeCell(int row, int column, const WorkbookCell &cell)
    {
        switch (cell.kind) {
        case WorkbookCell::Empty:
            return;
        case WorkbookCell::Text:
            writeText(row, column, cell.text, nullptr);
            return;
        case WorkbookCell::Number:
            worksheet_write_number(sheet, row, column, cell.number, nullptr);
            break;
        case WorkbookCell::Date: {
            lxw_datetime day = {cell.date.year(), cell.date.month(), cell.date.day(), 0, 0, 0};
            worksheet_write_datetime(sheet, row, column, &day, date);
            break;
        }
        case WorkbookCell::Money:
            worksheet_write_number(sheet, row, column, cell.number, money);
            break;
        }
        widen(column, cell.text);
    }

    // The rows' sums under the header and the rows, in row totalRow.
    void writeTotals(int totalRow)
    {
        if (table.totalLabel.isEmpty())
            return;
        writeText(totalRow, 0, table.totalLabel, bold);
        for (const WorkbookSum &sum : table.sums) {
            if (sum.column >= 0 && sum.column < table.header.size())
                worksheet_write_formula_num(sheet, totalRow, sum.column, sum.formula.toUtf8().constData(), boldMoney,
                                            sum.value);
        }
        if (!table.totalRemark.isEmpty())
            writeText(totalRow, int(table.header.size()) - 1, table.totalRemark, nullptr);
    }

    void writeText(int row, int column, const QString &text, lxw_format *format)
    {
        worksheet_write_string(sheet, row, column, escapedCellText(text).toUtf8().constData(), format);
        widen(column, text);
    }

    void widen(int column, const QString &shown)
    {
        if (column < widths.size())
            widths[column] = std::max(widths.at(column), displayWidth(shown));
    }

    const WorkbookTable &table;
    lxw_worksheet *sheet;
    lxw_format *bold;
    lxw_format *money;
    lxw_format *date;
    lxw_format *boldMoney;
    QList<int> widths;
};

// Where the workbook is made before it goes out. On Linux a file without a name, which goes
// with the process however it ends, so that a writer killed midway leaves nothing of the
// user's list behind.
class ScratchFile
{
public:
    ScratchFile()
    {
#ifdef Q_OS_LINUX
        file = std::tmpfile();
        if (file)
            path = QStringLiteral("/proc/self/fd/%1").arg(fileno(file));
#else
        if (folder.isValid())
            path = folder.filePath(QStringLiteral("list.xlsx"));
#endif
    }
    ~ScratchFile()
    {
        if (file)
            std::fclose(file);
    }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    // Empty when there is nowhere to write.
    QString name() const { return path; }

    bool copyTo(FILE *output) const
    {
        QFile written(path);
        if (!written.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = written.readAll();
        return !bytes.isEmpty() && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), output) == size_t(bytes.size())
               && std::fflush(output) == 0;
    }

private:
#ifndef Q_OS_LINUX
    QTemporaryDir folder;
#endif
    FILE *file = nullptr;
    QString path;
};

} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // Both are binary: no translation of line ends.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QCoreApplication application(argc, argv);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 1;
    QDataStream in(&input);
    in.setVersion(QDataStream::Qt_6_0);
    WorkbookTable table;
    in >> table;
    if (in.status() != QDataStream::Ok)
        return 1;

    const ScratchFile scratch;
    if (scratch.name().isEmpty())
        return 1;
    lxw_workbook *workbook = workbook_new(QFile::encodeName(scratch.name()).constData());
    if (!workbook)
        return 1;
    SheetWriter writer(workbook, table);
    const bool made = writer.isValid();
    if (made)
        writer.write();
    const bool closed = workbook_close(workbook) == LXW_NO_ERROR;
    return made && closed && scratch.copyTo(stdout) ? 0 : 1;
}
