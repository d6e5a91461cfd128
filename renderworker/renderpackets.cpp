/*
 * Turns render requests, rendered invoices and OCR readings into packets for a byte stream, and
 * back again. A packet is a header of three big-endian 32-bit numbers (type, token, body size)
 * followed by its body. PacketParser gathers packets from whatever pieces a device delivers and
 * hands them out in order; the decoding functions then check what a body holds and answer with
 * nothing, or a null page, when it breaks a rule. A body's writer and reader must stream the same
 * fields in the same order under streamVersion, or every field after the difference is misread.
 */
#include "renderworker/renderpackets.h"

#include "rendering/invoicepdf.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>

namespace RenderPackets {

namespace {

constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_0;
// The preview copy fits a cell of a preview sheet; nothing larger is ever sent.
constexpr int maxPreviewSide = 4096;

// Holds while the types run without a gap from RenderRequest to Ready: one numbered outside that
// range makes decodeHeader refuse its packets.
bool isKnownType(quint32 type)
{
    return type >= quint32(Type::RenderRequest) && type <= quint32(Type::Ready);
}

// What a body's array is given before its bytes arrive: all of it, for every body a
// worker of ours sends. A larger one grows as it comes.
constexpr qsizetype bodyReservedAhead = qsizetype(64) << 20;

// The packed preview says how long its RGB888 scan lines are: a preview that would
// unpack to anything else is refused.
bool isPlausiblePreview(const QSize &size, const QByteArray &compressed)
{
    if (size.isEmpty())
        return compressed.isEmpty();
    return size.width() <= maxPreviewSide && size.height() <= maxPreviewSide
           && InvoiceImage::holdsPreviewOf(compressed, size);
}

// The names of parts a page may lose, each a word or two: anything more is not ours.
bool arePlausibleOmissions(const QStringList &omissions)
{
    return omissions.size() <= 8
           && std::all_of(omissions.cbegin(), omissions.cend(), [](const QString &part) { return part.size() <= 16; });
}

// No page is rendered beyond the pixel budget: a larger size would only make the
// window (or a worker) allocate it when the page is decoded.
bool isPlausiblePage(const QSize &size, quint8 encoding)
{
    // The product is taken in double because it can pass an int: 50000 x 50000 is 2.5 billion,
    // above 2147483647.
    return InvoiceImage::isKnownEncoding(encoding) && !size.isEmpty() && double(size.width()) * size.height() <= maxInvoicePixels;
}

} // namespace

QByteArray encodeHeader(Type type, quint32 token, quint32 bodySize)
{
    QByteArray header(headerSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(type), header.data());
    qToBigEndian<quint32>(token, header.data() + 4);
    qToBigEndian<quint32>(bodySize, header.data() + 8);
    return header;
}

QByteArray encode(Type type, quint32 token, const QByteArray &body)
{
    return encodeHeader(type, token, quint32(body.size())) + body;
}

std::optional<Header> decodeHeader(const char *bytes)
{
    const quint32 type = qFromBigEndian<quint32>(bytes);
    const quint32 size = qFromBigEndian<quint32>(bytes + 8);
    if (!isKnownType(type) || size > maxBodySize)
        return std::nullopt;
    return Header{Type(type), qFromBigEndian<quint32>(bytes + 4), size};
}

void PacketParser::readFrom(QIODevice &device)
{
    // A set header means that its body is being read. Each step answers true when it moved on and
    // should be tried again, false when the device has no more for now or the header was bad; a
    // later call resumes where this one stopped.
    while (!broken && (header ? readBody(device) : readHeader(device))) {
    }
}

bool PacketParser::readHeader(QIODevice &device)
{
    const qint64 read = device.read(headerBytes + headerRead, headerSize - headerRead);
    if (read <= 0)
        return false;
    headerRead += int(read);
    if (headerRead < headerSize)
        return true;
    headerRead = 0;
    header = decodeHeader(headerBytes);
    if (!header) {
        // Nothing in the stream marks where a packet starts, so after a bad header the next one
        // cannot be found. Packets already complete can still be taken with next().
        broken = true;
        return false;
    }
    body = QByteArray();
    // This sets capacity alone: the size stays 0, and readBody takes the size as the count of
    // bytes received.
    body.reserve(std::min(qsizetype(header->bodySize), bodyReservedAhead));
    return true;
}

bool PacketParser::readBody(QIODevice &device)
{
    const qsizetype filled = body.size();
    const qsizetype wanted = qsizetype(header->bodySize) - filled;
    if (wanted > 0) {
        // Grown only by what has arrived, so an announced size alone costs no more memory than the
        // reserve.
        const qsizetype chunk = std::min(wanted, qsizetype(std::max<qint64>(device.bytesAvailable(), 0)));
        if (chunk == 0)
            return false;
        body.resize(filled + chunk);
        const qint64 read = device.read(body.data() + filled, chunk);
        // Cut back to the bytes really read, as the size is the count: with 100 filled, a chunk of
        // 50 and 30 read, it ends at 130. An error, -1, leaves it at 100.
        body.resize(filled + std::max<qint64>(read, 0));
        if (read <= 0)
            return false;
        if (read < wanted)
            return true;
    }
    complete.append(Packet{header->type, header->token, std::move(body)});
    // A moved-from array is not sure to be empty, and readBody would count what it held as part of
    // the next body.
    body = QByteArray();
    header.reset();
    return true;
}

std::optional<Packet> PacketParser::next()
{
    if (complete.isEmpty())
        return std::nullopt;
    return complete.takeFirst();
}

QByteArray RenderRequest::toBody() const
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << path << previewBox;
    return body;
}

