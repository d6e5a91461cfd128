#pragma once

#include "invoicefacts/invoicefacts.h"

#include <QList>
#include <QString>

#include <optional>

// Full-width digits, letters and signs as their ASCII forms, as an input method may type
// them in figures, dates, codes, numbers and tax IDs; one character for one.
QString halfWidthForms(const QString &text);

// Every field, in the order lists show them.
QList<FactField> allFactFields();
bool isAmountField(FactField field);
// The field's name as invoices print it: "发票代码", "价税合计"; "销售方" and "购买方" for the parties.
QString factFieldName(FactField field);

// The field's value as a table shows it and an editor starts from: amounts without
// separators ("1234.50"), dates yyyy-MM-dd; empty where it is unknown.
QString factText(const InvoiceFacts &facts, FactField field);
// An invoice type as a narrow column shows it, in the words finance offices use:
// "数电专票" for 电子发票（增值税专用发票）, "电子普票" for 增值税电子普通发票, "铁路客票" …;
// a type it does not know stays as it is.
QString shortInvoiceType(const QString &type);
// Whether the field holds a value.
bool hasFact(const InvoiceFacts &facts, FactField field);
// The amount of an amount field; nothing where it is unknown or the field no amount.
std::optional<qint64> factAmount(const InvoiceFacts &facts, FactField field);

// Gives the field the value typed: an amount with at most two decimals (negative on a
// red-letter invoice), a date yyyy-MM-dd, a code or number of digits, any other text.
// Empty text makes the field unknown. false, leaving facts as they were, when the text
// has not the field's form.
bool setFactText(InvoiceFacts &facts, FactField field, const QString &text);
// What a field takes, said to a user whose entry was refused.
QString factFieldExpectation(FactField field);

// What the user typed over the facts read from a file: fields and their values.
using TypedFacts = QList<std::pair<FactField, QString>>;
// The facts read with what was typed laid over them. Where the amount or the tax was
// typed and the total was not, the total is their sum.
InvoiceFacts factsWithTyped(const InvoiceFacts &read, const TypedFacts &typed);
// What was typed for field; nothing where it was not.
std::optional<QString> typedFact(const TypedFacts &typed, FactField field);
// typed with field given text; nothing (std::nullopt) takes the typed value away.
TypedFacts withTypedFact(TypedFacts typed, FactField field, const std::optional<QString> &text);
