#pragma once

#include "invoicefacts/invoicefacts.h"
#include "invoicefacts/readingchecks.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

// A run of text on a page and where it stands, y growing downwards.
struct PageText
{
    QString text;
    QRectF box;
    // How sure the text-line models were of the line, 0 to 1; -1 for text that is not
    // theirs (a text layer, Tesseract's words).
    double confidence = -1;
};

// The facts of an invoice read from its page's text by the labels real invoices print
// (发票号码, 发票代码, 开票日期, 价税合计 …（小写）¥, 合计, 名称 of the buyer and then of the
// seller), across the layouts of VAT e-invoices, fully digital invoices and the
// e-tickets that carry them. Nothing is guessed: a label not found leaves its field empty.
InvoiceFacts factsFromPageText(const QList<PageText> &texts);

// The facts of an e-invoice's tagged fields (an OFD invoice's custom tags): each field's
// name as the invoice standard spells it (InvoiceNo, IssueDate, SellerName,
// TaxInclusiveTotalAmount, …) with the text it shows.
InvoiceFacts factsFromTaggedFields(const QHash<QString, QString> &fields);

// Whether the page has text to read: a few letters or digits that are neither private-use
// nor replacement characters, which a text layer of undecodable glyphs gives.
bool hasReadableText(const QList<PageText> &texts);
// Whether the text is words of a language written in Latin letters: most of its words
// are letters in one case, capitalised or not, with a vowel, or figures. A text layer
// whose glyphs decode to unrelated letters (Ŋħß, hX4ÿ%k) is not.
bool hasReadableWords(const QList<PageText> &texts);
// Whether the page's text can be read for facts: readable, and where it is Chinese,
// naming a label that invoices print, else words. Chinese text that names none, and
// letters that make no words, are a text layer whose glyphs do not decode to the
// characters shown.
bool hasUsableText(const QList<PageText> &texts);

// The facts of an invoice from words that OCR read off its picture: as from page text,
// but a field is taken only in its exact form (a number of 8 or 20 digits, a code of 10
// or 12), and a total that disagrees with amount plus tax is dropped, not guessed.
InvoiceFacts factsFromOcrText(const QList<PageText> &words);
// The same with what vouches for each fact read and what was left out, and why. No date
// read may come after today.
struct OcrTextFacts
{
    InvoiceFacts facts;
    ReadingChecks checks;
};
OcrTextFacts checkedFactsFromOcrText(const QList<PageText> &words, const QDate &today = QDate::currentDate());

// Whether the text names an invoice or a ticket (发票, 票据, 客票 …).
bool namesAnInvoice(const QList<PageText> &texts);
// Whether any of the text is Chinese: with namesAnInvoice, where a Chinese invoice's QR
// code can be, whether or not its labels decode.
bool hasChineseText(const QList<PageText> &texts);

// The page's text as lines, top to bottom, each left to right with its runs apart.
QStringList pageLines(QList<PageText> texts);
