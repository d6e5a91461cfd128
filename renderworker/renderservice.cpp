#include "renderworker/renderservice.h"

#include "invoices/invoicerenderer.h"
#include "invoices/loadedinvoice.h"
#include "renderworker/renderpackets.h"

#include <QCryptographicHash>
#include <QFile>

using namespace RenderPackets;

namespace {

QByteArray contentHashOf(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

LoadedInvoice render(const RenderRequest &request)
{
    const RenderedInvoice rendered = renderFirstInvoice(request.path);
    LoadedInvoice invoice{InvoiceImage::fromImage(rendered.page, request.previewBox), rendered.facts, {}};
    if (!invoice.isNull())
        invoice.contentHash = contentHashOf(request.path);
    return invoice;
}

} // namespace

RenderService::RenderService(std::FILE *in, std::FILE *out)
    : in(in)
    , out(out)
{
}

int RenderService::run()
{
    char headerBytes[headerSize];
    while (readExactly(headerBytes, headerSize)) {
        const std::optional<Header> header = decodeHeader(headerBytes);
        if (!header || header->type != Type::RenderRequest)
            return 1;
        QByteArray body(header->bodySize, Qt::Uninitialized);
        if (!readExactly(body.data(), body.size()))
            return 1;
        const std::optional<RenderRequest> request = RenderRequest::fromBody(body);
        const LoadedInvoice invoice = request ? render(*request) : LoadedInvoice();
        const QByteArray answer = encode(Type::RenderResult, header->token, resultBody(invoice));
        if (!writeAll(answer.constData(), answer.size()))
            return 1;
    }
    return std::feof(in) ? 0 : 1;
}

bool RenderService::readExactly(char *bytes, size_t size)
{
    return size == 0 || std::fread(bytes, 1, size, in) == size;
}

bool RenderService::writeAll(const char *bytes, size_t size)
{
    return std::fwrite(bytes, 1, size, out) == size && std::fflush(out) == 0;
}
