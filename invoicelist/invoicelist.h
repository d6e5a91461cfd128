#pragma once

#include "invoicefacts/buyercheck.h"
#include "invoicefacts/factchecks.h"
#include "invoicefacts/factfields.h"
#include "invoicefacts/invoicefacts.h"
#include "invoicefacts/readingchecks.h"
#include "keptpage/invoiceimage.h"
#include "rendering/loadedinvoice.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QRect>
#include <QString>

#include <optional>

// Where an invoice's page is in being read by OCR, the stage that follows adding for
// pages without text to read.
enum class OcrState : quint8 {
    None,    // its facts came from its text, tags or QR code
    Pending, // 识别中: in the list, its page still to be read
    Read,    // what OCR read is in its facts
    Failed,  // 识别失败: OCR could not run, gave up, or its worker failed (see OcrFailure)
};

// One invoice in the list: the file it came from, its kept page image and what it says.
struct InvoiceEntry
{
    QString path;
    InvoiceImage image;
    InvoiceFacts facts; // what everything shows: what was read, with what the user typed over it
    QByteArray contentHash; // of the file's bytes: identical files have the same
    bool duplicate = false; // added although it repeats another invoice of the list
    quint64 addedSerial = 0; // its place in the order of adding, given by the list
    int quarterTurns = 0;    // clockwise, as the user turned it
    int copies = 1;          // the cells it fills, one after the other
    QRect inkBox{};          // the part of its page with ink; empty for none
    std::optional<bool> trim{}; // cut to inkBox, as the user chose for it; else as the list does
    InvoiceFacts readFacts{};   // as read from the file; the list takes them from facts on adding
    TypedFacts typedFacts{};    // what the user typed over them, by field
    OcrState ocrState = OcrState::None;
    OcrReader ocrReader = OcrReader::None; // which OCR read it, once read; or was tried, once failed
    OcrFailure ocrFailure = OcrFailure::None; // why OCR read nothing, once failed
    bool drawnFromXml = false; // its page drawn from an e-invoice's XML data, not a file's page
    QString handedIn{};        // where it is in the ledger: "已于 2026-11-03 导出：十一月报销.pdf"
    std::optional<bool> ticket{}; // 票种 as the user corrected it: a ticket (票据) or an invoice
    InvoiceFacts qrFacts{};       // what its page's QR code says, apart from the text: a witness
    bool fromPicture = false;     // its page is a photo, scan or screenshot, at the picture's own resolution
    int printedDpi = 0;           // what the sheets print its page at now; 0 where unknown (never kept)
    ReadingChecks readingChecks{}; // how sure OCR was of each fact it gave, and what it left out
    QString origin{};             // where it came from: "邮件：<主题> · <发件人> · <日期>"; empty for a file of the user's

    bool isTyped(FactField field) const;
};

// What 下一张待核对 stops at on entry: the problems of its facts with its QR code and the
// buyer, and its reading's doubts (see readingDoubts), but doubts about the reading of
// what the user typed.
QList<FactProblem> problemsOfEntry(const InvoiceEntry &entry, const OwnBuyer &buyer);
// What OCR gave that nothing vouches for (no rule of its own, nor the QR code), and what
// it read but left out, with why.
QList<FactProblem> readingDoubts(const InvoiceEntry &entry);
// What the list's 备注 says of how entry was read: why OCR failed, the fields to check
// ("待核对：价税合计、销售方") and what was left out; empty where there is nothing to say.
QString readingRemark(const InvoiceEntry &entry);
// The same, then where it came from (InvoiceEntry::origin): what the list's 备注 says of
// the entry beyond its facts.
QString entryRemark(const InvoiceEntry &entry);

// Why the picture of entry was not read, in the user's words, with the OCR tried:
// "识别失败：…（…）"; empty for one that did not fail.
QString ocrFailureText(const InvoiceEntry &entry);

