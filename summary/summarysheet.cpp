#include "summary/summarysheet.h"

#include "invoicefacts/capitalamount.h"
#include "invoicefacts/factfields.h"
#include "invoicefacts/invoicefacts.h"
#include "invoicelist/invoicelist.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <array>
#include <numeric>

namespace {

// The page, in millimetres of A4 portrait.
constexpr double paperWidth = 210;
constexpr double paperHeight = 297;
constexpr double sideMargin = 18;
constexpr double topMargin = 18;
constexpr double bottomMargin = 15;
// 174 mm. The header's fill and the horizontal lines take this width while the vertical lines
// follow the columns, so the widths in columns must add up to it.
constexpr double contentWidth = paperWidth - 2 * sideMargin;

constexpr double titleHeight = 16;
constexpr double headerHeight = 9;
constexpr double rowHeight = 7;
constexpr double footHeight = 8;
// 274 mm down the page; paintPage() sets the page number's box 2 mm below it.
constexpr double tableBottom = paperHeight - bottomMargin - footHeight;
constexpr double closingGap = 6;
constexpr double closingLineHeight = 8;
constexpr double signGap = 6;
constexpr double signLineHeight = 10;
// The closing block never stands on a page alone: at least these last rows go with it.
constexpr qsizetype rowsKeptWithClosing = 3;

// Sizes of type, in points.
constexpr double titlePoints = 20;
constexpr double textPoints = 9;
constexpr double closingPoints = 11;

struct Column
{
    // UTF-8 bytes of a literal, decoded with QString::fromUtf8 when the header is painted.
    const char *title;
    double width;
    Qt::Alignment alignment;
    // Never cut, drawn smaller where it is wider: a figure that loses a digit is a wrong
    // figure, and a type cut short may name another.
    bool drawnWhole;
};
// The widths add up to contentWidth: 9 + 20 + 38 + 39 + 18 + 17 + 14 + 19 = 174. The lists of
// cells given to paintRow follow this order, so a column added or moved here has to be added or
// moved there too.
const std::array<Column, 8> columns{{
        {"序号", 9, Qt::AlignCenter, true},
        {"开票日期", 20, Qt::AlignCenter, true},
        {"发票号码", 38, Qt::AlignCenter, true},
        {"销售方", 39, Qt::AlignLeft | Qt::AlignVCenter, false},
        {"发票类型", 18, Qt::AlignLeft | Qt::AlignVCenter, true},
        {"金额", 17, Qt::AlignRight | Qt::AlignVCenter, true},
        {"税额", 14, Qt::AlignRight | Qt::AlignVCenter, true},
        {"价税合计", 19, Qt::AlignRight | Qt::AlignVCenter, true},
}};
// Taken off both sides of a cell: the 9 mm column keeps 6 mm for its text.
constexpr double cellPadding = 1.5;

const QString unknownTotal = QStringLiteral("未识别");
// An index into columns, to be kept in step with the seller's place there.
constexpr qsizetype sellerColumn = 3;
// Drawn in red at the right of the seller's cell of an invoice made out to another buyer.
const QString wrongBuyerMark = QStringLiteral("抬头不符");

// Draws mark in red at the right of cell; the width it takes, a gap included.
qreal paintMark(QPainter &painter, const QRectF &cell, const QString &mark)
{
    painter.save();
    painter.setPen(QColor(0xd3, 0x2f, 0x2f));
    painter.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, mark);
    // Measured in the painter's current font, so the caller must have set the row's font before.
    const qreal width = painter.fontMetrics().horizontalAdvance(mark + QLatin1Char(' '));
    painter.restore();
    return width;
}

// Draws text whole in cell, in a smaller size of the painter's font where it is wider. The
// sheet's fonts are sized in the paper's pixels (PaperScale::font): a right-aligned figure
// left at its size would be cut at the cell's edge, and lose its first digits.
void drawWhole(QPainter &painter, const QRectF &cell, int flags, const QString &text)
{
    painter.save();
    shrinkFontToFit(painter, text, cell.width());
    painter.drawText(cell, flags | Qt::TextDontClip, text);
    painter.restore();
}

