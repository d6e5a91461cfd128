#pragma once

#include "invoicefacts/invoicefacts.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class QDataStream;

// A rule that a fact read by OCR passed, and so a witness that it was read right.
enum class FactWitness : quint8 {
    Capitals,   // the total in capitals names the 价税合计
    Sum,        // 金额 and 税额 add up to the 价税合计
    Rate,       // the 税额 is the 金额 at the rate printed
    CodeRegion, // a 发票代码 of a real region, from a year not after the invoice's
    NumberYear, // a fully digital 发票号码 of a real region, begun with its date's year
    NameShape,  // a name that ends as a company's, a shop's or an office's does, or 个人
    SureReading, // read whole in its exact form, with the models' score of at least 95 %
};
inline constexpr FactWitness lastFactWitness = FactWitness::SureReading;

// How sure the reading of one fact is.
struct FactReading
{
    qint8 score = -1; // the models' own for the line it stood on, in percent; -1 where there is none
    QList<FactWitness> witnesses{};

    bool operator==(const FactReading &other) const { return score == other.score && witnesses == other.witnesses; }
};

// What OCR read of an invoice's facts, field by field: how sure each reading is, and what
// it read but left out, since the value contradicts its own rules.
struct ReadingChecks
{
    QMap<FactField, FactReading> read;
    QMap<FactField, QString> leftOut; // why, "发票号码读作 123456789，位数不对，未采用"

    bool isEmpty() const { return read.isEmpty() && leftOut.isEmpty(); }
    // Only what concerns the fields the facts lacked: what OCR read adds those alone.
    ReadingChecks forFieldsMissingFrom(const InvoiceFacts &facts) const;
    bool operator==(const ReadingChecks &other) const { return read == other.read && leftOut == other.leftOut; }
};

QDataStream &operator<<(QDataStream &out, const ReadingChecks &checks);
// Refuses (as corrupt data) fields, witnesses or scores out of range, and texts longer
// than a fact's.
QDataStream &operator>>(QDataStream &in, ReadingChecks &checks);

// The witness in the user's words: "大写金额", "金额加税额" …
QString witnessName(FactWitness witness);
// How sure a reading is, for a tool tip: "识别把握 92%；已核实：大写金额、金额加税额".
QString readingText(const FactReading &reading);

// The checks of a value's own form.
// Whether a 发票代码 of 10 or 12 digits names a region that exists.
bool codeHasRealRegion(const QString &code);
// The year a 发票代码 was given out in; 0 where it does not say.
int yearOfCode(const QString &code);
// Whether a 20-digit 发票号码 of a fully digital invoice begins with a region that exists;
// its year is that of its first two digits.
bool numberHasRealRegion(const QString &number);
int yearOfNumber(const QString &number);
// Whether a party's name ends as an organisation's does (有限公司, 店, 中心, 医院 …), or is 个人.
bool hasNameShape(const QString &name);
// The one rate of tax the lines print, in percent (13 for "13%"); nothing where they
// print none, or more than one.
std::optional<int> printedTaxRate(const QStringList &lines);
// Whether tax is amount at rate percent, as invoices round it line by line.
bool taxMatchesRate(qint64 amount, qint64 tax, int rate);
