/*
 * Carries a workbook table through a QDataStream and turns column numbers into sheet letters. The
 * stream holds no field tags, so each reader must take fields in the order and widths its writer
 * used. Rows, cells and sums follow a qint32 count.
 */
#include "workbook/workbooktable.h"

namespace {

QDataStream &operator<<(QDataStream &out, const WorkbookCell &cell)
{
    return out << quint8(cell.kind) << cell.text << cell.number << cell.date;
}

QDataStream &operator>>(QDataStream &in, WorkbookCell &cell)
{
    quint8 kind = 0;
    in >> kind >> cell.text >> cell.number >> cell.date;
    // Money must stay the last kind: a larger byte becomes Empty.
    cell.kind = kind <= WorkbookCell::Money ? WorkbookCell::Kind(kind) : WorkbookCell::Empty;
    return in;
}

QDataStream &operator<<(QDataStream &out, const WorkbookSum &sum)
{
    return out << qint32(sum.column) << sum.formula << sum.value;
}

QDataStream &operator>>(QDataStream &in, WorkbookSum &sum)
{
    qint32 column = 0;
    in >> column >> sum.formula >> sum.value;
    sum.column = column;
    return in;
}

} // namespace

QDataStream &operator<<(QDataStream &out, const WorkbookTable &table)
{
    out << table.sheetName << table.header << qint32(table.rows.size());
    for (const QList<WorkbookCell> &row : table.rows) {
        out << qint32(row.size());
        for (const WorkbookCell &cell : row)
            out << cell;
    }
    out << table.totalLabel << qint32(table.sums.size());
    for (const WorkbookSum &sum : table.sums)
        out << sum;
    out << table.totalRemark;
    return out;
}

// Rows and sums are appended, so pass a fresh table, and check the stream's status afterwards,
// since a failed read leaves it partly filled.
QDataStream &operator>>(QDataStream &in, WorkbookTable &table)
{
    qint32 rowCount = 0;
    in >> table.sheetName >> table.header >> rowCount;
    // The status test ends the loop when data runs out before the count does.
    for (qint32 index = 0; index < rowCount && in.status() == QDataStream::Ok; ++index) {
        qint32 cellCount = 0;
        in >> cellCount;
        QList<WorkbookCell> row;
        for (qint32 cell = 0; cell < cellCount && in.status() == QDataStream::Ok; ++cell) {
            WorkbookCell read;
            in >> read;
            row.append(read);
        }
        table.rows.append(row);
    }
    qint32 sumCount = 0;
    in >> table.totalLabel >> sumCount;
    for (qint32 index = 0; index < sumCount && in.status() == QDataStream::Ok; ++index) {
        WorkbookSum sum;
        in >> sum;
        table.sums.append(sum);
    }
    in >> table.totalRemark;
    return in;
}

QString workbookColumnLetters(int column)
{
    QString letters;
    // Letters have no zero digit, hence the shift by one: 27 becomes 28, gives B, then 1 gives A,
    // making AB.
    for (++column; column > 0; column = (column - 1) / 26)
        letters.prepend(QChar(u'A' + (column - 1) % 26));
    return letters;
}
