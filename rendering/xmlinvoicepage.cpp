/*
 * Lays out an invoice's data as a fixed form on a blank image. paintXmlInvoice makes the page,
 * then draws title, frame, parties, goods lines and totals through one PageDrawer, whose painter
 * stays open on that image throughout. Positions and text sizes are given in millimetres and
 * become pixels in mm(), songFont() and PageDrawer::line. Boxes do not grow with their content:
 * text too long for its box is elided, and goods lines beyond the table's height are only counted
 * in a note.
 */
#include "rendering/xmlinvoicepage.h"

#include "invoicefacts/capitalamount.h"
#include "keptpage/pagesize.h"

#include <QFont>
#include <QPainter>

namespace {

constexpr QSizeF pageMillimetres(240, 140);
constexpr double pixelsPerMm = invoiceDpi / 25.4;
const QColor formColour(128, 64, 32); // the brown of an e-invoice's lines and labels

// A Song face, as invoices print; the first of those installed.
QFont songFont(double millimetres, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    // Sized in pixels, so the image's own resolution setting does not matter: 3.2 mm at 200 dpi is
    // 25 pixels. QFont takes no size below 1.
    font.setPixelSize(std::max(1, qRound(millimetres * pixelsPerMm)));
    font.setBold(bold);
    return font;
}

QRectF mm(double x, double y, double width, double height)
{
    return {x * pixelsPerMm, y * pixelsPerMm, width * pixelsPerMm, height * pixelsPerMm};
}

class PageDrawer
{
public:
    // The painter draws straight into page, so page must outlive the drawer.
    explicit PageDrawer(QImage &page)
        : painter(&page)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
    }

    // The box is in pixels, as mm() returns it, but size is in millimetres.
    void text(const QRectF &box, const QString &text, double size, const QColor &colour = Qt::black,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, bool bold = false)
    {
        painter.setFont(songFont(size, bold));
        painter.setPen(colour);
        // Measured with the painter's current font, so the font must be set before this.
        const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, int(box.width()));
        painter.drawText(box, int(alignment) | Qt::TextSingleLine, shown);
    }

    // Takes millimetres, unlike text(), and converts them itself.
    void line(double x1, double y1, double x2, double y2)
    {
        painter.setPen(QPen(formColour, 0.3 * pixelsPerMm));
        painter.drawLine(QPointF(x1, y1) * pixelsPerMm, QPointF(x2, y2) * pixelsPerMm);
    }

    QPainter painter;
};

// An amount that the data leaves out prints as nothing, while a zero still prints as an amount.
QString amountText(const std::optional<qint64> &fen)
{
    return fen ? formatAmount(*fen) : QString();
}

// x is the left edge of the party's half. The details end at x + 107: 116 for the buyer, short of
// the divider at 120, and 228 for the seller, short of the frame at 232.
void drawParty(PageDrawer &draw, double x, const QString &side, const QString &name, const QString &taxId)
{
    draw.text(mm(x, 24, 10, 16), side, 3.2, formColour, Qt::AlignCenter);
    draw.text(mm(x + 11, 25, 96, 6), QStringLiteral("名称：") + name, 3.2);
    draw.text(mm(x + 11, 32, 96, 6), QStringLiteral("统一社会信用代码/纳税人识别号：") + taxId, 3.0);
}

