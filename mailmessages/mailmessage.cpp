/*
 * Turns a mail file into a list of invoice members. The message is parsed by GMime, then
 * MessageReader walks its parts depth first, writes each attachment of a known kind to the folder
 * and collects members and link notes as it goes. Only after the walk are XML files paired with
 * their pages, since either may come first, and the origin text made from the headers. A limit on
 * size, parts or depth refuses the whole message, while an attachment that cannot be written or
 * unpacked becomes a member with its own reason.
 */
#include "mailmessages/mailmessage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

// GLib's headers name a member signals, which Qt defines as a keyword; nothing here uses it.
#undef signals
#include <gmime/gmime.h>

#include <memory>

namespace {

// Gives back one reference. It is for objects this code owns, such as new streams and the parsed
// message; parts and content reached through getters belong to the message and must not be
// wrapped.
template<typename T>
struct GObjectDeleter
{
    void operator()(T *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<typename T>
using GObjectPointer = std::unique_ptr<T, GObjectDeleter<T>>;

void initialiseGMime()
{
    // A static local is initialised once even with several threads calling, so every caller finds
    // GMime ready.
    [[maybe_unused]] static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
}

// Header text made fit for one line: simplified() turns line breaks and runs of spaces into single
// spaces before the length is cut.
QString textOf(const char *utf8, int most = 200)
{
    return QString::fromUtf8(utf8 ? utf8 : "").simplified().left(most);
}

// What an attachment is, by its first bytes: the suffix its file takes, empty for none of
// the invoice's kinds.
QString suffixByContent(const QByteArray &bytes, bool mayBePicture)
{
    const QByteArray head = bytes.left(16);
    // A PDF may start with up to a kilobyte of anything before its header.
    if (bytes.left(1024).contains("%PDF-"))
        return QStringLiteral("pdf");
    // An OFD is a ZIP too and gets this suffix at first; takeArchive tells them apart.
    if (head.startsWith("PK\x03\x04"))
        return QStringLiteral("zip");
    // The byte order mark goes first because trimmed() does not take it for white space and would
    // stop at it.
    QByteArray text = head;
    if (text.startsWith("\xef\xbb\xbf"))
        text.remove(0, 3);
    if (text.trimmed().startsWith("<"))
        return QStringLiteral("xml");
    if (!mayBePicture)
        return {};
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (head.startsWith("II*\0") || head.startsWith("MM\0*"))
        return QStringLiteral("tif");
    // Bytes 4 to 7 hold the length of the data, so the kind is read from byte 8.
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    if (head.startsWith("BM"))
        return QStringLiteral("bmp");
    return {};
}

// The name an attachment shows: its own, without folders or control characters.
QString shownName(const char *filename, int index)
{
    QString name = QString::fromUtf8(filename ? filename : "");
    // Both kinds of slash count as separators whatever the system: "C:\a\b.pdf" shows as "b.pdf".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    // Besides control characters this drops the marks that change writing direction, which could
    // show a name's letters in another order than they stand.
    name.remove(QRegularExpression(QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}]")));
    name = name.trimmed().left(120);
    return name.isEmpty() ? QStringLiteral("附件%1").arg(index) : name;
}

// Reads one message: the counts of parts, attachments and links run through the whole walk, nested
// messages included, so a new message needs a new reader.
class MessageReader
{
public:
    MessageReader(const QString &folder, const MailLimits &limits)
        : folder(folder)
        , limits(limits)
    {
    }

    // Walks the parts, depth first; false where the message has too many or nests too deep.
    bool walk(GMimeObject *object, int depth)
    {
        if (!object)
            return true;
        // Containers count as well as leaves. With maxParts at 2000 the 2001st object ends the
        // walk.
        if (++parts > limits.maxParts) {
            refusal = QStringLiteral("邮件的部分超过 %1 个").arg(limits.maxParts);
            return false;
        }
        // The outermost part is at depth 0, so with maxDepth at 16 a part at depth 16 is still
        // read and one at 17 refused.
        if (depth > limits.maxDepth) {
            refusal = QStringLiteral("邮件嵌套超过 %1 层").arg(limits.maxDepth);
            return false;
        }
        if (GMIME_IS_MULTIPART(object)) {
            auto *multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            for (int index = 0; index < count; ++index) {
                if (!walk(g_mime_multipart_get_part(multipart, index), depth + 1))
                    return false;
            }
            return true;
        }
        // A forwarded message is walked as one more level, so its attachments are taken like the
        // outer message's.
        if (GMIME_IS_MESSAGE_PART(object)) {
            GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
            return !inner || walk(g_mime_message_get_mime_part(inner), depth + 1);
        }
        if (GMIME_IS_PART(object))
            leaf(GMIME_PART(object));
        return true;
    }

    ArchiveContents contents;
    QString refusal;

private:
    static QByteArray decoded(GMimePart *part, qint64 most)
    {
        GMimeDataWrapper *content = g_mime_part_get_content(part);
        if (!content)
            return {};
        GObjectPointer<GMimeStream> memory(g_mime_stream_mem_new());
        // Writing the content out undoes its transfer encoding (base64, say), so the limit below
        // is held against the decoded size.
        if (g_mime_data_wrapper_write_to_stream(content, memory.get()) < 0)
            return {};
        GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
        if (!bytes || qint64(bytes->len) > most)
            return {};
        // The bytes belong to the memory stream, which is released on return, so they are copied.
        return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    }

    void leaf(GMimePart *part)
    {
        GMimeObject *object = GMIME_OBJECT(part);
        GMimeContentType *type = g_mime_object_get_content_type(object);
        const char *disposition = g_mime_object_get_disposition(object);
        const bool attached = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
        const char *filename = g_mime_part_get_filename(part);
        // Text neither named nor marked as an attachment is the message's body: it is searched for
        // links, in at most 1 MiB, and never saved. An XML invoice with a file name goes on below.
        if (type && g_mime_content_type_is_type(type, "text", "*") && !attached && !filename) {
            findLinks(decoded(part, qint64(1) << 20));
            return;
        }
        const QByteArray bytes = decoded(part, limits.archive.maxMemberBytes);
        if (bytes.isEmpty())
            return;
        // A picture shown in the body (a logo, an image by its Content-ID) is no invoice.
        const bool shownInBody = !attached && g_mime_object_get_content_id(object);
        const QString suffix = suffixByContent(bytes, !shownInBody);
        // Counted before the suffix is looked at, so numbers may skip: a PDF after two attachments
        // of unknown kind is still 3.pdf. The number keeps files apart even where two attachments
        // share a name, and the sender's name stays out of the path.
        ++attachments;
        const QString name = shownName(filename, attachments);
        if (suffix.isEmpty())
            return;
        const QString file = QStringLiteral("%1/%2.%3").arg(folder).arg(attachments).arg(suffix);
        QFile out(file);
        // flush() is part of the test because write() may only fill a buffer; a full disk can show
        // up as late as this.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
            contents.members.append({name, {}, QStringLiteral("无法写入临时文件夹")});
            return;
        }
        out.close();
        if (suffix == QLatin1String("zip"))
            takeArchive(name, file);
        else
            contents.members.append({name, file, {}});
    }

    // A ZIP attachment: an OFD invoice, or an archive whose invoices are taken as its own.
    void takeArchive(const QString &name, const QString &file)
    {
        // For 3.zip this is 3.zip.unpacked, a folder of its own, so members of two archives cannot
        // overwrite each other.
        const QString into = file + QStringLiteral(".unpacked");
        QDir().mkpath(into);
        const ArchiveContents archive = unpackInvoiceArchive(file, into, limits.archive);
        // A ZIP that is no archive of invoices is taken as an OFD itself: 3.zip becomes 3.ofd.
        if (!archive.isArchive) {
            const QString ofd = QFileInfo(file).path() + QLatin1Char('/') + QFileInfo(file).completeBaseName()
                    + QStringLiteral(".ofd");
            QFile::rename(file, ofd);
            contents.members.append({name, ofd, {}});
            return;
        }
        if (!archive.refusal.isEmpty()) {
            contents.members.append({name, {}, archive.refusal});
            return;
        }
        for (ArchiveMember member : archive.members) {
            // The page's name gets the same prefix as the member's, or an XML file would no longer
            // point at its page. An empty one stays empty, which pairXmlWithPages takes as still
            // to be paired.
            member.name = name + QStringLiteral(" › ") + member.name;
            if (!member.pageName.isEmpty())
                member.pageName = name + QStringLiteral(" › ") + member.pageName;
            contents.members.append(member);
        }
    }

    void findLinks(const QByteArray &body)
    {
        static const QRegularExpression link(QStringLiteral("https?://[^\\s\"'<>()]+"), QRegularExpression::CaseInsensitiveOption);
        // Latin-1 gives each byte a character and cannot fail, which is enough to find addresses
        // written in ASCII whatever the body's charset.
        QRegularExpressionMatchIterator found = link.globalMatch(QString::fromLatin1(body));
        while (found.hasNext() && links.size() < limits.maxLinksTold) {
            const QString url = found.next().captured().left(200);
            // Repeats do not use up the limit. Links are compared after the cut, so two that agree
            // in their first 200 characters are told once.
            if (!links.contains(url)) {
                links.insert(url);
                contents.notes.append(QStringLiteral("邮件中的链接未下载：") + url);
            }
        }
    }

    const QString folder;
    const MailLimits limits;
    int parts = 0;
    int attachments = 0;
    QSet<QString> links;
};

// An invoice's XML data beside its PDF or OFD of the same name joins that page's row.
void pairXmlWithPages(QList<ArchiveMember> &members)
{
    // Two passes, as an XML file may stand before its page. "a.zip › x.pdf" and "a.zip › x.xml"
    // share the stem "a.zip › x". Members without a file are no pages, and of two pages with one
    // stem the later is kept.
    QHash<QString, QString> pageOfStem;
    for (const ArchiveMember &member : std::as_const(members)) {
        if (!member.file.endsWith(QLatin1String(".xml")) && !member.file.isEmpty())
            pageOfStem.insert(QFileInfo(member.name).completeBaseName(), member.name);
    }
    for (ArchiveMember &member : members) {
        if (member.file.endsWith(QLatin1String(".xml")) && member.pageName.isEmpty())
            member.pageName = pageOfStem.value(QFileInfo(member.name).completeBaseName());
    }
}

} // namespace

QString mailOriginText(const QString &subject, const QString &sender, const QString &date)
{
    QStringList parts;
    for (const QString &part : {subject, sender, date}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return QStringLiteral("邮件：") + parts.join(QStringLiteral(" · "));
}

ArchiveContents unpackMailMessage(const QString &path, const QString &folder, const MailLimits &limits)
{
    ArchiveContents contents;
    // Checked before parsing, so that an oversized file is not read at all.
    if (QFileInfo(path).size() > limits.maxMessageBytes) {
        contents.refusal = QStringLiteral("邮件超过 %1 MB").arg(limits.maxMessageBytes >> 20);
        return contents;
    }
    initialiseGMime();
    GError *error = nullptr;
    GObjectPointer<GMimeStream> stream(g_mime_stream_file_open(QFile::encodeName(path).constData(), "rb", &error));
    if (!stream) {
        g_clear_error(&error);
        contents.refusal = QStringLiteral("无法读取邮件");
        return contents;
    }
    GObjectPointer<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GObjectPointer<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) {
        contents.refusal = QStringLiteral("不是邮件，或邮件已损坏");
        return contents;
    }
    MessageReader reader(folder, limits);
    if (!reader.walk(g_mime_message_get_mime_part(message.get()), 0)) {
        contents.refusal = reader.refusal;
        return contents;
    }
    contents = reader.contents;
    pairXmlWithPages(contents.members);
    // GMime hands this string over to the caller, hence g_free; the date below stays the message's
    // own and is not released.
    std::unique_ptr<char, decltype(&g_free)> sender(
            internet_address_list_to_string(g_mime_message_get_from(message.get()), nullptr, FALSE), &g_free);
    QString date;
    if (GDateTime *sent = g_mime_message_get_date(message.get())) {
        std::unique_ptr<char, decltype(&g_free)> text(g_date_time_format(sent, "%Y-%m-%d %H:%M"), &g_free);
        date = textOf(text.get());
    }
    contents.origin = mailOriginText(textOf(g_mime_message_get_subject(message.get())), textOf(sender.get(), 100), date);
    // A member that only carries a reason counts here too, so a refused archive keeps its own
    // reason. Origin and link notes are kept with this refusal.
    if (contents.members.isEmpty())
        contents.refusal = QStringLiteral("邮件中没有发票附件");
    return contents;
}