// How many rows fit between top and bottom.
qsizetype rowsFitting(double top, double bottom)
{
    // The cast drops a row that fits only in part. The first page has (274 - 34 - 9) / 7 = 33
    // rows, a later one (274 - 18 - 9) / 7 = 35.28, so 35.
    return qsizetype((bottom - top - headerHeight) / rowHeight);
}

// An unknown amount or tax leaves its cell blank, while an unknown total is written out as
// unknownTotal by paintTable().
QString figure(const std::optional<qint64> &fen)
{
    return fen ? formatAmount(*fen) : QString();
}

} // namespace

SummarySheet::SummarySheet(QList<Row> rows, const InvoiceSums &sums)
    : rows(std::move(rows))
    , sums(sums)
{
    // Has to come after rows and sums are set: the page breaks depend on the number of rows and,
    // through closingLines(), on both.
    paginate();
}

SummarySheet SummarySheet::of(const InvoiceList &invoices)
{
    QList<qsizetype> order(invoices.count());
    std::iota(order.begin(), order.end(), 0);
    return of(invoices, order);
}

// An index outside the list, a repeat of an earlier entry and an index already taken are passed
// over, so {2, 0, 2} gives the rows of entries 2 and 0, if neither repeats an earlier one.
SummarySheet SummarySheet::of(const InvoiceList &invoices, const QList<qsizetype> &sheetOrder)
{
    QList<Row> rows;
    const QList<bool> repeats = repeatsOfEarlier(invoices.entries());
    QSet<qsizetype> listed;
    for (const qsizetype index : sheetOrder) {
        // The range is tested first because repeats.at() needs a valid index.
        if (index < 0 || index >= invoices.count() || repeats.at(index) || listed.contains(index))
            continue;
        listed.insert(index);
        const InvoiceFacts &facts = invoices.at(index).facts;
        // Follows the order of Row's fields, where the total stands before the amount and the tax,
        // unlike in the printed columns.
        rows.append({facts.issueDate, facts.number, facts.seller, shortInvoiceType(facts.type), facts.total, facts.amount,
                     facts.tax, !invoices.buyerMismatchOf(invoices.at(index)).isEmpty()});
    }
    // The sums are taken over all entries of the list, not over the rows gathered from sheetOrder.
    return SummarySheet(rows, sumsOf(invoices.entries()));
}

void SummarySheet::paginate()
{
    // The first page carries the title; the 合计 row and the closing block go where the
    // rows end, or where no room is left for them, onto the next page with the last rows.
    const double closing = closingHeight();
    qsizetype placed = 0;
    double top = topMargin + titleHeight;
    // Runs at least once, so an empty list still gets a page with a header and the closing block,
    // and pages.last() below has something to return.
    do {
        Page page{placed, std::min(rowsFitting(top, tableBottom), rows.size() - placed), false};
        const double tableEnd = top + headerHeight + page.rowCount * rowHeight;
        const bool last = placed + page.rowCount == rows.size();
        // With two closing lines the block takes 55 mm. On the first page 25 rows end at 218 mm
        // and leave room for it (273 of 274); 26 rows end at 225 mm and do not.
        page.closes = last && tableEnd + closing <= tableBottom;
        // Holding rows back leaves placed short of the end, so the loop goes round again and sets
        // them on the next page: 26 rows become 23 and 3. A page with no more rows than that is
        // left as it is, or it would be emptied.
        if (last && !page.closes && page.rowCount > rowsKeptWithClosing)
            page.rowCount -= rowsKeptWithClosing;
        placed += page.rowCount;
        pages.append(page);
        top = topMargin;
    } while (placed < rows.size());
    // Reached without a closing page only if the last rows were too few to hold any back; the
    // block then gets a page without rows.
    if (!pages.last().closes)
        pages.append({placed, 0, true});
}

