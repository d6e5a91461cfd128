#pragma once

#include <QMap>
#include <QRect>
#include <QString>

#include <optional>

class QDataStream;

// The facts of an invoice one by one, as a table shows them and a user types them.
enum class FactField {
    Type,
    Code,
    Number,
    IssueDate,
    Seller,
    Buyer,
    Amount,
    Tax,
    Total,
};

// Where on its page each fact was read (its text, the QR code, a line OCR read), in the
// pixels of the page image as rendered, unturned.
using FactPlaces = QMap<FactField, QRect>;

// The longest text kept of a field: far above any real one, so that a hostile file cannot
// make a worker send, or the window keep or show, megabytes.
inline constexpr qsizetype maxFactLength = 200;

// What an invoice says about itself, as far as it could be read: each field stays empty
// where it was not found. Amounts are in fen (hundredths of a yuan); a red-letter
// invoice has negative ones.
struct InvoiceFacts
{
    QString type;      // 发票类型, as printed in its title
    QString code;      // 发票代码, on the older VAT invoices only
    QString number;    // 发票号码
    QString issueDate; // 开票日期, yyyy-MM-dd
    QString seller;    // 销售方名称
    QString buyer;     // 购买方名称
    QString buyerTaxId; // 购买方纳税人识别号 (统一社会信用代码), in capitals
    std::optional<qint64> amount; // 金额, before tax
    std::optional<qint64> tax;    // 税额
    std::optional<qint64> total;  // 价税合计
    // What else the invoice prints that the fields above do not hold, as one line: an air
    // itinerary's passenger and the parts of its fare. Shown and listed, never typed.
    QString details;
    // Where the fields were read; not part of what the invoice says (see operator==).
    FactPlaces places{};

    bool isEmpty() const;
    // What tells one invoice from every other: its code and number; empty without a number.
    QString identity() const;
    // Takes the fields that this one lacks from a less reliable source, with their places.
    void fillFrom(const InvoiceFacts &other);
    // Fills the one figure of 金额, 税额 and 价税合计 that the other two fix (amount plus tax
    // is the total): a tax printed *** is no tax, so its amount is the total.
    void completeFigures();
    // Makes every text what a fact may hold: plain text (see plainFactText) of at most
    // maxFactLength characters.
    void sanitize();

    bool operator==(const InvoiceFacts &other) const;
};

QDataStream &operator<<(QDataStream &out, const InvoiceFacts &facts);
// Refuses (as corrupt data) a text longer than maxFactLength before reading it, and
// places that are not one of a field each within a page.
QDataStream &operator>>(QDataStream &in, InvoiceFacts &facts);
// The facts as earlier versions wrote them: before they kept their places, and before
// they kept the buyer's tax ID.
enum class FactsFormat { WithoutPlaces, WithoutBuyerTaxId, Current };
QDataStream &readFacts(QDataStream &in, InvoiceFacts &facts, FactsFormat format);

// The largest amount read, either way: 999,999,999,999.99 yuan, far above any invoice's,
// and small enough that ninety thousand of them add up without leaving a qint64.
inline constexpr qint64 maxAmountFen = 99'999'999'999'999;

// Text from a file as facts are shown and written: without control characters (a line
// break or an escape in a seller's name) and without bidirectional embeddings, overrides,
// isolates and marks, which would show a name reversed or hide a part of it.
QString plainFactText(const QString &text);

// An amount as invoices print it: "¥1,234.50", "￥-100.00", "-¥6.06", "264"; nothing
// when the text is no amount or one beyond maxAmountFen.
std::optional<qint64> parseAmount(const QString &text);
// A running sum with fen added; nothing once it is unknown or would leave what qint64 holds.
std::optional<qint64> addedAmount(std::optional<qint64> sum, qint64 fen);
// An amount as the window shows it: "¥1,234.50", "-¥100.00".
QString formatAmount(qint64 fen);
// The same without the currency sign and separators, for lists: "1234.50".
QString plainAmount(qint64 fen);
