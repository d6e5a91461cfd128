#pragma once

#include "invoicelist/invoicesums.h"
#include "paper/paperscale.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class InvoiceList;
class QPainter;

// "发票汇总单": the page or pages stapled in front of the invoices. A title, a table of the
// invoices in the list's order (序号, 开票日期, 发票号码, 销售方, 发票类型 in its short form,
// 金额, 税额, 价税合计), each invoice once, continued with its header on further pages, a
// 合计 row, a closing block with the count, the sum in figures and in capitals and lines
// to sign (and how many are made out to another buyer, each marked 抬头不符 in its row), kept with at least the last rows, and "第 n 页，共 m 页" at each page's foot.
// Drawn as text and lines, laid out in millimetres of an A4 portrait page,
// so that every device (the preview, a PDF, a printer) gets the same pages.
class SummarySheet
{
public:
    struct Row
    {
        QString issueDate;
        QString number;
        QString seller;
        QString type;
        std::optional<qint64> total;
        std::optional<qint64> amount{};
        std::optional<qint64> tax{};
        bool wrongBuyer = false; // made out to another buyer than the user's: marked 抬头不符
    };

    SummarySheet(QList<Row> rows, const InvoiceSums &sums);
    // The invoices of the list, each once.
    static SummarySheet of(const InvoiceList &invoices);
    // The same with its rows in the order the sheets show them (rows of the list, each
    // taken at its first place).
    static SummarySheet of(const InvoiceList &invoices, const QList<qsizetype> &sheetOrder);

    int pageCount() const { return int(pages.size()); }
    // Paints page (from 0) on an A4 sheet that paper is in the painter's coordinates.
    void paintPage(QPainter &painter, const QRectF &paper, int page) const;

    // The closing block's lines, as printed.
    QStringList closingLines() const;

private:
    // The rows on a page, and whether the closing block follows them there.
    struct Page
    {
        qsizetype firstRow = 0;
        qsizetype rowCount = 0;
        bool closes = false;
    };
    void paginate();
    double closingHeight() const;
    void paintTable(QPainter &painter, const PaperScale &scale, double top, const Page &page) const;
    void paintClosing(QPainter &painter, const PaperScale &scale, double top) const;

    QList<Row> rows;
    InvoiceSums sums;
    QList<Page> pages;
};