// The 合计 row under the table, the closing lines and the lines to sign.
double SummarySheet::closingHeight() const
{
    // Must add up what paintTable() and paintClosing() draw from the last row down: 39 mm and 8 mm
    // for each closing line.
    return rowHeight + closingGap + closingLineHeight * closingLines().size() + signGap + 2 * signLineHeight;
}

// Two lines at least, the count with the sum and the capitals, and up to three remarks between
// them. closingHeight() counts these lines and paintClosing() draws them; rows and sums stay as
// they are after construction, so both get the same number.
QStringList SummarySheet::closingLines() const
{
    QStringList lines{QStringLiteral("共 %1 张    合计：%2")
                              .arg(sums.invoices)
                              .arg(sums.total ? formatAmount(*sums.total) : QStringLiteral("过大，无法计算"))};
    if (sums.unknownTotals > 0)
        lines.append(QStringLiteral("其中 %1 张金额未识别，未计入合计").arg(sums.unknownTotals));
    if (const QString partsLeftOut = partsRemark(sums); !partsLeftOut.isEmpty())
        lines.append(partsLeftOut);
    // Counted from the rows shown, whereas the other figures come from sums.
    const auto wrongBuyers = std::count_if(rows.cbegin(), rows.cend(), [](const Row &row) { return row.wrongBuyer; });
    if (wrongBuyers > 0)
        lines.append(QStringLiteral("其中 %1 张抬头不符，已在表中标出").arg(wrongBuyers));
    lines.append(QStringLiteral("大写：%1").arg(sums.total ? capitalAmount(*sums.total) : QString()));
    return lines;
}

void SummarySheet::paintPage(QPainter &painter, const QRectF &paper, int page) const
{
    // A page out of range paints nothing and leaves the painter untouched.
    if (page < 0 || page >= pages.size())
        return;
    const PaperScale scale(paper);
    painter.save();
    // This pen draws the text as well as the grid, 0.2 mm wide at any resolution.
    painter.setPen(QPen(Qt::black, scale.length(0.2)));
    double top = topMargin;
    if (page == 0) {
        painter.setFont(scale.font(titlePoints, true));
        painter.drawText(scale.rect(sideMargin, top, contentWidth, titleHeight - 4), Qt::AlignCenter,
                         QStringLiteral("发票汇总单"));
        top += titleHeight;
    }
    const Page &shown = pages.at(page);
    // A page of the closing block alone has no table, unless the list is empty.
    const bool hasTable = shown.rowCount > 0 || page == 0;
    if (hasTable) {
        paintTable(painter, scale, top, shown);
        // Moves past the header, the rows and, on the closing page, the 合计 row, to the table's
        // lower edge.
        top += headerHeight + (shown.rowCount + (shown.closes ? 1 : 0)) * rowHeight;
    }
    if (shown.closes)
        paintClosing(painter, scale, hasTable ? top + closingGap : top);
    painter.setFont(scale.font(textPoints));
    painter.drawText(scale.rect(sideMargin, paperHeight - bottomMargin - footHeight + 2, contentWidth, footHeight - 2),
                     Qt::AlignCenter, QStringLiteral("第 %1 页，共 %2 页").arg(page + 1).arg(pages.size()));
    painter.restore();
}

