/*
 * Keeps the invoices in row order as a flat Qt list model and derives from each entry the doubts,
 * remarks and tool tip shown for it. Entries come in through append, restore or putBack and leave
 * through take. An entry holds what was read (readFacts) apart from what the user typed
 * (typedFacts); when either changes, the shown facts are built again from both. Besides Qt's own
 * row signals, changes to the list end in announceChange, which emits changed() at once or, while
 * a Batch is open, once when the last one closes. Lists of rows passed to take, putBack and move
 * are in ascending order.
 */
#include "invoicelist/invoicelist.h"

#include "invoicefacts/factchecks.h"
#include "keptpage/pagememory.h"
#include "keptpage/pagesize.h"

#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>
#include <numeric>

bool InvoiceEntry::isTyped(FactField field) const
{
    return std::any_of(typedFacts.cbegin(), typedFacts.cend(), [field](const auto &typed) { return typed.first == field; });
}

namespace {

QString reasonOf(OcrFailure failure)
{
    switch (failure) {
    case OcrFailure::NoReader:
        return QStringLiteral("没有可用的文字识别程序");
    case OcrFailure::GaveUp:
        return QStringLiteral("图片中的文字无法辨认，识别已停止");
    case OcrFailure::TimedOut:
        return QStringLiteral("识别超时");
    case OcrFailure::OutOfMemory:
        return QStringLiteral("所需内存超过允许的上限");
    case OcrFailure::WorkerEnded:
        return QStringLiteral("识别程序意外结束，重试后仍未完成");
    case OcrFailure::NoWorker:
        return QStringLiteral("无法启动读取发票的程序");
    case OcrFailure::None:
        break;
    }
    return QStringLiteral("无法从图片中识别发票内容"); // kept by a program that did not say why
}

} // namespace

// Joins what the facts themselves show to be wrong with what OCR could not vouch for, in field
// order. The sort is stable, so for one field the fact checks stay ahead of the reading doubts.
// Typed fields are dealt with last, over the joined list.
QList<FactProblem> problemsOfEntry(const InvoiceEntry &entry, const OwnBuyer &buyer)
{
    QList<FactProblem> problems = factProblems(entry.facts, entry.qrFacts, buyer) + readingDoubts(entry);
    std::stable_sort(problems.begin(), problems.end(),
                     [](const FactProblem &a, const FactProblem &b) { return int(a.field) < int(b.field); });
    return problemsLeftAfterTyping(problems, [&entry](FactField field) { return entry.isTyped(field); });
}

namespace {

// Whether the QR code vouches for the field's value: it prints the same.
bool qrCodeAgrees(const InvoiceEntry &entry, FactField field)
{
    // The total has its own test, because the amount in a QR code need not be the total; the other
    // fields are compared as printed text.
    if (field == FactField::Total)
        return qrAmountIsTheTotal(entry.facts, entry.qrFacts);
    const QString coded = factText(entry.qrFacts, field);
    return !coded.isEmpty() && coded == factText(entry.facts, field);
}

} // namespace

// Two kinds of doubt come out: a value that was read but that nothing confirms, and a value that
// was left out, with the reason. Typed fields are not filtered here, so both callers do that
// themselves.
QList<FactProblem> readingDoubts(const InvoiceEntry &entry)
{
    QList<FactProblem> doubts;
    const ReadingChecks &checks = entry.readingChecks;
    for (auto reading = checks.read.cbegin(); reading != checks.read.cend(); ++reading) {
        const FactField field = reading.key();
        // A value is doubted only when all three hold: no witness in the reading, the field still
        // has a value, and the QR code does not print the same.
        if (reading->witnesses.isEmpty() && hasFact(entry.facts, field) && !qrCodeAgrees(entry, field))
            doubts.append({field, QStringLiteral("%1为识别结果，未能核实（%2），请对照原件")
                                          .arg(factFieldName(field), readingText(*reading)), true});
    }
    for (auto why = checks.leftOut.cbegin(); why != checks.leftOut.cend(); ++why) {
        // Once the field has a value from any source, why OCR left it out no longer matters.
        if (!hasFact(entry.facts, why.key()))
            doubts.append({why.key(), why.value(), true});
    }
    return doubts;
}

