/*
 * Shows ledger records in a sortable table, where they can be searched, deleted with undo, and
 * exported. A search goes from the fields through query() to withStore(), which opens a store on a
 * worker thread for that one piece of work; what it finds becomes the rows of LedgerRecordsModel.
 * LedgerSortModel stands between that model and the table, so a table row must be mapped back
 * before it picks a record. Deletions and their undo are RemoveRecords commands, which also go
 * through withStore() and then search again. Rows and undo steps belong to one ledger and are
 * dropped together.
 */
#include "ui/ledgerwindow.h"

#include "invoicelist/invoiceworkbook.h"
#include "ledger/ledgerstore.h"
#include "ledger/ledgertable.h"
#include "progress/workrun.h"
#include "savedfiles/replacingfile.h"
#include "ui/plainmessagebox.h"
#include "ui/savefiledialog.h"
#include "ui/workprogressdialog.h"
#include "workbook/workbooktable.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QTableView>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <climits>

namespace {

// The most rows shown at once: a search narrows a larger ledger.
constexpr int shownRows = 5000;

// The query's columns as the table shows them; the key and the hash stay hidden.
enum Column {
    // The values are positions in headers, and data() and sortValue() switch on them. HashColumn
    // follows TotalColumn and so is 10; columns without a name here appear in those switches as
    // plain numbers, such as 8 for the tax.
    KeyColumn,
    AmountColumn = 7,
    TotalColumn = 9,
    HashColumn,
    RecordedColumn = 12,
};

// Fourteen entries, for columns 0 to 13; columnCount() is the size of this list. The empty ones,
// at 0 and 10, belong to the two hidden columns.
const QStringList headers = {QString(), QStringLiteral("发票类型"), QStringLiteral("发票代码"), QStringLiteral("发票号码"),
                             QStringLiteral("开票日期"), QStringLiteral("销售方"), QStringLiteral("购买方"),
                             QStringLiteral("金额"), QStringLiteral("税额"), QStringLiteral("价税合计"), QString(),
                             QStringLiteral("文件名"), QStringLiteral("导出时间"), QStringLiteral("导出到")};

} // namespace

// The ledger's records with amounts in yuan and times in the user's own zone, in the
// columns recordOf reads: the key and the hash stay hidden.
class LedgerRecordsModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces all rows within a model reset, so that the sort model and the table give up their
    // old indexes and selection before they read the new rows.
    void setRecords(const QList<LedgerRecord> &shown)
    {
        beginResetModel();
        records = shown;
        endResetModel();
    }
    // In the order they were set, not the order on screen; a row number of this model is an index
    // into this list.
    const QList<LedgerRecord> &all() const { return records; }

    // A flat table has to answer 0 below a valid parent, or its cells would count as tree nodes
    // with rows of their own.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(records.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(headers.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Turns away invalid, foreign and out-of-range indexes, on which records.at() below
        // relies.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        // Columns 7 to 9, so the unnamed tax column is covered too. This holds only while the
        // three amounts stay side by side.
        const bool amount = index.column() >= AmountColumn && index.column() <= TotalColumn;
        if (role == Qt::TextAlignmentRole && amount)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        const LedgerRecord &record = records.at(index.row());
        const InvoiceFacts &facts = record.facts;
        // Has to come before the check for DisplayRole, which answers every other role with
        // nothing.
        if (role == sortRole)
            return sortValue(record, index.column());
        if (role != Qt::DisplayRole)
            return {};
        // A figure the invoice lacks gives an empty cell, which keeps it apart from a real zero.
        const auto money = [](const std::optional<qint64> &fen) { return fen ? formatAmount(*fen) : QString(); };
        switch (index.column()) {
        case KeyColumn:
            return record.key;
        case 1:
            return facts.type;
        case 2:
            return facts.code;
        case 3:
            return facts.number;
        case 4:
            return facts.issueDate;
        case 5:
            return facts.seller;
        case 6:
            return facts.buyer;
        case AmountColumn:
            return money(facts.amount);
        case 8:
            return money(facts.tax);
        case TotalColumn:
            return money(facts.total);
        case HashColumn:
            return QString::fromLatin1(record.contentHash.toHex());
        case 11:
            return record.fileName;
        case RecordedColumn:
            // The text is cut to the minute; sorting uses recordedAt itself, so two records of the
            // same minute still keep their order in time.
            return record.recordedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        default:
            // Only column 13 is left for this branch.
            return record.output;
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return headers.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // What a column sorts by: amounts and times as what they are, not as their text.
    static constexpr int sortRole = Qt::UserRole;

private:
    // An invalid QVariant means that the column has no value of its own, and LedgerSortModel then
    // compares the text shown.
    static QVariant sortValue(const LedgerRecord &record, int column)
    {
        // A missing amount becomes the smallest qint64 rather than an invalid value, so rows with
        // and without the figure can still be compared as numbers. Ascending order is then:
        // missing, -500, 0, 1200.
        const auto fen = [](const std::optional<qint64> &amount) { return amount ? QVariant(*amount) : QVariant(qint64(LLONG_MIN)); };
        switch (column) {
        case AmountColumn:
            return fen(record.facts.amount);
        case 8:
            return fen(record.facts.tax);
        case TotalColumn:
            return fen(record.facts.total);
        case RecordedColumn:
            return record.recordedAt;
        default:
            return QVariant();
        }
    }

    QList<LedgerRecord> records;
};

