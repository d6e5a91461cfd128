#pragma once

#include "invoicefacts/invoicefacts.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One invoice handed in: what it says, which file it came from, and when and where its
// sheets went (a PDF's name, or the printer's).
struct LedgerRecord
{
    QString key; // see ledgerKey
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

// How a record is told to the user: "已于 2026-11-03 导出：十一月报销.pdf".
QString handedInText(const LedgerRecord &record);