// The short form of the doubts for the 备注 column. Unconfirmed fields are gathered by name behind
// one 待核对 mark, while a left-out field gives its whole reason, since its cell is empty and the
// name alone would not explain that.
QString readingRemark(const InvoiceEntry &entry)
{
    QStringList marks;
    if (const QString failure = ocrFailureText(entry); !failure.isEmpty())
        marks.append(failure);
    QStringList toCheck;
    QStringList leftOut;
    for (const FactProblem &doubt : readingDoubts(entry)) {
        if (entry.isTyped(doubt.field))
            continue;
        if (hasFact(entry.facts, doubt.field))
            toCheck.append(factFieldName(doubt.field));
        else
            leftOut.append(doubt.why);
    }
    if (!toCheck.isEmpty())
        marks.append(QStringLiteral("待核对：") + toCheck.join(QStringLiteral("、")));
    marks += leftOut;
    return marks.join(QStringLiteral("；"));
}

// What to check comes before the origin, and the separator is written only when both are there.
QString entryRemark(const InvoiceEntry &entry)
{
    const QString reading = readingRemark(entry);
    if (entry.origin.isEmpty())
        return reading;
    return reading.isEmpty() ? entry.origin : reading + QStringLiteral("；") + entry.origin;
}

// Empty unless OCR failed, which lets readingRemark use the text itself as the test.
QString ocrFailureText(const InvoiceEntry &entry)
{
    if (entry.ocrState != OcrState::Failed)
        return QString();
    const QString why = reasonOf(entry.ocrFailure);
    switch (entry.ocrReader) {
    case OcrReader::TextLineModels:
        return QStringLiteral("识别失败：%1（用文字识别模型 PP-OCR 识别）").arg(why);
    case OcrReader::Tesseract:
        return QStringLiteral("识别失败：%1（用 Tesseract 识别）").arg(why);
    case OcrReader::None:
        break;
    }
    return QStringLiteral("识别失败：") + why;
}

InvoiceList::InvoiceList(QObject *parent)
    : QAbstractListModel(parent)
{
}

int InvoiceList::rowCount(const QModelIndex &parent) const
{
    // The list has no tree below it: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(list.size());
}

QVariant InvoiceList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const InvoiceEntry &entry = list.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QFileInfo(entry.path).fileName();
    case Qt::ToolTipRole:
        // Given as HTML made from the plain text: a name or a fact that looks like HTML is
        // shown as it is, where a tool tip would guess its format.
        return Qt::convertFromPlainText(entryToolTip(entry, buyer), Qt::WhiteSpaceNoWrap);
    case PathRole:
        return entry.path;
    case TotalRole:
        // An unknown total gives an invalid QVariant, which a caller can tell from a total of 0.
        return entry.facts.total ? QVariant(*entry.facts.total) : QVariant();
    case RepeatRole:
        return entry.duplicate;
    case QuarterTurnsRole:
        return entry.quarterTurns;
    case CopiesRole:
        return entry.copies;
    case TrimRole:
        return isTrimmed(entry);
    case FactsRole:
        return QVariant::fromValue(entry.facts);
    case OcrStateRole:
        return int(entry.ocrState);
    case HandedInRole:
        return entry.handedIn;
    case BlurryRole:
        return isBlurry(entry);
    case QrDisagreesRole:
        return !qrCodeDisagreements(entry.facts, entry.qrFacts).isEmpty();
    case BuyerMismatchRole:
        return buyerMismatchOf(entry);
    default:
        return {};
    }
}