namespace {

// Sorts by a column's own values where it has them, by its text elsewhere.
class LedgerSortModel : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Both indexes are in the same column, so either both have a sort value or neither has. Text
    // is compared by the rules of the user's locale, which matters for the names of sellers and
    // buyers.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const QVariant a = left.data(LedgerRecordsModel::sortRole);
        const QVariant b = right.data(LedgerRecordsModel::sortRole);
        if (a.isValid() && b.isValid())
            return QVariant::compare(a, b) == QPartialOrdering::Less;
        return QString::localeAwareCompare(left.data().toString(), right.data().toString()) < 0;
    }
};

// Entries taken out of the ledger, put back by undo as they were, under every key.
class RemoveRecords : public QUndoCommand
{
public:
    // Keeps whole records, not just their keys, because undo has to write them back. The text
    // follows the prefix of the undo and redo actions, as in "撤销 删除 3 条台账记录".
    RemoveRecords(LedgerWindow &window, const QList<LedgerRecord> &records)
        : QUndoCommand(QStringLiteral("删除 %1 条台账记录").arg(records.size()))
        , window(window)
        , records(records)
    {
    }

    // Does the first removal as well as later ones, since QUndoStack::push() calls it at once. The
    // store reports the further keys of each entry in removedKeys; they are put into the records
    // here, so that undo() hands them back with the rest.
    void redo() override
    {
        QStringList keys;
        for (const LedgerRecord &record : std::as_const(records))
            keys.append(record.key);
        auto removedKeys = std::make_shared<QHash<QString, QStringList>>();
        const bool done = window.withStore(QStringLiteral("正在删除台账记录 %1/%2"),
                                           [keys, removedKeys](LedgerStore &store, QString *error) {
                                               return store.remove(keys, error, removedKeys.get());
                                           });
        for (LedgerRecord &record : records)
            record.otherKeys = removedKeys->value(record.key);
        apply(done);
    }

    void undo() override
    {
        // The work gets its own copy of the records: after a cancel it can go on running when this
        // command has already been deleted with the undo stack's contents.
        apply(window.withStore(QStringLiteral("正在恢复台账记录 %1/%2"),
                               [records = records](LedgerStore &store, QString *error) { return store.record(records, error); }));
    }

private:
    // The problem is shown before the search, because search() goes through withStore() and
    // replaces lastProblem(). The search runs after a failure too, so the table follows what the
    // ledger now holds.
    void apply(bool done)
    {
        if (!done && !window.lastProblem().isEmpty())
            showPlainMessage(&window, QMessageBox::Warning, QStringLiteral("台账"), window.lastProblem());
        window.search();
    }

    LedgerWindow &window;
    QList<LedgerRecord> records;
};

QLineEdit *searchField(const QString &placeholder, const QString &name)
{
    auto *field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    return field;
}

} // namespace

