#pragma once

#include <QDataStream>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// A sheet of typed cells for the workbook writer, which runs in a process of its own:
// libxlsxwriter's ZIP functions carry the same names as those of the ZIP library that
// reads OFD packages, and in one process one set would stand in for the other.
struct WorkbookCell
{
    enum Kind : quint8 {
        Empty,
        Text,   // written as text, never taken for a formula
        Number,
        Date,
        Money,  // yuan, with a ¥ format
    };
    Kind kind = Empty;
    QString text;
    double number = 0;
    QDate date;
};

struct WorkbookTable
{
    QString sheetName;
    QStringList header;
    QList<QList<WorkbookCell>> rows;
    // A bold last row: totalLabel in the first column and, under each of summedColumns,
    // a SUM formula over the rows with its value stored.
    QString totalLabel;
    QList<int> summedColumns;
};

QDataStream &operator<<(QDataStream &out, const WorkbookTable &table);
QDataStream &operator>>(QDataStream &in, WorkbookTable &table);