Qt::ItemFlags InvoiceList::flags(const QModelIndex &index) const
{
    // Rows are dragged to another place in the list; a drop lands between rows.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

// Only moving is offered, so a drag never makes a second entry of an invoice.
Qt::DropActions InvoiceList::supportedDropActions() const
{
    return Qt::MoveAction;
}

namespace {

const QString rowsMimeType = QStringLiteral("application/x-tavrel-invoice-rows");

} // namespace

QStringList InvoiceList::mimeTypes() const
{
    return {rowsMimeType};
}

// The payload is this list's address and then the row numbers, parted by spaces: rows dragged as 4
// and 1 are written "<address> 1 4". No entry travels with it, so the rows mean something only to
// this list and only while its order stands.
QMimeData *InvoiceList::mimeData(const QModelIndexList &indexes) const
{
    QList<qsizetype> rows;
    for (const QModelIndex &index : indexes)
        rows.append(index.row());
    // Selections come in any order, and rowsOf refuses rows that do not ascend.
    std::sort(rows.begin(), rows.end());
    QByteArray encoded = QByteArray::number(quintptr(this));
    for (const qsizetype row : rows)
        encoded += ' ' + QByteArray::number(row);
    auto *data = new QMimeData;
    data->setData(rowsMimeType, encoded);
    return data;
}

// Reads back what mimeData wrote, or gives nothing if any part of it does not fit. Missing data
// splits into fewer than two parts, and a drag from another list carries another address, so both
// end at the first test.
std::optional<QList<qsizetype>> InvoiceList::rowsOf(const QMimeData *data) const
{
    const QList<QByteArray> parts = data ? data->data(rowsMimeType).split(' ') : QList<QByteArray>();
    if (parts.size() < 2 || parts.first() != QByteArray::number(quintptr(this)))
        return std::nullopt;
    QList<qsizetype> rows;
    for (qsizetype index = 1; index < parts.size(); ++index) {
        bool ok = false;
        const qsizetype row = parts.at(index).toLongLong(&ok);
        // Demanding that each row be greater than the last also shuts out duplicates; move relies
        // on this order.
        if (!ok || row < 0 || row >= list.size() || (!rows.isEmpty() && row <= rows.last()))
            return std::nullopt;
        rows.append(row);
    }
    return rows;
}

QStringList InvoiceList::paths() const
{
    QStringList paths;
    for (const InvoiceEntry &entry : list)
        paths.append(entry.path);
    return paths;
}

// One image per printed copy, the copies of an entry next to each other. The trim is applied
// before the turn, since inkBox belongs to the page as it lies before quarterTurns. rowsOfImages
// must repeat rows in the same way, or the two lists no longer match by index.
QList<InvoiceImage> InvoiceList::images() const
{
    QList<InvoiceImage> images;
    images.reserve(list.size());
    for (const InvoiceEntry &entry : list) {
        const InvoiceImage shown = entry.image.cropped(isTrimmed(entry) ? entry.inkBox : QRect()).turned(entry.quarterTurns);
        for (int copy = 0; copy < entry.copies; ++copy)
            images.append(shown);
    }
    return images;
}

// The row behind each of images(): with copies of 2 and 1 the result is 0, 0, 1.
QList<qsizetype> InvoiceList::rowsOfImages() const
{
    QList<qsizetype> rows;
    // The parentheses matter: they ask for a number of equal items, where braces would make a list
    // of the two values.
    for (qsizetype row = 0; row < list.size(); ++row)
        rows.append(QList<qsizetype>(list.at(row).copies, row));
    return rows;
}

void InvoiceList::setHandedIn(const QList<qsizetype> &rows, const QStringList &handedIn)
{
    updateEach(rows, handedIn, {HandedInRole, Qt::ToolTipRole},
               [](InvoiceEntry &entry, const QString &text) { entry.handedIn = text; });
}

void InvoiceList::setQuarterTurns(const QList<qsizetype> &rows, const QList<int> &quarterTurns)
{
    // The remainder of a negative number is negative in C++, so 4 is added before the second
    // remainder: -1 becomes 3, and 5 becomes 1.
    updateEach(rows, quarterTurns, {QuarterTurnsRole},
               [](InvoiceEntry &entry, int turns) { entry.quarterTurns = ((turns % 4) + 4) % 4; });
}

void InvoiceList::setTrim(const QList<qsizetype> &rows, const QList<std::optional<bool>> &trim)
{
    updateEach(rows, trim, {TrimRole}, [](InvoiceEntry &entry, std::optional<bool> value) { entry.trim = value; });
}

void InvoiceList::setTicket(const QList<qsizetype> &rows, const QList<std::optional<bool>> &ticket)
{
    updateEach(rows, ticket, {FactsRole, Qt::ToolTipRole},
               [](InvoiceEntry &entry, std::optional<bool> value) { entry.ticket = value; });
}

// Takes one resolution per row, by position; rows beyond the end of the shorter list are left
// alone. Only dataChanged is emitted here, not changed().
void InvoiceList::setPrintedResolutions(const QList<int> &dpiByRow)
{
    for (qsizetype row = 0; row < list.size() && row < dpiByRow.size(); ++row) {
        InvoiceEntry &entry = list[row];
        if (entry.printedDpi == dpiByRow.at(row))
            continue;
        // Taken before printedDpi is overwritten, to see whether the verdict flips.
        const bool wasBlurry = isBlurry(entry);
        entry.printedDpi = dpiByRow.at(row);
        // A row that stays blurry is announced too, because its tool tip prints the resolution;
        // one that is sharp before and after shows nothing different.
        if (isBlurry(entry) != wasBlurry || isBlurry(entry)) {
            const QModelIndex changed = index(int(row));
            emit dataChanged(changed, changed, {BlurryRole, Qt::ToolTipRole});
        }
    }
}

void InvoiceList::setOwnBuyer(const OwnBuyer &ownBuyer)
{
    if (ownBuyer == buyer)
        return;
    buyer = ownBuyer;
    // With no rows there is no last index to name, so only changed() goes out.
    if (!list.isEmpty())
        emit dataChanged(index(0), index(int(list.size()) - 1), {BuyerMismatchRole, Qt::ToolTipRole});
    announceChange(Freed::Nothing);
}

QString InvoiceList::buyerMismatchOf(const InvoiceEntry &entry) const
{
    return buyerMismatch(entry.facts, buyer);
}

// Lays the typed values over readFacts, not over the facts shown before. A value the user takes
// back therefore gives way to the one that was read, instead of lingering.
void InvoiceList::setTypedFacts(const QList<qsizetype> &rows, const QList<TypedFacts> &typed)
{
    const QList<int> roles{FactsRole, TotalRole, QrDisagreesRole, BuyerMismatchRole, Qt::ToolTipRole};
    updateEach(rows, typed, roles, [](InvoiceEntry &entry, const TypedFacts &value) {
        entry.typedFacts = value;
        entry.facts = factsWithTyped(entry.readFacts, value);
    });
}

// Gives one reading to each waiting entry that shows the picture. Entries are found by the image's
// identity and not by row, since rows can move or go while OCR runs; if none is left, no row is
// updated. Entries that are no longer pending keep what they have.
void InvoiceList::takeOcrFacts(const void *imageIdentity, const OcrReading &reading)
{
    QList<qsizetype> rows;
    for (qsizetype row = 0; row < list.size(); ++row) {
        const InvoiceEntry &entry = list.at(row);
        if (entry.ocrState == OcrState::Pending && entry.image.identity() == imageIdentity)
            rows.append(row);
    }
    // updateEach wants one value per row, but here the reading is the same for all, so the list of
    // bools only fills that place.
    updateEach(rows, QList<bool>(rows.size()), {FactsRole, TotalRole, OcrStateRole, QrDisagreesRole, BuyerMismatchRole, Qt::ToolTipRole},
               [&reading](InvoiceEntry &entry, bool) {
                   if (reading.read) {
                       // Must come before fillFrom: afterwards the fields that OCR supplied would
                       // no longer be missing, and their checks would be lost.
                       entry.readingChecks = reading.read->checks.forFieldsMissingFrom(entry.readFacts);
                       entry.readFacts.fillFrom(reading.read->facts);
                       entry.ocrReader = reading.read->reader;
                   } else {
                       entry.ocrReader = reading.tried;
                       entry.ocrFailure = reading.failure;
                   }
                   // Typed values go on again last, so a reading that arrives late cannot replace
                   // what the user entered meanwhile.
                   entry.facts = factsWithTyped(entry.readFacts, entry.typedFacts);
                   entry.ocrState = reading.read ? OcrState::Read : OcrState::Failed;
               });
}

// Merges an invoice's XML data and its page into the one row. If the row was drawn from XML and
// the other entry is a real page, the row takes over that page with its path, hash and ink box;
// otherwise it keeps its own page and gains facts. The row's position, typed facts, copies and
// turns stay as they are.
void InvoiceList::joinXmlPair(qsizetype row, const InvoiceEntry &other)
{
    InvoiceEntry &entry = list[row];
    const bool takesPage = entry.drawnFromXml && !other.drawnFromXml;
    // The data side goes first and the page fills in behind it: the row's own read facts when it
    // takes the page, else the other entry's facts.
    InvoiceFacts joined = takesPage ? entry.readFacts : other.facts;
    joined.fillFrom(takesPage ? other.facts : entry.readFacts);
    // Where the page kept prints each fact, whichever source gave its value, and what its
    // QR code says.
    joined.places = takesPage ? other.facts.places : entry.readFacts.places;
    if (takesPage) {
        entry.qrFacts = other.qrFacts;
        entry.fromPicture = other.fromPicture;
    }
    if (takesPage) {
        entry.path = other.path;
        entry.image = other.image;
        entry.contentHash = other.contentHash;
        entry.inkBox = other.inkBox;
        entry.drawnFromXml = false;
        // The facts are already given by the data, so the page taken over does not wait for OCR.
        entry.ocrState = OcrState::None;
    } else if (other.drawnFromXml && entry.ocrState == OcrState::Pending) {
        entry.ocrState = OcrState::None; // the data says what OCR would have read
    }
    entry.readFacts = joined;
    entry.facts = factsWithTyped(entry.readFacts, entry.typedFacts);
    const QModelIndex changed = index(int(row));
    // No roles are named, which tells views that all of them may have changed.
    emit dataChanged(changed, changed);
    // Taking the page replaces the image drawn from the XML, so its memory may be given back.
    announceChange(takesPage ? Freed::Pages : Freed::Nothing);
}

qsizetype InvoiceList::ocrPendingCount() const
{
    return std::count_if(list.cbegin(), list.cend(),
                         [](const InvoiceEntry &entry) { return entry.ocrState == OcrState::Pending; });
}

void InvoiceList::setTrimByDefault(bool trim)
{
    if (trim == trimByDefault)
        return;
    trimByDefault = trim;
    if (!list.isEmpty())
        emit dataChanged(index(0), index(int(list.size()) - 1), {TrimRole});
    announceChange(Freed::Nothing);
}

void InvoiceList::setCopies(const QList<qsizetype> &rows, const QList<int> &copies)
{
    // Kept between 1 and maxCopies: 0 becomes 1, so this cannot make an entry vanish from
    // images().
    updateEach(rows, copies, {CopiesRole},
               [](InvoiceEntry &entry, int count) { entry.copies = qBound(1, count, maxCopies); });
}

QMap<QString, InvoiceImage> InvoiceList::latestImageByPath() const
{
    QMap<QString, InvoiceImage> byPath;
    // Where a path occurs more than once, the later row replaces the earlier one in the map.
    for (const InvoiceEntry &entry : list)
        byPath.insert(entry.path, entry.image);
    return byPath;
}

// Adds a new entry at the end and gives it the next serial, which records the order of adding
// whatever row it is moved to later.
void InvoiceList::append(const InvoiceEntry &entry)
{
    beginInsertRows({}, int(list.size()), int(list.size()));
    list.append(entry);
    InvoiceEntry &added = list.last();
    added.addedSerial = ++lastSerial;
    // An entry that already carries typed facts keeps its own readFacts; copying the shown facts
    // over them would make typed values pass for read ones.
    if (added.typedFacts.isEmpty())
        added.readFacts = added.facts;
    // What was read stays as it was read; what is shown has every figure the others fix.
    added.facts.completeFigures();
    endInsertRows();
    announceChange(Freed::Nothing);
}

// Adds saved entries at the end as one insertion. They are taken as they are: unlike append, this
// neither sets readFacts nor completes figures.
void InvoiceList::restore(const QList<InvoiceEntry> &entries)
{
    if (entries.isEmpty())
        return;
    // After what is in the list already, in the order of adding too.
    const quint64 serialBase = list.isEmpty() ? 0 : lastSerial;
    beginInsertRows({}, int(list.size()), int(list.size() + entries.size() - 1));
    for (const InvoiceEntry &entry : entries) {
        list.append(entry);
        list.last().addedSerial += serialBase;
        lastSerial = std::max(lastSerial, list.last().addedSerial);
    }
    endInsertRows();
    announceChange(Freed::Nothing);
}

// Gives the first row with the same identity or the same file content, or -1. Empty identities and
// hashes match nothing, or else any two invoices that could not be read would count as repeats.
qsizetype InvoiceList::indexRepeatedBy(const InvoiceFacts &facts, const QByteArray &contentHash) const
{
    for (qsizetype index = 0; index < list.size(); ++index) {
        const InvoiceEntry &entry = list.at(index);
        const bool sameNumber = !facts.identity().isEmpty() && entry.facts.identity() == facts.identity();
        const bool sameContent = !contentHash.isEmpty() && entry.contentHash == contentHash;
        if (sameNumber || sameContent)
            return index;
    }
    return -1;
}

void InvoiceList::removeAt(qsizetype index)
{
    if (index >= 0 && index < list.size())
        take({index});
}

bool InvoiceList::removePath(const QString &path)
{
    QList<qsizetype> rows;
    for (qsizetype index = 0; index < list.size(); ++index) {
        if (list.at(index).path == path)
            rows.append(index);
    }
    // With no match this does nothing and announces nothing.
    take(rows);
    return !rows.isEmpty();
}

void InvoiceList::clear()
{
    if (list.isEmpty()) {
        // An empty list still announces a change, so observers hear from each call.
        announceChange(Freed::Nothing);
        return;
    }
    QList<qsizetype> all(list.size());
    std::iota(all.begin(), all.end(), 0);
    take(all);
}

// Removes the rows and returns their entries in list order, ready for putBack. The rows must be
// ascending, distinct and within the list.
QList<InvoiceEntry> InvoiceList::take(const QList<qsizetype> &rows)
{
    if (rows.isEmpty())
        return {};
    QList<InvoiceEntry> taken;
    taken.reserve(rows.size());
    // Taking everything is one model reset instead of a removal signal for each row.
    if (rows.size() == list.size()) {
        beginResetModel();
        taken.swap(list);
        endResetModel();
    } else {
        // Going from the last row up keeps the numbers still to come valid: with rows 1 and 3,
        // removing 3 does not shift 1. Prepending turns the entries back into ascending order.
        for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
            beginRemoveRows({}, int(*row), int(*row));
            taken.prepend(list.takeAt(*row));
            endRemoveRows();
        }
    }
    announceChange(Freed::Pages);
    return taken;
}

