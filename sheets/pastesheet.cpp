/*
 * Works out what a paste sheet says and paints its frame around the invoices. PasteSheets::of()
 * walks the arranged sheets once and keeps, sheet by sheet, the sums and the places that hold
 * repeats; paintFrame() later turns these into the footer line, the numbers and the marks.
 * Positions are constants in millimetres, which PaperScale converts to the painter's coordinates.
 * The images themselves are not drawn here: placesOnSheet() gives their rectangles, and
 * paintFrame() takes such a list in the same order.
 */
#include "sheets/pastesheet.h"

#include "invoicefacts/capitalamount.h"
#include "invoicefacts/invoicefacts.h"
#include "invoicelist/invoicelist.h"
#include "paper/pagemargins.h"
#include "paper/paperscale.h"
#include "settings/programsettings.h"
#include "sheets/sheetarrangement.h"

#include <QPainter>
#include <QSet>

#include <algorithm>

namespace {

// The sheet, in millimetres of A4 portrait.
constexpr double bindingLine = 22;    // the dashed 装订线
constexpr double bindingTextX = 9;    // where "装订线" stands, one character under the other
constexpr double contentLeft = 30;    // the head, the numbers and the footer box
constexpr double contentRight = 200;
// The invoice area begins this far right of contentLeft, at 37 mm; the rings and the repeat marks
// are sized to fit the strip.
constexpr double numberStrip = 7;     // left of the invoices: their numbers
constexpr double titleTop = 8;
constexpr double titleHeight = 10;
constexpr double headTop = 21;
constexpr double headLineHeight = 8;
// The head's lowest writing line lies at 36.8 mm and the footer box begins at 250, so the area
// from 42 to 247 mm touches neither. Whoever moves one of these must check the others.
constexpr double areaTop = 42;
constexpr double areaBottom = 247;
constexpr double footerTop = 250;
constexpr double footerBottom = 288;
constexpr double sumRowHeight = 9;
constexpr double padding = 2;
constexpr double contentWidth = contentRight - contentLeft;

// Sizes of type, in points.
constexpr double titlePoints = 16;
constexpr double textPoints = 10;
constexpr double numberPoints = 9;

void paintBinding(QPainter &painter, const PaperScale &scale)
{
    painter.save();
    QPen dashed(QColor(0x9e, 0x9e, 0x9e), scale.length(0.3), Qt::DashLine);
    painter.setPen(dashed);
    painter.drawLine(scale.point(bindingLine, 6), scale.point(bindingLine, a4HeightMillimetres - 6));
    painter.setPen(QColor(0x75, 0x75, 0x75));
    painter.setFont(scale.font(textPoints));
    const QString text = QStringLiteral("装订线");
    const double step = 9;
    // Centres the column of characters on the page's height: three steps of 9 mm are 27, so on 297
    // mm the first box starts at 148.5 - 13.5 = 135 and the last ends at 162.
    const double top = a4HeightMillimetres / 2 - step * text.size() / 2;
    for (qsizetype index = 0; index < text.size(); ++index)
        painter.drawText(scale.rect(bindingTextX - 4, top + index * step, 8, step), Qt::AlignCenter, text.at(index));
    painter.restore();
}

// A label and its value on a line to write on: the value where one was typed.
void paintField(QPainter &painter, const PaperScale &scale, const QRectF &box, const QString &label, const QString &value)
{
    // The label is measured in the painter's current font, so the caller must set the font first;
    // the value then starts where the label ends.
    const QRectF labelBox = painter.boundingRect(box, Qt::AlignLeft | Qt::AlignBottom, label);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, label);
    // Ends 3 mm before the box does, which keeps the writing lines of neighbouring fields apart.
    const QRectF valueBox(labelBox.right(), box.top(), box.right() - scale.length(3) - labelBox.right(), box.height());
    painter.drawText(valueBox.adjusted(scale.length(1), 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom,
                     painter.fontMetrics().elidedText(value, Qt::ElideRight, int(valueBox.width() - scale.length(1))));
    // Drawn for an empty value too, as the blank to write on, and 0.8 mm below the text's box so
    // that it does not run through the letters.
    painter.drawLine(QPointF(valueBox.left(), box.bottom() + scale.length(0.8)),
                     QPointF(valueBox.right(), box.bottom() + scale.length(0.8)));
}

void paintHead(QPainter &painter, const PaperScale &scale, const PasteHeader &header)
{
    painter.setFont(scale.font(titlePoints, true));
    painter.drawText(scale.rect(contentLeft, titleTop, contentWidth, titleHeight), Qt::AlignCenter,
                     QStringLiteral("报销粘贴单"));
    // Set before the fields, which measure and draw in this font; otherwise they would come out in
    // the title's bold 16 points.
    painter.setFont(scale.font(textPoints));
    const double third = contentWidth / 3;
    paintField(painter, scale, scale.rect(contentLeft, headTop, third, headLineHeight - 2), QStringLiteral("报销人："),
               header.claimant);
    paintField(painter, scale, scale.rect(contentLeft + third, headTop, third, headLineHeight - 2), QStringLiteral("部门："),
               header.department);
    paintField(painter, scale, scale.rect(contentLeft + 2 * third, headTop, third, headLineHeight - 2),
               QStringLiteral("日期："), header.date);
    paintField(painter, scale, scale.rect(contentLeft, headTop + headLineHeight + 1, contentWidth, headLineHeight - 2),
               QStringLiteral("事由："), header.purpose);
}

void paintFooter(QPainter &painter, const PaperScale &scale, const QString &sumLine, const QString &pageLine)
{
    painter.setFont(scale.font(textPoints));
    painter.drawRect(scale.rect(contentLeft, footerTop, contentWidth, footerBottom - footerTop));
    const QRectF sumRow = scale.rect(contentLeft + padding, footerTop, contentWidth - 2 * padding, sumRowHeight);
    painter.drawText(sumRow, Qt::AlignRight | Qt::AlignVCenter, pageLine);
    // Measured while the normal type is still set. The four spaces become the gap between the sum
    // and the page count, which share this row.
    const double pageWidth = painter.fontMetrics().horizontalAdvance(pageLine + QStringLiteral("    "));
    // Whole, in smaller type where it is long: the capitals are the figure that cannot be
    // altered, and what the page leaves out of its sum is said after them.
    const QRectF sumPlace = sumRow.adjusted(0, 0, -pageWidth, 0);
    shrinkFontToFit(painter, sumLine, sumPlace.width());
    painter.drawText(sumPlace, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, sumLine);
    // Back to the normal size, since fitting the sum may have left a smaller font in the painter
    // and the signers' labels should not depend on its length.
    painter.setFont(scale.font(textPoints));
    // The signing row runs from 259 to 288 mm. With labels in its top 8 mm, about 21 mm stay free
    // below them for a signature.
    const double signTop = footerTop + sumRowHeight;
    painter.drawLine(scale.point(contentLeft, signTop), scale.point(contentRight, signTop));
    const double third = contentWidth / 3;
    const QStringList signers{QStringLiteral("报销人："), QStringLiteral("审核："), QStringLiteral("批准：")};
    for (int column = 0; column < signers.size(); ++column) {
        const double left = contentLeft + column * third;
        if (column > 0)
            painter.drawLine(scale.point(left, signTop), scale.point(left, footerBottom));
        painter.drawText(scale.rect(left + padding, signTop + 1, third - 2 * padding, 7), Qt::AlignLeft | Qt::AlignVCenter,
                         signers.at(column));
    }
}

// The invoice's number in a ring, just left of its place's top.
void paintNumber(QPainter &painter, const PaperScale &scale, const QRect &place, qsizetype number)
{
    const double size = scale.length(5.5);
    // Centred in the number strip: 7 - 5.5 leaves 1.5 mm, hence 0.75 on either side. For a place
    // starting at 37 mm the ring spans 30.75 to 36.25.
    const QRectF ring(place.left() - scale.length(numberStrip) + scale.length(0.75), place.top(), size, size);
    painter.drawEllipse(ring);
    // Three digits are set in 6 points instead of 9 to stay inside the ring.
    painter.setFont(scale.font(number > 99 ? numberPoints - 3 : numberPoints));
    painter.drawText(ring, Qt::AlignCenter, QString::number(number));
}

// 重复 in red under the number of an invoice that repeats an earlier one, as the list marks it.
void paintRepeatMark(QPainter &painter, const PaperScale &scale, const QRect &place)
{
    // The red pen must not outlive this mark, or the rings of the following invoices would be red
    // as well.
    painter.save();
    painter.setPen(QColor(0xd3, 0x2f, 0x2f));
    painter.setFont(scale.font(numberPoints - 3, true));
    // Starts 6.5 mm below the place's top, 1 mm under the 5.5 mm ring.
    const QRectF under(place.left() - scale.length(numberStrip), place.top() + scale.length(6.5), scale.length(numberStrip),
                       scale.length(12));
    painter.drawText(under, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QStringLiteral("重复"));
    painter.restore();
}

} // namespace