// The invoices the user has added, in sheet order: the one owner of invoice data, one
// row per invoice. The file column shows it, the preview and the export read it, loading
// feeds it; what the user does to it goes through the undo history (invoicelist/listcommands.h).
class InvoiceList : public QAbstractListModel
{
    Q_OBJECT

public:
    // What a row tells beside its file name (Qt::DisplayRole) and tool tip.
    enum Role {
        PathRole = Qt::UserRole + 1,
        TotalRole,     // qint64 fen; invalid when unknown
        RepeatRole,    // bool: added although it repeats another invoice
        QuarterTurnsRole, // int, 0 to 3: clockwise, as the user turned it
        CopiesRole,       // int, 1 to maxCopies
        TrimRole,         // bool: cut to its ink, whether chosen for it or for the list
        HandedInRole,     // QString: when and where it was handed in before, as the ledger says
        FactsRole,        // the facts shown, typed ones included
        OcrStateRole,     // OcrState, as an int
        QrDisagreesRole,  // bool: its QR code says another code, number, date or 金额 than its facts
        BlurryRole,       // bool: a picture the sheets print too coarse to read well (see isBlurry)
        BuyerMismatchRole, // QString: why it is not made out to the buyer set (see buyerMismatch); empty where it is
    };
    static constexpr int maxCopies = 5;

    explicit InvoiceList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    // Rows dragged within the list travel as their numbers, with the list they belong to.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    // The rows (ascending) that data carries from this list; nothing for anything else.
    std::optional<QList<qsizetype>> rowsOf(const QMimeData *data) const;

    qsizetype count() const { return list.size(); }
    bool isEmpty() const { return list.isEmpty(); }
    const InvoiceEntry &at(qsizetype index) const { return list.at(index); }
    const QList<InvoiceEntry> &entries() const { return list; }
    // The files the invoices came from, in the list's order.
    QStringList paths() const;
    // What the sheets show, in their order: each invoice's image turned as the user
    // turned it, as often as its copies.
    QList<InvoiceImage> images() const;
    // The row of each of images().
    QList<qsizetype> rowsOfImages() const;
    // The image of each path, the one added last where a path was added more than once.
    QMap<QString, InvoiceImage> latestImageByPath() const;

    void append(const InvoiceEntry &entry);
    // Puts back entries kept from an earlier run, after those in the list, exactly as they
    // were kept: what was read, what was typed, the order of adding.
    void restore(const QList<InvoiceEntry> &entries);
    void append(const QString &path, const InvoiceImage &image) { append(InvoiceEntry{path, image, {}, {}, false, 0}); }

    // The entry that the invoice would repeat: one with the same code and number, or the
    // same file content; -1 when there is none.
    qsizetype indexRepeatedBy(const InvoiceFacts &facts, const QByteArray &contentHash) const;
    // Removes exactly that entry; the others keep their order.
    void removeAt(qsizetype index);
    // Removes every entry of the path; false when there is none.
    bool removePath(const QString &path);
    void clear();