// Undoes take when given the same rows and entries. Going upwards, each insertion brings the next
// row number back to its old meaning: B and D taken from A B C D leave A C; B returns at 1, then D
// at 3. A row beyond the end is put at the end.
void InvoiceList::putBack(const QList<qsizetype> &rows, const QList<InvoiceEntry> &entries)
{
    for (qsizetype index = 0; index < rows.size() && index < entries.size(); ++index) {
        const int row = int(qBound<qsizetype>(0, rows.at(index), list.size()));
        beginInsertRows({}, row, row);
        list.insert(row, entries.at(index));
        endInsertRows();
    }
    announceChange(Freed::Nothing);
}

// Here before is a gap between rows, counted while the entry is still in its place, as
// beginMoveRows expects.
void InvoiceList::moveOne(qsizetype from, qsizetype before)
{
    // Both gaps beside the entry leave it where it is, and beginMoveRows refuses such a move.
    if (from == before || from + 1 == before)
        return;
    beginMoveRows({}, int(from), int(from), {}, int(before));
    // QList::move wants the final row instead of the gap. Moving down, the entry's own removal
    // shifts that by one: from 1 to the gap before 4 ends at row 3.
    list.move(from, from < before ? before - 1 : before);
    endMoveRows();
}

// Brings the rows together at the destination in their own order, by single moves, so that views
// and persistent indexes follow each entry. Moving rows 0 and 3 of A B C D E to 2 first gives B A
// C D E, then B A D C E; movedOrder gives the same order without touching a list.
void InvoiceList::move(const QList<qsizetype> &rows, qsizetype destination)
{
    // Rows above the destination go, the last first, each just before the one placed
    // before it; then rows below it, the first first, each after the one placed before.
    // The entry at the destination keeps its row throughout the first part.
    qsizetype point = destination;
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        if (*row < destination)
            moveOne(*row, point--);
    }
    point = destination;
    for (const qsizetype row : rows) {
        if (row >= destination)
            moveOne(row, point++);
    }
    announceChange(Freed::Nothing);
}

