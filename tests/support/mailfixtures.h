#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Mail messages as the tests write them, in the MIME form mail programs save (.eml) and
// IMAP servers hold: a text part, then each attachment in base64.
struct MailAttachment
{
    QString name;
    QByteArray bytes;
    QByteArray type = "application/octet-stream";
    // Shown in the body by its Content-ID (a logo), not attached.
    bool shownInBody = false;
};

struct MailMessage
{
    QString subject = QStringLiteral("您收到一张电子发票");
    QString from = QStringLiteral("开票平台 <invoice@example.com>");
    QByteArray date = "Tue, 03 Nov 2026 10:00:00 +0800";
    QString text = QStringLiteral("您好，附件是您的发票。");
    QList<MailAttachment> attachments{};
};

QByteArray mailBytes(const MailMessage &message);
// A message of multiparts within multiparts, depth deep, an invoice in the innermost.
QByteArray nestedMail(int depth);
// A message of count parts side by side.
QByteArray manyPartsMail(int count);