LedgerWindow::LedgerWindow(OpenerSource openerOfLedger, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , openerOfLedger(std::move(openerOfLedger))
    , model(new LedgerRecordsModel(this))
    , table(new QTableView)
    , undoStack(new QUndoStack(this))
{
    setObjectName(QStringLiteral("ledgerWindow"));
    setWindowTitle(QStringLiteral("台账"));
    resize(1100, 600);
    table->setObjectName(QStringLiteral("ledgerTable"));
    auto *sorted = new LedgerSortModel(this);
    // The sort model needs its source before the calls below: sorting and hiding name columns, and
    // those come from the source model, which has them even without records.
    sorted->setSourceModel(model);
    table->setModel(sorted);
    // Newest handed in first; any column by a click on its heading.
    table->setSortingEnabled(true);
    table->sortByColumn(RecordedColumn, Qt::DescendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    table->horizontalHeader()->setStretchLastSection(true);
    // A header ignores a request to hide a column it does not have, so this has to follow
    // setModel().
    table->hideColumn(KeyColumn);
    table->hideColumn(HashColumn);

    // Made before createFooter(), which gives this same action to its button; button and shortcut
    // are then enabled and disabled together by the stack.
    undoAction = undoStack->createUndoAction(this, QStringLiteral("撤销"));
    undoAction->setShortcut(QKeySequence::Undo);
    // The shortcut works only once the action belongs to a widget. While a search field has the
    // focus, it takes Ctrl+Z for its own text.
    addAction(undoAction);
    QAction *redo = undoStack->createRedoAction(this, QStringLiteral("重做"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    addAction(redo);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(createSearchBar());
    layout->addWidget(table, 1);
    layout->addWidget(createFooter());
}

LedgerWindow::~LedgerWindow() = default;

// Returns once the work has ended or the user has cancelled. problem is replaced by each call, so
// a caller that wants to show it must read it before the next one.
bool LedgerWindow::withStore(const QString &label, std::function<bool(LedgerStore &, QString *)> work)
{
    struct Job
    {
        // Fetched on the window's thread but called on the worker, where the store is opened, used
        // and destroyed within one function.
        StoreOpener open;
        std::function<bool(LedgerStore &, QString *)> work;
        bool done = false;
        QString error;
    };
    // Everything the work touches is the job's: after a cancel it goes on alone.
    auto job = std::make_shared<Job>(Job{openerOfLedger(), std::move(work), false, {}});
    WorkRun progress(label, 1);
    showWorkProgress(&progress, this);
    const bool ended = progress.runOnThreadOrAbandon(
            [job] {
                QString error;
                std::unique_ptr<LedgerStore> store = job->open(&error);
                // If the store cannot be opened the work is not called, and the opener's message
                // stays in error.
                job->done = store && job->work(*store, &error);
                job->error = error;
            },
            [] { return 0; }, [] {}, [] {});
    // The job's fields are read only if the run has ended. After a cancel the worker may still be
    // writing to them, so the result is then made up here without looking at the job.
    problem = ended ? job->error : QStringLiteral("已取消");
    return ended && job->done;
}

// Enter in a field does the same as the button. Typing alone starts nothing, as each search opens
// the ledger anew.
QWidget *LedgerWindow::createSearchBar()
{
    numberEdit = searchField(QStringLiteral("发票号码"), QStringLiteral("ledgerNumberField"));
    sellerEdit = searchField(QStringLiteral("销售方"), QStringLiteral("ledgerSellerField"));
    buyerEdit = searchField(QStringLiteral("购买方"), QStringLiteral("ledgerBuyerField"));
    fromEdit = searchField(QStringLiteral("开票日期从 yyyy-MM-dd"), QStringLiteral("ledgerFromField"));
    toEdit = searchField(QStringLiteral("到 yyyy-MM-dd"), QStringLiteral("ledgerToField"));
    leastEdit = searchField(QStringLiteral("价税合计从"), QStringLiteral("ledgerLeastField"));
    mostEdit = searchField(QStringLiteral("到"), QStringLiteral("ledgerMostField"));
    auto *find = new QPushButton(QStringLiteral("查找"));
    find->setObjectName(QStringLiteral("ledgerFindButton"));
    connect(find, &QAbstractButton::clicked, this, &LedgerWindow::search);
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QLineEdit *field : {numberEdit, sellerEdit, buyerEdit, fromEdit, toEdit, leastEdit, mostEdit}) {
        connect(field, &QLineEdit::returnPressed, this, &LedgerWindow::search);
        layout->addWidget(field);
    }
    layout->addWidget(find);
    return bar;
}

QWidget *LedgerWindow::createFooter()
{
    statusLabel = new QLabel;
    statusLabel->setObjectName(QStringLiteral("ledgerStatusLabel"));
    // The label shows file paths and messages from the ledger, whose characters must not be read
    // as markup.
    statusLabel->setTextFormat(Qt::PlainText);
    auto *undo = new QToolButton;
    undo->setObjectName(QStringLiteral("ledgerUndoButton"));
    undo->setDefaultAction(undoAction);
    undo->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *remove = new QPushButton(QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("ledgerRemoveButton"));
    connect(remove, &QAbstractButton::clicked, this, &LedgerWindow::removeSelected);
    auto *save = new QPushButton(QStringLiteral("导出…"));
    save->setObjectName(QStringLiteral("ledgerExportButton"));
    connect(save, &QAbstractButton::clicked, this, &LedgerWindow::exportTable);
    auto *shared = new QPushButton(QStringLiteral("共享台账…"));
    shared->setObjectName(QStringLiteral("sharedLedgerButton"));
    // A signal connected to a signal: the window does not choose a ledger itself. Once another has
    // been chosen, reopen() brings it in.
    connect(shared, &QAbstractButton::clicked, this, &LedgerWindow::sharedLedgerRequested);
    auto *footer = new QWidget;
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(statusLabel, 1);
    layout->addWidget(undo);
    layout->addWidget(remove);
    layout->addWidget(save);
    layout->addWidget(shared);
    return footer;
}

// Comes with every showing, so a window that hideEvent() has emptied fills itself again when it is
// next opened.
void LedgerWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once shown: the look-up waits for the ledger, which is no part of showing.
    QMetaObject::invokeMethod(this, &LedgerWindow::search, Qt::QueuedConnection);
}

void LedgerWindow::hideEvent(QHideEvent *event)
{
    letGoOfLedger();
    QWidget::hideEvent(event);
}

// Its steps and its rows belong to the ledger let go of here.
void LedgerWindow::letGoOfLedger()
{
    // withStore() asks for the ledger chosen at that moment, so an old step undone after a change
    // would write one ledger's records into another.
    undoStack->clear();
    model->setRecords({});
}

// A hidden window stays empty here; showEvent() does the search when it is shown.
void LedgerWindow::reopen()
{
    letGoOfLedger();
    if (isVisible())
        search();
}

void LedgerWindow::keyPressEvent(QKeyEvent *event)
{
    // Without the check for focus, a Delete passed up from another widget, such as a button, would
    // remove the selected records.
    if (event->matches(QKeySequence::Delete) && table->hasFocus()) {
        removeSelected();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// What the fields ask for; nothing, with the reason told, where one is not understood.
std::optional<LedgerQuery> LedgerWindow::query()
{
    LedgerQuery wanted;
    wanted.number = numberEdit->text();
    wanted.seller = sellerEdit->text();
    wanted.buyer = buyerEdit->text();
    // An empty field passes and leaves an invalid date in the query. Any other text must be a real
    // ISO date: 2026-11-03 passes, 2026-02-30 does not.
    const auto date = [this](QLineEdit *field, QDate &into) {
        into = QDate::fromString(field->text().trimmed(), Qt::ISODate);
        return field->text().trimmed().isEmpty() || into.isValid();
    };
    // Works as for dates: a blank field passes whatever parseAmount() makes of it, other text only
    // if it yields an amount.
    const auto amount = [](QLineEdit *field, std::optional<qint64> &into) {
        into = parseAmount(field->text());
        return field->text().trimmed().isEmpty() || into.has_value();
    };
    if (!date(fromEdit, wanted.from) || !date(toEdit, wanted.to)) {
        tell(QStringLiteral("日期请写成 2026-11-03 的样子"));
        return std::nullopt;
    }
    if (!amount(leastEdit, wanted.leastTotal) || !amount(mostEdit, wanted.mostTotal)) {
        tell(QStringLiteral("金额请写成 1234.56 的样子"));
        return std::nullopt;
    }
    return wanted;
}

void LedgerWindow::search()
{
    const std::optional<LedgerQuery> wanted = query();
    if (!wanted) {
        // query() has already told the reason. The rows go so that those of an earlier search do
        // not stand under that message.
        model->setRecords({});
        return;
    }
    // Shared with the work, because a cancelled search may finish after this method has returned
    // and still needs somewhere to put its records. It is read below only when the work is done.
    auto found = std::make_shared<QList<LedgerRecord>>();
    const bool done = withStore(QStringLiteral("正在查找台账 %1/%2"), [wanted = *wanted, found](LedgerStore &store, QString *error) {
        std::optional<QList<LedgerRecord>> records = store.search(wanted, shownRows, error);
        // records without a value means that the search failed; an empty list is a success that
        // found nothing.
        if (records)
            *found = std::move(*records);
        return records.has_value();
    });
    if (!done) {
        model->setRecords({});
        tell(problem);
        return;
    }
    model->setRecords(*found);
    table->resizeColumnsToContents();
    // A full 5000 rows counts as cut off, and the notice takes the place of sums that might cover
    // only part of the matches. With 4999 rows the sums are shown.
    tell(model->rowCount() == shownRows ? QStringLiteral("只显示最新的 %1 条，请缩小查找范围").arg(shownRows) : sumsShown());
}

// The count of the rows shown and their sums, each over the rows that have the figure.
QString LedgerWindow::sumsShown() const
{
    // The member pointer chooses the figure, so one loop serves all three sums. Rows of 10000 fen,
    // no figure and 2550 fen give 12550 fen.
    const auto sumOf = [this](std::optional<qint64> InvoiceFacts::*figure) {
        std::optional<qint64> sum = 0;
        // Tells a true total of zero from no figures at all. The latter shows as a dash, as does a
        // sum that addedAmount() returns without a value.
        bool any = false;
        for (const LedgerRecord &record : model->all()) {
            if (const std::optional<qint64> &fen = record.facts.*figure) {
                sum = addedAmount(sum, *fen);
                any = true;
            }
        }
        return any && sum ? formatAmount(*sum) : QStringLiteral("—");
    };
    return QStringLiteral("共 %1 条　金额 %2　税额 %3　价税合计 %4")
            .arg(model->rowCount())
            .arg(sumOf(&InvoiceFacts::amount), sumOf(&InvoiceFacts::tax), sumOf(&InvoiceFacts::total));
}

void LedgerWindow::removeSelected()
{
    // The cast relies on the constructor having given the table a sort model. Selected rows are
    // numbered as sorted on screen, and mapToSource() turns each into its place in all(); used
    // directly, they could pick other records.
    const auto *sorted = static_cast<const QSortFilterProxyModel *>(table->model());
    QList<LedgerRecord> records;
    for (const QModelIndex &row : table->selectionModel()->selectedRows())
        records.append(model->all().at(sorted->mapToSource(row).row()));
    if (records.isEmpty())
        return;
    // Cancelled by Enter: what it removes is what keeps an invoice from being claimed twice.
    const auto answer = showPlainMessage(this, QMessageBox::Question, QStringLiteral("删除台账记录"),
                                         QStringLiteral("确定要从台账中删除选中的 %1 条记录吗？删除后这些发票再次添加时不再提示。")
                                                 .arg(records.size()),
                                         QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    // push() takes ownership of the command and runs its redo(), which is what removes the
    // records.
    if (answer == QMessageBox::Yes)
        undoStack->push(new RemoveRecords(*this, records));
}

void LedgerWindow::exportTable()
{
    QString filter = QStringLiteral("Excel工作簿 (*.xlsx)");
    const QString path = chooseSavePath(this, QStringLiteral("导出台账"), QDir::home().filePath(QStringLiteral("台账.xlsx")),
                                        QStringLiteral("Excel工作簿 (*.xlsx);;CSV文件 (*.csv)"), &filter, {});
    if (path.isEmpty())
        return;
    // These are the rows of the last search, at most 5000, in the order the store returned them
    // and not as sorted on screen.
    const QList<LedgerRecord> records = model->all();
    // The ending of the path decides, not the filter chosen in the dialog: .CSV counts as CSV too,
    // and anything else is written as a workbook.
    const bool asCsv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    QByteArray bytes = asCsv ? ledgerCsv(records) : WorkbookRun(ledgerWorkbookTable(records)).run();
    ReplacingFile file(path);
    // Each step runs only if those before it succeeded, so commit() is not reached without content
    // or after a short write.
    if (bytes.isEmpty() || !file.open() || file.device().write(bytes) != bytes.size() || !file.commit()) {
        showPlainMessage(this, QMessageBox::Warning, QStringLiteral("导出台账"), QStringLiteral("无法保存：%1").arg(path));
        return;
    }
    tell(QStringLiteral("已导出 %1 条到 %2").arg(records.size()).arg(QDir::toNativeSeparators(path)));
}

// Also used for plain news such as the sums. The parameter hides the member of the same name,
// which stays as it was.
void LedgerWindow::tell(const QString &problem)
{
    statusLabel->setText(problem);
}