// Here order holds, for each new row, the old row that goes there, and must name every row exactly
// once. A list of another length is ignored without a signal.
void InvoiceList::reorder(const QList<qsizetype> &order)
{
    if (order.size() != list.size())
        return;
    emit layoutAboutToBeChanged();
    // Persistent indexes need the opposite direction, from old row to new; with them a view's
    // selection and current row stay on the same invoices.
    const QList<qsizetype> newRowOf = inverseOrder(order);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex &index : before)
        after.append(this->index(int(newRowOf.at(index.row()))));
    changePersistentIndexList(before, after);
    QList<InvoiceEntry> reordered;
    reordered.reserve(list.size());
    for (const qsizetype row : order)
        reordered.append(list.at(row));
    list.swap(reordered);
    emit layoutChanged();
    announceChange(Freed::Nothing);
}

// The single way to changed(). In a batch it only notes that something changed and whether any
// step freed pages; once set, that note survives later steps that free nothing.
void InvoiceList::announceChange(Freed freed)
{
    if (openBatches > 0) {
        changedInBatch = true;
        freedInBatch = freedInBatch || freed == Freed::Pages;
        return;
    }
    emit changed();
    // After the observers have let go of the pages too.
    if (freed == Freed::Pages)
        returnFreedPageMemory();
}

