/*
 * Searches DER data for an embedded picture: findPicture steps through sibling elements, recurses
 * into constructed ones and passes the content of octet and bit strings to isPicture, which
 * compares leading bytes only. The first match ends the search at every level. An empty result
 * means nothing found or malformed data.
 */
#include "ofd/ofdseal.h"

#include <openssl/asn1.h>

namespace {

constexpr int maxDepth = 32;

bool isPicture(const QByteArray &bytes)
{
    // The TIFF marks contain a zero byte, hence the explicit length of 4: plain literals would be
    // cut to "II*" and "MM".
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xff\xd8\xff") || bytes.startsWith("BM")
           || bytes.startsWith("GIF8") || bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4))
           || (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") || bytes.startsWith("PK\x03\x04");
}

// Walks the DER elements in [data, data + size), depth first, looking for a picture.
QByteArray findPicture(const unsigned char *data, long size, int depth)
{
    if (depth > maxDepth)
        return {};
    const unsigned char *cursor = data;
    const unsigned char *end = data + size;
    while (cursor < end) {
        const unsigned char *element = cursor;
        long length = 0;
        int tag = 0;
        int tagClass = 0;
        // Fails (0x80) on a length that runs past the data.
        const int flags = ASN1_get_object(&cursor, &length, &tag, &tagClass, end - cursor);
        if (flags & 0x80 || length < 0 || length > end - cursor)
            return {};
        if (flags & V_ASN1_CONSTRUCTED) {
            // Malformed or too deeply nested content comes back empty, and the walk continues with
            // the next sibling.
            const QByteArray found = findPicture(cursor, length, depth + 1);
            if (!found.isEmpty())
                return found;
        } else if (tag == V_ASN1_OCTET_STRING || tag == V_ASN1_BIT_STRING) {
            // A JPEG in a bit string starts 00 ff d8 ff, so it matches only without that first
            // byte.
            QByteArray content(reinterpret_cast<const char *>(cursor), length);
            if (tag == V_ASN1_BIT_STRING && !content.isEmpty())
                content.remove(0, 1); // the count of unused bits
            if (isPicture(content))
                return content;
        }
        cursor += length;
        if (cursor <= element)
            return {};
    }
    return {};
}

} // namespace

QByteArray sealPictureOf(const QByteArray &signedValue)
{
    return findPicture(reinterpret_cast<const unsigned char *>(signedValue.constData()), long(signedValue.size()), 0);
}
