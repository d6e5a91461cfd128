/*
 * Draws invoice text into a one-page PDF at given millimetre positions. vatInvoice lists the runs,
 * digitalInvoice alters that list, and pdfWithText turns either into bytes.
 */
#include "tests/support/textinvoices.h"

#include <QBuffer>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace Fixtures {

QByteArray pdfWithText(const QList<Placed> &runs, const QImage &picture, const QPointF &pictureAt)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(240, 140), QPageSize::Millimeter));
    // Without margins the painter's origin is the page corner, from which the positions are
    // measured.
    writer.setPageMargins(QMarginsF());
    writer.setResolution(300);
    QPainter painter(&writer);
    // About 11.81 dots to the millimetre: a run at x 80 starts at dot 945, and the 3.5 mm font
    // comes to 41 pixels. The y of a run is its baseline.
    const double dotsPerMillimetre = 300 / 25.4;
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(int(3.5 * dotsPerMillimetre));
    painter.setFont(font);
    for (const Placed &run : runs)
        painter.drawText(QPointF(run.x * dotsPerMillimetre, run.y * dotsPerMillimetre), run.text);
    if (!picture.isNull())
        painter.drawImage(QRectF(pictureAt * dotsPerMillimetre, QSizeF(30, 30) * dotsPerMillimetre), picture);
    // Ending the painter finishes the PDF; before that the buffer holds an incomplete file.
    painter.end();
    return buffer.data();
}

QList<Placed> vatInvoice(const QString &number, const QString &total)
{
    // Only the figure after （小写） follows total. The amount in words and the two amounts above stay
    // at 1,000 + 60 = 1,060.
    return {
        {80, 12, QStringLiteral("增值税电子普通发票")},
        {170, 10, QStringLiteral("发票代码：044031900111")},
        {170, 15, QStringLiteral("发票号码：") + number},
        {170, 20, QStringLiteral("开票日期：2025年03月08日")},
        {15, 35, QStringLiteral("购买方 名 称：深圳市甲乙科技有限公司")},
        {15, 40, QStringLiteral("纳税人识别号：") + vatInvoiceBuyerTaxId},
        // The goods table's heading names no party.
        {15, 50, QStringLiteral("项目名称 *信息技术服务*软件服务费")},
        {15, 70, QStringLiteral("合 计")},
        {150, 70, QStringLiteral("¥1,000.00")},
        {200, 70, QStringLiteral("¥60.00")},
        {15, 80, QStringLiteral("价税合计（大写）壹仟零陆拾元整")},
        {150, 80, QStringLiteral("（小写）") + total},
        {15, 95, QStringLiteral("销售方 名 称：广州丙丁服务有限公司")},
        {15, 100, QStringLiteral("纳税人识别号：91440101MA9Y2QW359")},
    };
}

QList<Placed> digitalInvoice(const QString &number, const QString &total)
{
    QList<Placed> runs = vatInvoice(number, total);
    // Relies on the order in vatInvoice: run 0 is the title and run 1 the code. Once the code is
    // removed, the number moves from index 2 to 1.
    runs[0].text = QStringLiteral("电子发票（普通发票）");
    runs.removeAt(1);
    return runs;
}

} // namespace Fixtures