// Batches may nest: each one raises the count, and only the end of the outermost announces. Row
// signals to views are not held back meanwhile.
InvoiceList::Batch::Batch(InvoiceList &list)
    : list(list)
{
    ++list.openBatches;
}

InvoiceList::Batch::~Batch()
{
    if (--list.openBatches > 0 || !list.changedInBatch)
        return;
    const Freed freed = list.freedInBatch ? Freed::Pages : Freed::Nothing;
    // Both notes are cleared before announcing. An observer of changed() may open a batch of its
    // own, and with the notes still set its end would announce again.
    list.changedInBatch = false;
    list.freedInBatch = false;
    list.announceChange(freed);
}

// The order that moving the rows to the destination would give, in the form reorder takes. The
// destination is counted in the old rows: for 4 rows, moving row 1 to 4 gives 0, 2, 3, 1.
QList<qsizetype> movedOrder(qsizetype count, const QList<qsizetype> &rows, qsizetype destination)
{
    QList<qsizetype> order;
    order.reserve(count);
    // Runs one step past the last row, because a destination equal to count means the end of the
    // list.
    for (qsizetype row = 0; row <= count; ++row) {
        if (row == destination)
            order.append(rows);
        if (row < count && !rows.contains(row))
            order.append(row);
    }
    return order;
}