std::optional<RenderRequest> RenderRequest::fromBody(const QByteArray &body)
{
    QDataStream in(body);
    in.setVersion(streamVersion);
    RenderRequest request;
    in >> request.path >> request.previewBox;
    if (in.status() != QDataStream::Ok || request.path.isEmpty())
        return std::nullopt;
    return request;
}

QByteArray resultBody(const LoadedInvoice &invoice)
{
    const InvoiceImage &image = invoice.image;
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << quint8(invoice.failure) << quint8(invoice.format) << invoice.omissions << !image.isNull();
    // The body of a file without a page ends here, as the flag just written tells the reader. The
    // page's own bytes are in neither form: they reach invoiceFromResultBody separately, as
    // pageBytes.
    if (image.isNull())
        return body;
    out << image.size() << quint8(image.encoding()) << image.previewSize() << image.compressedPreview() << invoice.facts
        << invoice.contentHash << invoice.inkBox << invoice.needsReading << invoice.qrFacts;
    return body;
}

std::optional<LoadedInvoice> invoiceFromResultBody(const QByteArray &body, const QByteArray &pageBytes,
                                                   const QString &source)
{
    QDataStream in(body);
    in.setVersion(streamVersion);
    quint8 failure = 0;
    quint8 format = 0;
    QStringList omissions;
    bool rendered = false;
    in >> failure >> format >> omissions >> rendered;
    // Ranges are checked before the numbers are cast to enums. lastLoadFailure stands before
    // NoWorker, so a worker that claims NoWorker is refused.
    if (in.status() != QDataStream::Ok || failure > quint8(lastLoadFailure) || format > quint8(lastInvoiceFormat)
        || !arePlausibleOmissions(omissions))
        return std::nullopt;
    if (!rendered) {
        LoadedInvoice refused = LoadedInvoice::failed(failure == 0 ? LoadFailure::NoPage : LoadFailure(failure));
        refused.format = InvoiceFormat(format);
        return refused;
    }

    QSize size, previewSize;
    quint8 encoding = 0;
    QByteArray compressedPreview, contentHash;
    InvoiceFacts facts;
    QRect inkBox;
    bool needsReading = false;
    InvoiceFacts qrFacts;
    in >> size >> encoding >> previewSize >> compressedPreview >> facts >> contentHash >> inkBox >> needsReading >> qrFacts;
    // A page of 100 x 50 has columns 0 to 99 and rows 0 to 49, so an ink box reaching column 100
    // is refused. An empty box means no ink and passes wherever it lies.
    const bool inkOnPage = inkBox.isEmpty() || QRect(QPoint(), size).contains(inkBox);
    // Bytes that cannot be the page (a worker taken over, sending more than its pixels could
    // need, or a frame of another size) are refused before they are kept.
    if (in.status() != QDataStream::Ok || !isPlausiblePage(size, encoding)
        || !InvoiceImage::mayHoldPageOf(pageBytes, InvoiceImage::Encoding(encoding), size)
        || !isPlausiblePreview(previewSize, compressedPreview) || !inkOnPage)
        return std::nullopt;
    LoadedInvoice invoice{InvoiceImage(size, InvoiceImage::Encoding(encoding), pageBytes, previewSize, compressedPreview, source),
                          facts, contentHash.left(64)};
    invoice.format = InvoiceFormat(format);
    invoice.omissions = omissions;
    invoice.inkBox = inkBox;
    invoice.needsReading = needsReading;
    invoice.qrFacts = qrFacts;
    return invoice;
}

QByteArray readRequestBody(const InvoiceImage &page)
{
    const InvoiceImage whole = page.turned(0).cropped({}); // as rendered
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << whole.size() << quint8(whole.encoding()) << whole.bytes();
    return body;
}

QImage pageOfReadRequest(const QByteArray &body)
{
    QDataStream in(body);
    in.setVersion(streamVersion);
    QSize size;
    quint8 encoding = 0;
    QByteArray bytes;
    in >> size >> encoding >> bytes;
    if (in.status() != QDataStream::Ok || !isPlausiblePage(size, encoding))
        return {};
    return InvoiceImage(size, InvoiceImage::Encoding(encoding), bytes, QSize(), QByteArray(), QString()).decoded();
}

QByteArray readResultBody(const OcrReading &reading)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    // Default facts stand in when nothing was read, so the body has the same fields either way and
    // its reader needs no branch.
    const OcrFacts facts = reading.read.value_or(OcrFacts());
    out << reading.read.has_value() << facts.facts << quint8(facts.reader) << quint8(reading.failure)
        << quint8(reading.tried) << facts.checks;
    return body;
}

std::optional<ReadResult> readResultFromBody(const QByteArray &body)
{
    QDataStream in(body);
    in.setVersion(streamVersion);
    bool read = false;
    OcrFacts facts;
    quint8 reader = 0;
    quint8 failure = 0;
    quint8 tried = 0;
    in >> read >> facts.facts >> reader >> failure >> tried >> facts.checks;
    // Exactly one of a reading and a failure must be there: a reading with failure 0 passes, as
    // does no reading with GaveUp; both or neither is refused. Bytes left over are refused too,
    // and Tesseract is taken as the highest reader.
    if (in.status() != QDataStream::Ok || !in.atEnd() || reader > quint8(OcrReader::Tesseract)
        || failure > quint8(lastOcrFailure) || tried > quint8(OcrReader::Tesseract) || read == (failure != 0))
        return std::nullopt;
    facts.facts.sanitize();
    facts.reader = OcrReader(reader);
    return ReadResult{{read ? std::optional<OcrFacts>(facts) : std::nullopt, OcrFailure(failure), OcrReader(tried)}};
}

} // namespace RenderPackets
