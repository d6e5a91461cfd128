#include "invoices/invoicerenderer.h"

#include "invoices/invoicepdf.h"
#include "invoices/invoicepicture.h"
#include "ofd/ofdpackage.h"
#include "ofd/ofdpainter.h"
#include "ofd/ofdreader.h"

#include <QFile>

InvoiceFormat invoiceFormatOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return InvoiceFormat::Pdf;
    const QByteArray head = file.read(1024);
    if (head.startsWith("PK\x03\x04"))
        return InvoiceFormat::Ofd;
    if (head.contains("%PDF-"))
        return InvoiceFormat::Pdf;
    return isInvoicePicture(path) ? InvoiceFormat::Picture : InvoiceFormat::Pdf;
}

QImage renderFirstInvoicePage(const QString &path)
{
    switch (invoiceFormatOf(path)) {
    case InvoiceFormat::Ofd:
        return renderFirstOfdPage(path);
    case InvoiceFormat::Picture:
        return readInvoicePicture(path);
    case InvoiceFormat::Pdf:
        break;
    }
    const std::unique_ptr<InvoicePdf> pdf = InvoicePdf::open(path);
    return pdf ? pdf->renderFirstValidPage() : QImage();
}

QImage renderFirstOfdPage(const QString &path)
{
    const std::unique_ptr<OfdPackage> package = OfdPackage::open(path);
    const std::optional<OfdPage> page = package ? readFirstOfdPage(*package) : std::nullopt;
    if (!page)
        return {};
    const double dpi = renderResolutionFor(page->size.width() * ofdPointsPerMillimetre,
                                           page->size.height() * ofdPointsPerMillimetre);
    return dpi > 0 ? paintOfdPage(*page, dpi) : QImage();
}