// The goods lines between top and bottom, and a line telling how many did not fit.
void drawLines(PageDrawer &draw, const QList<InvoiceLine> &lines, double top, double bottom)
{
    // The widths add up to 220, so columns starting at 12 end on the frame's right line at 232.
    const QList<std::pair<QString, double>> columns{{QStringLiteral("项目名称"), 60}, {QStringLiteral("规格型号"), 24},
                                                    {QStringLiteral("单位"), 14},     {QStringLiteral("数量"), 20},
                                                    {QStringLiteral("单价"), 26},     {QStringLiteral("金额"), 28},
                                                    {QStringLiteral("税率/征收率"), 24}, {QStringLiteral("税额"), 24}};
    double x = 12;
    for (const auto &[heading, width] : columns) {
        draw.text(mm(x, top, width, 6), heading, 3.0, formColour, Qt::AlignCenter);
        x += width;
    }
    const double rowHeight = 5.5;
    // The 6 mm are the heading row. Between 43 and 92 that leaves 43 / 5.5, so 7 whole rows.
    const qsizetype fitting = qsizetype((bottom - top - 6) / rowHeight);
    // When the lines do not all fit, the last row goes to the note: 7 lines are all shown, but of
    // 8 only 6 are, and the note counts 2 more. The space must hold at least one row.
    const qsizetype shown = lines.size() > fitting ? fitting - 1 : lines.size();
    for (qsizetype row = 0; row < shown; ++row) {
        const InvoiceLine &line = lines.at(row);
        // In the order of columns, one cell for each, since both are read by the same index.
        const QStringList cells{line.name, line.specification, line.unit, line.quantity,
                                line.unitPrice, line.amount, line.taxRate, line.tax};
        x = 12;
        for (qsizetype column = 0; column < columns.size(); ++column) {
            // From the quantity on, cells are right-aligned so that figures line up at their ends.
            const Qt::Alignment alignment = column >= 3 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
            draw.text(mm(x + 1, top + 6 + row * rowHeight, columns.at(column).second - 2, rowHeight), cells.at(column), 2.8,
                      Qt::black, alignment);
            x += columns.at(column).second;
        }
    }
    if (shown < lines.size())
        draw.text(mm(14, top + 6 + shown * rowHeight, 200, rowHeight),
                  QStringLiteral("……另有 %1 行，共 %2 行").arg(lines.size() - shown).arg(lines.size()), 2.8);
}

} // namespace

QImage paintXmlInvoice(const XmlInvoice &invoice)
{
    const InvoiceFacts &facts = invoice.facts;
    QImage page((pageMillimetres * pixelsPerMm).toSize(), QImage::Format_RGB32);
    // A new QImage's pixels are uninitialised, so the fill must come before any drawing.
    page.fill(Qt::white);
    PageDrawer draw(page);
    const QString title = facts.type.isEmpty() ? QStringLiteral("电子发票") : facts.type;
    draw.text(mm(40, 5, 160, 10), title, 5.5, formColour, Qt::AlignCenter, true);
    draw.text(mm(168, 6, 70, 5), QStringLiteral("发票号码：") + facts.number, 3.0);
    draw.text(mm(168, 12, 70, 5), QStringLiteral("开票日期：") + facts.issueDate, 3.0);
    for (const double y : {20.0, 42.0, 100.0, 108.0, 118.0})
        draw.line(8, y, 232, y);
    draw.line(8, 20, 8, 118);
    draw.line(232, 20, 232, 118);
    draw.line(120, 20, 120, 42);
    drawParty(draw, 9, QStringLiteral("购买方"), facts.buyer, facts.buyerTaxId);
    drawParty(draw, 121, QStringLiteral("销售方"), facts.seller, invoice.sellerTaxId);
    drawLines(draw, invoice.lines, 43, 92);
    draw.text(mm(14, 93, 30, 6), QStringLiteral("合计"), 3.2, formColour);
    draw.text(mm(140, 93, 40, 6), amountText(facts.amount), 3.0, Qt::black, Qt::AlignRight | Qt::AlignVCenter);
    draw.text(mm(184, 93, 44, 6), amountText(facts.tax), 3.0, Qt::black, Qt::AlignRight | Qt::AlignVCenter);
    // The capitals given in the data come first; they are worked out from the total only where the
    // data has none, and stay empty without a total.
    const QString capitals = !invoice.totalInCapitals.isEmpty() ? invoice.totalInCapitals
                             : facts.total                     ? capitalAmount(*facts.total)
                                                               : QString();
    draw.text(mm(14, 101, 120, 6), QStringLiteral("价税合计（大写）  ") + capitals, 3.2);
    draw.text(mm(150, 101, 78, 6), QStringLiteral("（小写）") + amountText(facts.total), 3.2);
    draw.text(mm(14, 110, 200, 6), QStringLiteral("备注"), 3.0, formColour);
    draw.text(mm(8, 124, 224, 5), QStringLiteral("根据XML数据生成"), 2.5, QColor(120, 120, 120), Qt::AlignRight | Qt::AlignVCenter);
    return page;
}