PasteHeader savedPasteHeader()
{
    const auto text = [](Setting setting) { return savedSetting(setting).toString(); };
    // Filled by position, in the order PasteHeader declares its fields. All four are strings, so a
    // swapped pair would still compile.
    return {text(Setting::PasteClaimant), text(Setting::PasteDepartment), text(Setting::PasteDate), text(Setting::PastePurpose)};
}

void savePasteHeader(const PasteHeader &header)
{
    saveSetting(Setting::PasteClaimant, header.claimant);
    saveSetting(Setting::PasteDepartment, header.department);
    saveSetting(Setting::PasteDate, header.date);
    saveSetting(Setting::PastePurpose, header.purpose);
}

PasteSheets::PasteSheets(const PasteHeader &header, const QList<InvoiceSums> &sheetSums,
                         const QList<QList<bool>> &repeats)
    : head(header)
    , sheetSums(sheetSums)
    , repeats(repeats)
{
}

// A repeat is one of an earlier row of the list, as the list and the summary tell it: it is
// printed where it was put, marked, and counted on no sheet.
PasteSheets PasteSheets::of(const InvoiceList &invoices, const ArrangedSheets &sheets, const PasteHeader &header)
{
    // Indexed by row of the list, not by cell: a row may fill several cells, and sheets.rows
    // translates from one to the other.
    const QList<bool> repeatOfEarlier = repeatsOfEarlier(invoices.entries());
    QList<InvoiceSums> sums;
    QList<QList<bool>> repeats;
    for (qsizetype sheet = 0; sheet < sheets.plan.sheetCount(); ++sheet) {
        QList<InvoiceEntry> entries;
        QList<bool> placesRepeating;
        // Rows already met on this sheet. It starts empty for each sheet, so an invoice with
        // copies on two sheets counts once on both.
        QSet<qsizetype> taken;
        const qsizetype first = sheets.plan.firstOn(sheet);
        for (qsizetype cell = first; cell < first + sheets.plan.countOn(sheet); ++cell) {
            const qsizetype row = sheets.rows.at(cell);
            const bool repeat = repeatOfEarlier.value(row);
            // A copy of an invoice in a second cell is the same invoice, marked nowhere.
            placesRepeating.append(repeat && !taken.contains(row));
            // With cells of rows 4, 4 and 5, where 5 repeats an earlier row, the sums get row 4
            // once and the places read false, false, true.
            if (!taken.contains(row) && !repeat)
                entries.append(invoices.at(row));
            taken.insert(row);
        }
        sums.append(sumsOf(entries));
        repeats.append(placesRepeating);
    }
    return PasteSheets(header, sums, repeats);
}

