#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

// Invoices drawn as text where the tests place it, for what is read from a page.
namespace Fixtures {

// A run of text at x, y in millimetres from the page's top-left corner.
struct Placed
{
    double x;
    double y;
    QString text;
};

// A one-page PDF of 240 x 140 mm with the runs drawn where they stand, and a picture of
// 30 x 30 mm at pictureAt.
QByteArray pdfWithText(const QList<Placed> &runs, const QImage &picture = {}, const QPointF &pictureAt = {10, 10});

// The buyer's tax ID that vatInvoice prints, a unified social credit code.
inline const QString vatInvoiceBuyerTaxId = QStringLiteral("91440300MA5F0XY218");

// The 2018-style VAT e-invoice: code 044031900111, the number given, issued 2025-03-08,
// buyer 深圳市甲乙科技有限公司 (tax ID vatInvoiceBuyerTaxId) above the goods, seller
// 广州丙丁服务有限公司 below them, each with its tax ID, ¥1,000.00 and ¥60.00 of tax,
// with the total as given.
QList<Placed> vatInvoice(const QString &number, const QString &total);
// The same as a fully digital invoice (数电) gives it: its own title, and no code.
QList<Placed> digitalInvoice(const QString &number, const QString &total);

} // namespace Fixtures
