#include "renderworker/renderservice.h"

#include "invoices/invoiceimage.h"
#include "invoices/invoicerenderer.h"
#include "renderworker/renderpackets.h"

using namespace RenderPackets;

namespace {

InvoiceImage render(const RenderRequest &request)
{
    return InvoiceImage::fromImage(renderFirstInvoicePage(request.path), request.previewBox);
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
        const InvoiceImage image = request ? render(*request) : InvoiceImage();
        const QByteArray answer = encode(Type::RenderResult, header->token, resultBody(image));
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
