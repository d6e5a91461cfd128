/*
 * Writes MIME messages as bytes for the tests to read back. Both mailBytes and the two stress
 * builders start from the same headers() and add a body after it. Base64 bodies go through
 * base64Lines, which ends its last line with CRLF, so the next boundary starts on a line of its
 * own.
 */
#include "tests/support/mailfixtures.h"

#include "tests/support/fixtures.h"

namespace {

// A header's words in UTF-8, as RFC 2047 encodes them.
QByteArray encodedWords(const QString &text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray base64Lines(const QByteArray &bytes)
{
    // 57 bytes make one full line of 76 characters, the longest MIME allows; 58 bytes make a
    // second line of 4. Empty input gives no line at all.
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        lines += encoded.mid(at, 76) + "\r\n";
    return lines;
}

QByteArray headers(const MailMessage &message)
{
    // Only the display name is encoded; the address from '<' on stays readable. A bare address, or
    // one that begins with '<', is written as it stands.
    const qsizetype angle = message.from.indexOf(QLatin1Char('<'));
    const QByteArray from = angle > 0 ? encodedWords(message.from.left(angle).trimmed()) + " " + message.from.mid(angle).toUtf8()
                                      : message.from.toUtf8();
    return "From: " + from + "\r\nTo: user@example.com\r\nSubject: " + encodedWords(message.subject) + "\r\nDate: "
           + message.date + "\r\nMIME-Version: 1.0\r\n";
}

QByteArray textPart(const QString &text)
{
    return "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64Lines(text.toUtf8());
}

} // namespace

QByteArray mailBytes(const MailMessage &message)
{
    const QByteArray boundary = "=-tavrel-boundary-1";
    QByteArray mail = headers(message) + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    mail += "--" + boundary + "\r\n" + textPart(message.text);
    int index = 0;
    for (const MailAttachment &attachment : message.attachments) {
        mail += "--" + boundary + "\r\nContent-Type: " + attachment.type + "\r\nContent-Transfer-Encoding: base64\r\n";
        // The counter moves for inline parts alone, so the first picture shown is part1 even after
        // several attached files.
        if (attachment.shownInBody)
            mail += "Content-Disposition: inline\r\nContent-ID: <part" + QByteArray::number(++index) + "@example.com>\r\n";
        else
            mail += "Content-Disposition: attachment; filename=\"" + encodedWords(attachment.name) + "\"\r\n";
        mail += "\r\n" + base64Lines(attachment.bytes);
    }
    return mail + "--" + boundary + "--\r\n";
}

QByteArray nestedMail(int depth)
{
    MailMessage message;
    QByteArray body = "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment; filename=\"deep.pdf\"\r\n\r\n"
                      + base64Lines(Fixtures::invoice(1));
    // Wraps from the inside out: at depth 2 the PDF part goes into level-2, and that into level-1.
    // Depth 0 leaves the PDF as the message's own body.
    for (int level = depth; level > 0; --level) {
        const QByteArray boundary = "level-" + QByteArray::number(level);
        body = "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary + "\r\n" + body + "--"
               + boundary + "--\r\n";
    }
    return headers(message) + body;
}

QByteArray manyPartsMail(int count)
{
    MailMessage message;
    const QByteArray boundary = "many";
    QByteArray mail = headers(message) + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    for (int part = 0; part < count; ++part)
        mail += "--" + boundary + "\r\nContent-Type: text/plain\r\n\r\npart\r\n";
    return mail + "--" + boundary + "--\r\n";
}