    // What the undo commands do and undo. rows are in ascending order throughout.
    // Takes the entries of rows out and returns them.
    QList<InvoiceEntry> take(const QList<qsizetype> &rows);
    // Puts entries back where take() found them: at rows, counted in the list they make.
    void putBack(const QList<qsizetype> &rows, const QList<InvoiceEntry> &entries);
    // Moves the entries of rows, in their order, to stand before the entry at destination
    // (count(): at the end).
    void move(const QList<qsizetype> &rows, qsizetype destination);
    // Puts the entries in a new order: the entry at order[i] comes to row i.
    void reorder(const QList<qsizetype> &order);
    // How each entry of rows is shown and how often.
    void setQuarterTurns(const QList<qsizetype> &rows, const QList<int> &quarterTurns);
    void setCopies(const QList<qsizetype> &rows, const QList<int> &copies);
    void setTrim(const QList<qsizetype> &rows, const QList<std::optional<bool>> &trim);
    void setTicket(const QList<qsizetype> &rows, const QList<std::optional<bool>> &ticket);
    void setHandedIn(const QList<qsizetype> &rows, const QStringList &handedIn);
    // What the sheets print each row's page at, by row: told by the window as the sheets
    // change, and no change to the list itself.
    void setPrintedResolutions(const QList<int> &dpiByRow);
    // Whom the invoices must be made out to: a setting of the user's, no change to the list
    // itself, that marks the rows made out to another.
    void setOwnBuyer(const OwnBuyer &buyer);
    const OwnBuyer &ownBuyer() const { return buyer; }
    QString buyerMismatchOf(const InvoiceEntry &entry) const;
    // What the user typed over the facts read, for each entry of rows.
    void setTypedFacts(const QList<qsizetype> &rows, const QList<TypedFacts> &typed);
    // Fills what OCR read on the page of imageIdentity (InvoiceImage::identity) into the
    // facts of every entry still waiting for it, under what the user typed; nothing read
    // marks them failed, with the reason. Not a step to undo: it is what the file says,
    // come late.
    void takeOcrFacts(const void *imageIdentity, const OcrReading &reading);
    // The entries whose pages wait to be read.
    qsizetype ocrPendingCount() const;
    // One invoice that came as two files of one download, its XML data and its PDF or OFD:
    // the entry at row takes the page of a file (when its own was drawn from the XML) and
    // keeps the XML's facts over the page's. Not a step to undo: the batch adding both is.
    void joinXmlPair(qsizetype row, const InvoiceEntry &other);

    // Whether invoices without a choice of their own are cut to their ink.
    void setTrimByDefault(bool trim);
    bool isTrimmed(const InvoiceEntry &entry) const { return entry.trim.value_or(trimByDefault) && !entry.inkBox.isEmpty(); }

    // While a batch is open, changed() waits for its end and is then emitted once:
    // observers that redo all their work on a change do it once per batch, not per file.
    class Batch
    {
    public:
        explicit Batch(InvoiceList &list);
        ~Batch();
        Q_DISABLE_COPY_MOVE(Batch)

    private:
        InvoiceList &list;
    };

signals:
    // After any change, or once at the end of a batch.
    void changed();

private:
    enum class Freed { Nothing, Pages };
    void announceChange(Freed freed);
    void moveOne(qsizetype from, qsizetype before);
    // Gives each entry of rows its value through apply, and tells the views of role.
    template<typename Value, typename Apply>
    void updateEach(const QList<qsizetype> &rows, const QList<Value> &values, const QList<int> &roles, Apply apply)
    {
        for (qsizetype index = 0; index < rows.size() && index < values.size(); ++index) {
            apply(list[rows.at(index)], values.at(index));
            const QModelIndex changed = this->index(int(rows.at(index)));
            emit dataChanged(changed, changed, roles);
        }
        announceChange(Freed::Nothing);
    }

    QList<InvoiceEntry> list;
    OwnBuyer buyer;
    bool trimByDefault = false;
    quint64 lastSerial = 0;
    int openBatches = 0;
    bool changedInBatch = false;
    bool freedInBatch = false;
};

// The order that InvoiceList::move(rows, destination) makes of a list of count entries,
// as InvoiceList::reorder takes it.
QList<qsizetype> movedOrder(qsizetype count, const QList<qsizetype> &rows, qsizetype destination);
// The order that undoes order.
QList<qsizetype> inverseOrder(const QList<qsizetype> &order);

// Whether the entry is a ticket rather than an invoice: a railway or air ticket, a taxi or
// another small receipt. As the user corrected it; else told by its kind; else, where
// its facts are those of no invoice (no tax, buyer or number of a fully digital one), by
// its page's size.
bool isTicket(const InvoiceEntry &entry);

// The least resolution a picture prints readably at, in dots per inch of paper.
inline constexpr int leastSharpDpi = 150;
// Whether the entry is a picture that the sheets print below leastSharpDpi: its small
// print may not read.
bool isBlurry(const InvoiceEntry &entry);

// The tool tip of an entry: its file name, then what the invoice says, where anything
// could be read, and what is to be checked (buyer is whom it must be made out to).
QString entryToolTip(const InvoiceEntry &entry, const OwnBuyer &buyer = {});