// Swaps position and value: 2, 0, 1 becomes 1, 2, 0. The order must hold each row from 0 to its
// size less one, since its values are used as indexes.
QList<qsizetype> inverseOrder(const QList<qsizetype> &order)
{
    QList<qsizetype> inverse(order.size());
    for (qsizetype row = 0; row < order.size(); ++row)
        inverse[order.at(row)] = row;
    return inverse;
}

bool isBlurry(const InvoiceEntry &entry)
{
    // A resolution of 0 or less never counts as blurry, nor does a page that is not from a
    // picture.
    return entry.fromPicture && entry.printedDpi > 0 && entry.printedDpi < leastSharpDpi;
}

// Decides by the strongest evidence there is: the user's own choice, then the type read, then
// facts that point to an invoice, and only at the end the size of the paper.
bool isTicket(const InvoiceEntry &entry)
{
    if (entry.ticket)
        return *entry.ticket;
    const InvoiceFacts &facts = entry.facts;
    if (!facts.type.isEmpty())
        return isTicketType(facts.type);
    // A small scan of an invoice whose title was not read still says what it is, and so
    // does an invoice's QR code.
    if (facts.tax || !facts.buyer.isEmpty() || facts.number.size() == 20 || !entry.qrFacts.number.isEmpty())
        return false;
    // A photo's or a screenshot's pixels are the camera's or the screen's, not the paper's:
    // its size says nothing of what it is.
    if (entry.fromPicture)
        return false;
    // A page of less than about half an invoice's (240 x 140 mm).
    constexpr double pixelsPerMillimetre = invoiceDpi / 25.4;
    // Measures the page without trim or turn, so neither setting can change the answer. A full 240
    // x 140 mm page has 33,600 square millimetres and is no ticket; a page without a size gives 0
    // and is none either.
    const QSize page = entry.image.turned(0).cropped({}).size();
    const double squareMillimetres = page.width() * page.height() / (pixelsPerMillimetre * pixelsPerMillimetre);
    return squareMillimetres > 0 && squareMillimetres < 18'000;
}

