#include "renderworker/renderservice.h"

#include "keptpage/pagememory.h"
#include "rendering/inkbounds.h"
#include "rendering/invoicepdf.h"
#include "rendering/invoicerenderer.h"
#include "rendering/loadedinvoice.h"
#include "renderworker/renderpackets.h"

#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <new>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

using namespace RenderPackets;

namespace {

LoadedInvoice render(const RenderRequest &request)
{
    RenderedInvoice rendered = renderFirstInvoice(request.path);
    keepAtPrintableSize(rendered);
    LoadedInvoice invoice{keptPageOf(rendered, request.previewBox), rendered.facts, {}};
    invoice.format = rendered.format;
    invoice.omissions = rendered.omissions;
    invoice.needsReading = rendered.needsReading;
    invoice.qrFacts = rendered.qrFacts;
    if (invoice.isNull() && !rendered.page.isNull())
        invoice.failure = LoadFailure::OutOfMemory; // a rendered page fails to keep only for want of memory
    else if (invoice.isNull())
        invoice.failure = rendered.failure == LoadFailure::None ? LoadFailure::NoPage : rendered.failure;
    else
        invoice.contentHash = contentHashOf(request.path);
    // Found here, where the page's pixels are at hand: the window never goes over them.
    invoice.inkBox = inkBounds(rendered.page, invoiceDpi / 25.4);
    return invoice;
}

// An allocation past the worker's memory limit fails; where the libraries let that
// surface, the file is answered as needing more memory than allowed.
LoadedInvoice renderWithinMemory(const RenderRequest &request)
{
    try {
        return render(request);
    } catch (const std::bad_alloc &) {
        return LoadedInvoice::failed(LoadFailure::OutOfMemory);
    }
}

// OCR of a page within the worker's memory: what it read, or why nothing.
OcrReading readWithinMemory(const QByteArray &body)
{
    OcrReading reading;
    try {
        reading.tried = availableOcrReader();
        if (reading.tried == OcrReader::None) {
            reading.failure = OcrFailure::NoReader;
            return reading;
        }
        const QImage page = pageOfReadRequest(body);
        if (!page.isNull() && !hasRoomToWorkOn(page.size()))
            throw std::bad_alloc();
        reading.read = page.isNull() ? std::nullopt : readFactsByOcr(page, reading.tried);
        reading.failure = reading.read ? OcrFailure::None : OcrFailure::GaveUp;
    } catch (const std::bad_alloc &) {
        reading.read.reset();
        reading.failure = OcrFailure::OutOfMemory;
    }
    return reading;
}

// Moves the worker's processor-time limit to cpuSeconds past what it has used so far.
void allowProcessorTime(int cpuSeconds)
{
#ifndef Q_OS_WIN
    if (cpuSeconds <= 0)
        return;
    rusage usage = {};
    rlimit limit = {};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || getrlimit(RLIMIT_CPU, &limit) != 0)
        return;
    const rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
    const rlim_t wanted = used + rlim_t(cpuSeconds);
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_CPU, &limit);
#else
    Q_UNUSED(cpuSeconds);
#endif
}

} // namespace

RenderService::RenderService(std::FILE *in, std::FILE *out, int cpuSecondsPerFile)
    : in(in)
    , out(out)
    , cpuSecondsPerFile(cpuSecondsPerFile)
{
}

int RenderService::run()
{
    if (!writePacket(Type::Ready, 0, QByteArray()))
        return 1;
    char headerBytes[headerSize];
    while (readExactly(headerBytes, headerSize)) {
        const std::optional<Header> header = decodeHeader(headerBytes);
        if (!header || (header->type != Type::RenderRequest && header->type != Type::ReadRequest))
            return 1;
        QByteArray body(header->bodySize, Qt::Uninitialized);
        if (!readExactly(body.data(), body.size()))
            return 1;
        const bool answered = header->type == Type::RenderRequest ? answerRender(header->token, body)
                                                                   : answerRead(header->token, body);
        if (!answered)
            return 1;
    }
    return std::feof(in) ? 0 : 1;
}

bool RenderService::answerRender(quint32 token, const QByteArray &body)
{
    const std::optional<RenderRequest> request = RenderRequest::fromBody(body);
    allowProcessorTime(cpuSecondsPerFile);
    const LoadedInvoice invoice = request ? renderWithinMemory(*request) : LoadedInvoice::failed(LoadFailure::Damaged);
    return (invoice.isNull() || writePacket(Type::PageBytes, token, invoice.image.bytes()))
           && writePacket(Type::RenderResult, token, resultBody(invoice));
}

bool RenderService::answerRead(quint32 token, const QByteArray &body)
{
    allowProcessorTime(cpuSecondsPerFile * readingTimeFactor);
    return writePacket(Type::ReadResult, token, readResultBody(readWithinMemory(body)));
}

bool RenderService::readExactly(char *bytes, size_t size)
{
    return size == 0 || std::fread(bytes, 1, size, in) == size;
}

bool RenderService::writeAll(const char *bytes, size_t size)
{
    return std::fwrite(bytes, 1, size, out) == size;
}

// The header and the body as they are, without putting them together first.
bool RenderService::writePacket(Type type, quint32 token, const QByteArray &body)
{
    const QByteArray header = encodeHeader(type, token, quint32(body.size()));
    return writeAll(header.constData(), size_t(header.size())) && writeAll(body.constData(), size_t(body.size()))
           && std::fflush(out) == 0;
}

// By the crypto library: seven times Qt's own speed on processors with SHA instructions,
// which tells on invoices that embed whole fonts and pictures.
QByteArray contentHashOf(const QString &path)
{
    QFile file(path);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!file.open(QIODevice::ReadOnly) || !digest || !EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr))
        return {};
    QByteArray chunk(qsizetype(1) << 16, Qt::Uninitialized);
    qint64 read = 0;
    while ((read = file.read(chunk.data(), chunk.size())) > 0) {
        if (!EVP_DigestUpdate(digest.get(), chunk.constData(), size_t(read)))
            return {};
    }
    QByteArray hash(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    if (read < 0 || !EVP_DigestFinal_ex(digest.get(), reinterpret_cast<unsigned char *>(hash.data()), &size))
        return {};
    hash.truncate(qsizetype(size));
    return hash;
}
