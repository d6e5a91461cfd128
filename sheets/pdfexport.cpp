#include "sheets/pdfexport.h"

#include "invoices/invoicepdf.h"
#include "ui/mainwindow.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>

namespace {

qsizetype sheetCount(const QList<QImage> &images)
{
    return (images.size() + 1) / 2;
}

bool paintSheets(QPrinter &printer, QPainter &painter, const QList<QImage> &images, ImageDrawing drawing)
{
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    for (qsizetype first = 0; first < images.size(); first += 2) {
        paintSheet(painter, page.width(), page.height(), sheetImages(images, first), drawing);
        if (first + 2 < images.size() && !printer.newPage())
            return false;
    }
    return painter.end();
}

// The printer does not report failed writes, so the finished file is read back.
bool isCompletePdf(const QString &path, qsizetype expectedPages)
{
    const std::unique_ptr<InvoicePdf> written = InvoicePdf::open(path);
    return written && written->pageCount() == expectedPages;
}

} // namespace

QString proposedPdfFileName(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyyMMdd_hhmmss")) + QStringLiteral("_new_file.pdf");
}

bool writeSheetsPdf(const QString &path, const QList<QImage> &images, ImageDrawing drawing)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    if (paintSheets(printer, painter, images, drawing) && isCompletePdf(path, sheetCount(images)))
        return true;
    if (painter.isActive())
        painter.end();
    if (QFileInfo(path).isFile())
        QFile::remove(path);
    return false;
}

void MainWindow::downloadPdf()
{
    if (invoiceImages.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("请先上传PDF文件"), QMessageBox::Ok,
                             QMessageBox::NoButton);
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("保存PDF文件"), proposedPdfFileName(QDateTime::currentDateTime()),
            QStringLiteral("PDF文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!writeSheetsPdf(path, invoiceImages))
        QMessageBox::warning(this, QStringLiteral("错误"), QStringLiteral("无法保存PDF文件：%1").arg(path),
                             QMessageBox::Ok);
}
