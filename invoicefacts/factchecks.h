#pragma once

#include "invoicefacts/buyercheck.h"
#include "invoicefacts/factfields.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

// What a finance user checks on each invoice before handing a month in, and why a fact
// looks wrong: it is missing, the figures do not add up, a name is cut short, a number
// or code has not the length of its kind, a date is impossible for an invoice handed in.
struct FactProblem
{
    FactField field;
    QString why; // in the user's words, "价税合计不等于金额加税额"
    // It says only that the value may not have been read whole: a value the user typed
    // has been checked, and it does not stand.
    bool aboutReading = false;
};

// Whether an invoice type names a ticket or receipt (a railway or air ticket, a taxi's, a
// fixed-amount one) rather than an invoice: they number themselves their own way.
bool isTicketType(const QString &type);

// The problems of an invoice's facts, in the order of its fields; none where all looks
// right. qrCode is what the invoice's QR code says, where it was read: its code, number,
// date and amount (before tax) must be the facts'. buyer is whom the invoice must be made
// out to, where it is set. today is the day a date may not come after.
QList<FactProblem> factProblems(const InvoiceFacts &facts, const InvoiceFacts &qrCode = {}, const OwnBuyer &buyer = {},
                                const QDate &today = QDate::currentDate());
// Where the text (or what was typed) says another code, number, date or 金额 than the QR
// code: one of them was misread, or the page is not what it claims.
// The problems of facts with those about reading left out for the fields the user typed.
QList<FactProblem> problemsLeftAfterTyping(const QList<FactProblem> &problems,
                                           const std::function<bool(FactField)> &isTyped);
QList<FactProblem> qrCodeDisagreements(const InvoiceFacts &facts, const InvoiceFacts &qrCode);
// Whether the QR code's amount is the invoice's 价税合计 rather than its 金额: it is the
// 金额 on most invoices, but the total on some (those the tax office issues, 代开). Such a
// code agrees with the total, and says nothing of the 金额.
bool qrAmountIsTheTotal(const InvoiceFacts &facts, const InvoiceFacts &qrCode);
// The problems of field alone.
QStringList problemsOf(const QList<FactProblem> &problems, FactField field);
