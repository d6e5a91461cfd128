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

// A formula of the last row, with its value stored for viewers that do not calculate.
struct WorkbookSum
{
    int column = 0;
    QString formula; // "=SUM(I2:I9)": the rows stand from the sheet's second row on
    double value = 0;
};

struct WorkbookTable
{
    QString sheetName;
    QStringList header;
    QList<QList<WorkbookCell>> rows;
    // A bold last row: totalLabel in the first column, the sums under their columns, and
    // totalRemark, where there is one, in the last column.
    QString totalLabel;
    QList<WorkbookSum> sums;
    QString totalRemark;
};

QDataStream &operator<<(QDataStream &out, const WorkbookTable &table);
QDataStream &operator>>(QDataStream &in, WorkbookTable &table);

// The letters that name a column, counted from 0: A, B, …, Z, AA.
QString workbookColumnLetters(int column);