// Builds plain text, one line per fact that is known; data() turns it into HTML. Amounts that were
// not read give no line.
QString entryToolTip(const InvoiceEntry &entry, const OwnBuyer &buyer)
{
    const InvoiceFacts &facts = entry.facts;
    QStringList lines{QFileInfo(entry.path).fileName()};
    // The labels are plain char literals in UTF-8, hence the explicit conversion before joining
    // them to the value.
    const auto add = [&lines](const char *label, const QString &value) {
        if (!value.isEmpty())
            lines.append(QString::fromUtf8(label) + value);
    };
    const auto amount = [](const std::optional<qint64> &fen) { return fen ? formatAmount(*fen) : QString(); };
    if (!facts.isEmpty()) // a page that says nothing of itself may be any paper
        add("票种：", isTicket(entry) ? QStringLiteral("票据") : QStringLiteral("发票"));
    add("发票类型：", facts.type);
    add("发票代码：", facts.code);
    add("发票号码：", facts.number);
    add("开票日期：", facts.issueDate);
    add("销售方：", facts.seller);
    add("购买方：", facts.buyer);
    add("购买方纳税人识别号：", facts.buyerTaxId);
    add("金额：", amount(facts.amount));
    add("税额：", amount(facts.tax));
    add("价税合计：", amount(facts.total));
    add("备注：", facts.details);
    if (entry.ocrState == OcrState::Pending)
        lines.append(QStringLiteral("识别中：正在从图片中识别发票内容"));
    else if (entry.ocrState == OcrState::Failed)
        lines.append(ocrFailureText(entry));
    else if (entry.ocrState == OcrState::Read && entry.ocrReader == OcrReader::TextLineModels)
        lines.append(QStringLiteral("识别：由文字识别模型（PP-OCR）从图片中读出"));
    else if (entry.ocrState == OcrState::Read && entry.ocrReader == OcrReader::Tesseract)
        lines.append(QStringLiteral("识别：由 Tesseract 从图片中读出（未找到文字识别模型）"));
    if (entry.duplicate)
        lines.append(QStringLiteral("与列表中的另一张发票重复"));
    if (isBlurry(entry))
        lines.append(QStringLiteral("可能模糊：图片打印约 %1 dpi，低于 %2 dpi").arg(entry.printedDpi).arg(leastSharpDpi));
    // What 下一张待核对 would stop at, once there are facts to check.
    if (!facts.isEmpty() && entry.ocrState != OcrState::Pending) {
        for (const FactProblem &problem : problemsOfEntry(entry, buyer))
            lines.append(QStringLiteral("待核对：") + problem.why);
    }
    if (!entry.origin.isEmpty())
        lines.append(entry.origin);
    if (!entry.handedIn.isEmpty())
        lines.append(QStringLiteral("台账：") + entry.handedIn);
    return lines.join(QLatin1Char('\n'));
}
