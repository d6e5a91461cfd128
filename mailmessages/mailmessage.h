#pragma once

#include "archives/invoicearchive.h"

#include <QString>

// The limits a mail message is read within: it is untrusted input, and a hostile one may
// be large, of many parts, nested deep, or carry an archive that unpacks to far more.
struct MailLimits
{
    qint64 maxMessageBytes = qint64(64) << 20;
    int maxParts = 2000;
    int maxDepth = 16; // multiparts within multiparts
    int maxLinksTold = 5;
    ArchiveLimits archive{};
};

// Where an invoice came from by mail, as its row says: "邮件：<主题> · <发件人> · <日期>".
QString mailOriginText(const QString &subject, const QString &sender, const QString &date);

// Extracts the invoices a mail message (an .eml file, as mail programs save them and IMAP
// fetches them) carries as attachments into folder, under names of its own, each found by
// its content rather than its name: PDF, OFD, XML and pictures, and the invoices of a ZIP
// attachment as an archive's. Pictures shown in the message's body (a logo) are left out.
// ArchiveContents::origin says where they came from; a link in the body is told, never
// followed (notes). Refused with a reason: a message too large, of too many parts or
// nested too deep, an attachment past the archive's limits, and a message without invoices.
ArchiveContents unpackMailMessage(const QString &path, const QString &folder, const MailLimits &limits = {});