void SummarySheet::paintTable(QPainter &painter, const PaperScale &scale, double top, const Page &page) const
{
    // Takes y and height in millimetres and one cell for each column; fewer would make cells.at()
    // fail. The font is the one the caller has set.
    const auto paintRow = [&](double y, double height, const QStringList &cells, bool wrongBuyer = false) {
        double x = sideMargin;
        for (qsizetype column = 0; column < qsizetype(columns.size()); ++column) {
            const double width = columns.at(column).width;
            QRectF cell = scale.rect(x + cellPadding, y, width - 2 * cellPadding, height);
            const int flags = int(columns.at(column).alignment);
            // The seller's cell is narrowed before its text is elided, so a long name ends to the
            // left of the mark instead of running under it.
            if (column == sellerColumn && wrongBuyer)
                cell.setRight(cell.right() - paintMark(painter, cell, wrongBuyerMark));
            if (columns.at(column).drawnWhole)
                drawWhole(painter, cell, flags, cells.at(column));
            else
                painter.drawText(cell, flags,
                                 painter.fontMetrics().elidedText(cells.at(column), Qt::ElideRight, int(cell.width())));
            x += width;
        }
    };

    painter.setFont(scale.font(textPoints, true));
    painter.fillRect(scale.rect(sideMargin, top, contentWidth, headerHeight), QColor(0xf0, 0xf0, 0xf0));
    QStringList titles;
    for (const Column &column : columns)
        titles.append(QString::fromUtf8(column.title));
    paintRow(top, headerHeight, titles);

    painter.setFont(scale.font(textPoints));
    double y = top + headerHeight;
    // The index runs through all rows, so the numbers in the first column go on from page to page.
    for (qsizetype index = page.firstRow; index < page.firstRow + page.rowCount; ++index) {
        const Row &row = rows.at(index);
        paintRow(y, rowHeight,
                 {QString::number(index + 1), row.issueDate, row.number, row.seller, row.type, figure(row.amount),
                  figure(row.tax), row.total ? formatAmount(*row.total) : unknownTotal},
                 row.wrongBuyer);
        y += rowHeight;
    }
    // Under the last rows, the sums of each figure.
    const qsizetype shownRows = page.rowCount + (page.closes ? 1 : 0);
    if (page.closes) {
        painter.setFont(scale.font(textPoints, true));
        // A sum without a value is shown as too large, not left blank as a row's figure is.
        const auto sum = [](const std::optional<qint64> &fen) { return fen ? formatAmount(*fen) : QStringLiteral("过大"); };
        paintRow(y, rowHeight, {QStringLiteral("合计"), {}, {}, {}, {}, sum(sums.amount), sum(sums.tax), sum(sums.total)});
        y += rowHeight;
    }

    // Thin grid lines round every cell.
    painter.drawLine(scale.line(sideMargin, top, sideMargin + contentWidth, top));
    // One line more than the rows shown, as the first is the header's lower edge: 25 rows and the
    // 合计 row get 27.
    for (qsizetype line = 0; line <= shownRows; ++line) {
        const double lineY = top + headerHeight + line * rowHeight;
        painter.drawLine(scale.line(sideMargin, lineY, sideMargin + contentWidth, lineY));
    }
    double x = sideMargin;
    // y now stands below the last row drawn, so the vertical lines end on the last horizontal one.
    painter.drawLine(scale.line(x, top, x, y));
    for (const Column &column : columns) {
        x += column.width;
        painter.drawLine(scale.line(x, top, x, y));
    }
}

void SummarySheet::paintClosing(QPainter &painter, const PaperScale &scale, double top) const
{
    painter.setFont(scale.font(closingPoints));
    for (const QString &line : closingLines()) {
        painter.drawText(scale.rect(sideMargin, top, contentWidth, closingLineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += closingLineHeight;
    }
    top += signGap;
    // Two fields of 87 mm side by side, each drawn 8 mm shorter so that the writing lines do not
    // meet.
    const double half = contentWidth / 2;
    const std::array<std::pair<const char *, const char *>, 2> signLines{{{"报销人：", "部门："}, {"审核：", "日期："}}};
    for (const auto &[left, right] : signLines) {
        for (const auto &[label, x] : {std::pair(left, sideMargin), std::pair(right, sideMargin + half)}) {
            const QString text = QString::fromUtf8(label);
            const QRectF place = scale.rect(x, top, half - 8, signLineHeight);
            painter.drawText(place, Qt::AlignLeft | Qt::AlignBottom, text);
            // A line to write on, from the label's end.
            const double labelEnd = place.left() + painter.fontMetrics().horizontalAdvance(text);
            // Font metrics are already in the painter's coordinates, so labelEnd is not scaled;
            // only the 0.8 mm that lift the line off the bottom are.
            painter.drawLine(QLineF(labelEnd, place.bottom() - scale.length(0.8), place.right(), place.bottom() - scale.length(0.8)));
        }
        top += signLineHeight;
    }
}
