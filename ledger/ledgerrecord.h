#pragma once

#include "invoicefacts/invoicefacts.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// One invoice handed in: what it says, which file it came from, and when and where its
// sheets went (a PDF's name, or the printer's).
struct LedgerRecord
{
    QString key; // see ledgerKey: the entry's own
    QStringList otherKeys{}; // the invoice's other keys (ledgerKeys), which find it too
    InvoiceFacts facts;
    QByteArray contentHash;
    QString fileName;
    QDateTime recordedAt; // UTC
    QString output;
};

// As the outbox keeps records not yet written.
QDataStream &operator<<(QDataStream &out, const LedgerRecord &record);
QDataStream &operator>>(QDataStream &in, LedgerRecord &record);

// A record's file name or output as read back from a ledger, which another program may
// have written: plain text, of a length the window can show.
QString ledgerText(const QString &text);

// What makes two records one invoice: its code and number, or, where no number is known,
// the file's content.
QString ledgerKey(const InvoiceFacts &facts, const QByteArray &contentHash);
// Every key an invoice is known by, ledgerKey first: its code and number as shown (typed
// ones included) and as read, and its file's content. A photo whose number was typed one
// month is found by its content the next, and by the number typed from another file.
QStringList ledgerKeys(const InvoiceFacts &facts, const InvoiceFacts &read, const QByteArray &contentHash);

// How a record is told to the user: "已于 2026-11-03 导出：十一月报销.pdf".
QString handedInText(const LedgerRecord &record);