// With the present constants this is 163 by 205 mm, its corner at 37, 42.
QRectF PasteSheets::invoiceAreaMillimetres()
{
    const double left = contentLeft + numberStrip;
    return {left, areaTop, contentRight - left, areaBottom - areaTop};
}

QRectF PasteSheets::invoiceArea(const QRectF &paper)
{
    const QRectF area = invoiceAreaMillimetres();
    return PaperScale(paper).rect(area.x(), area.y(), area.width(), area.height());
}

QRectF PasteSheets::headArea(const QRectF &paper)
{
    return PaperScale(paper).rect(contentLeft, titleTop, contentWidth, areaTop - titleTop);
}

// Puts the line together in a fixed order: count and figures, then what was left out, then the
// capitals. Without a total the figures read 过大 and the capitals are dropped.
QString PasteSheets::sumLine(int sheet) const
{
    // value() gives a default for a sheet outside the list, so a PasteSheets built without repeats
    // simply reports none.
    const InvoiceSums sums = sheetSums.value(sheet);
    QString line = QStringLiteral("本页 %1 张　小写：%2").arg(sums.invoices).arg(sums.total ? formatAmount(*sums.total) : QStringLiteral("过大"));
    if (sums.unknownTotals > 0)
        line += QStringLiteral("（%1 张金额未识别，未计入）").arg(sums.unknownTotals);
    const QList<bool> places = repeats.value(sheet);
    if (const auto repeated = std::count(places.cbegin(), places.cend(), true); repeated > 0)
        line += QStringLiteral("（另有 %1 张重复，未计入）").arg(repeated);
    if (sums.total)
        line += QStringLiteral("　大写：") + capitalAmount(*sums.total);
    return line;
}

void PasteSheets::paintFrame(QPainter &painter, const QRectF &paper, const SheetPlan &plan, int sheet,
                             const QList<QRect> &places) const
{
    const PaperScale scale(paper);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintBinding(painter, scale);
    // Set after the binding line, which restores the painter's former pen; head, footer and rings
    // all draw with this one.
    painter.setPen(QPen(Qt::black, scale.length(0.25)));
    // Without a brush the rings and the footer box are outlines and cover nothing beneath them.
    painter.setBrush(Qt::NoBrush);
    paintHead(painter, scale, head);
    paintFooter(painter, scale, sumLine(sheet), QStringLiteral("第 %1 张 / 共 %2 张").arg(sheet + 1).arg(plan.sheetCount()));
    for (qsizetype index = 0; index < places.size(); ++index) {
        // Numbers run on across the sheets: where a sheet's first cell is 3, its places are
        // numbered 4, 5 and so on. The repeat mark instead goes by the place within the sheet.
        paintNumber(painter, scale, places.at(index), plan.firstOn(sheet) + index + 1);
        if (isRepeat(sheet, index))
            paintRepeatMark(painter, scale, places.at(index));
    }
    painter.restore();
}

QList<QRect> placesOnSheet(const SheetLayout &layout, const QPoint &areaCorner, const QList<QSize> &imageSizes)
{
    QList<QRect> places;
    // Stops at the layout's last slot, so sizes beyond it get no place; the result may be shorter
    // than imageSizes, but its indexes still match.
    for (qsizetype slot = 0; slot < imageSizes.size() && slot < layout.invoicesPerSheet(); ++slot)
        places.append(layout.placement(imageSizes.at(slot), int(slot)).translated(areaCorner));
    return places;
}
