#pragma once

#include "rendering/loadedinvoice.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

class QIODevice;

// What the window and its render workers say to each other over the worker's standard
// input and output. Every packet is a 12-byte header (type, token, body size; each a
// 32-bit big-endian number) and a body. The token ties an answer to its request.
namespace RenderPackets {

enum class Type : quint32 {
    RenderRequest = 1, // window to worker: open a file and render its first valid page
    RenderResult = 2,  // worker to window: the invoice image, or that there is none
    ReadRequest = 3,   // window to worker: read a rendered page's facts by OCR
    ReadResult = 4,    // worker to window: the facts read, or that OCR gave up
    // Worker to window, just before the RenderResult of a rendered page: the page's packed
    // bytes alone, which the window keeps as they arrive instead of copying them out.
    PageBytes = 5,
    // Worker to window, once, when it has started and warmed up: files may come. Token 0.
    Ready = 6,
};

// A worker whose threads could not all be started within timeToStartThreads ends with
// this code before it says it is ready.
inline constexpr int exitWithoutThreads = 3;
inline constexpr std::chrono::milliseconds timeToStartThreads{10'000};

inline constexpr int headerSize = 12;
// Reading a page by OCR may take this many times the time a file may take to render.
inline constexpr int readingTimeFactor = 3;
// Far above any result (a compressed page of the largest size rendered, and its
// preview copy); a larger size means a broken or hostile worker.
inline constexpr quint32 maxBodySize = 512u << 20;

struct Header
{
    Type type;
    quint32 token;
    quint32 bodySize;
};

struct Packet
{
    Type type;
    quint32 token;
    QByteArray body;
};

QByteArray encode(Type type, quint32 token, const QByteArray &body);
QByteArray encodeHeader(Type type, quint32 token, quint32 bodySize);
// Nothing for an unknown type or an impossible size.
std::optional<Header> decodeHeader(const char *bytes);

// Splits a stream of bytes into packets. Each body is read straight into an array of its
// own: a page of a megabyte or more is copied once on its way in, and not again.
class PacketParser
{
public:
    // Takes in all that device has to give now.
    void readFrom(QIODevice &device);
    // The next complete packet, if one has arrived.
    std::optional<Packet> next();
    // The stream carried a header that no worker of ours writes; nothing past it is parsed.
    bool failed() const { return broken; }

private:
    // False once device has nothing more for now.
    bool readHeader(QIODevice &device);
    bool readBody(QIODevice &device);

    char headerBytes[headerSize] = {};
    int headerRead = 0;
    std::optional<Header> header; // of the packet whose body is being read
    QByteArray body;
    QList<Packet> complete;
    bool broken = false;
};

struct RenderRequest
{
    QString path;
    // The largest cell of a preview sheet, which the preview copy is fitted to.
    QSize previewBox;

    QByteArray toBody() const;
    static std::optional<RenderRequest> fromBody(const QByteArray &body);
};

// The worker's answer: the image with the invoice's facts and the file's fingerprint, or
// a null image when the file has none. The page's packed bytes are not in it: they go
// ahead of it in a PageBytes packet.
QByteArray resultBody(const LoadedInvoice &invoice);
// Nothing when the body is malformed, describes an impossible image, or describes a
// page without pageBytes, the page's packed bytes.
std::optional<LoadedInvoice> invoiceFromResultBody(const QByteArray &body, const QByteArray &pageBytes,
                                                   const QString &source);

// A page to read, as the window keeps it: its full-size image, compressed.
QByteArray readRequestBody(const InvoiceImage &page);
// The page in RGB32 pixels; null when the body is malformed or describes an impossible image.
QImage pageOfReadRequest(const QByteArray &body);

// What OCR read of a page, or why it read nothing.
QByteArray readResultBody(const OcrReading &reading);
struct ReadResult
{
    OcrReading reading;
};
// Nothing when the body is malformed.
std::optional<ReadResult> readResultFromBody(const QByteArray &body);

} // namespace RenderPackets
