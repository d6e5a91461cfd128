#include "ui/invoicetablewindow.h"

#include "invoicefacts/factchecks.h"
#include "invoicefacts/factplaces.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoicesums.h"
#include "invoicelist/invoicetable.h"
#include "invoicelist/undohistory.h"
#include "settings/programsettings.h"
#include "ui/factcelldelegate.h"
#include "ui/frozencolumnsview.h"
#include "ui/invoicepagepane.h"

#include "invoicefacts/factfields.h"
#include "ui/windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The page beside the table: its figures read there, and the table keeps most of the window.
constexpr int pagePaneWidth = 600;
// 发票代码 where no invoice of the list has one.
constexpr int codelessWidth = 40;

// How narrow a column becomes before the page gives way, and in which turn: the names,
// cut in the middle, still tell one from another, and give way together before the
// invoice's type does; numbers, dates and figures are never cut.
struct Squeeze
{
    int column;
    int least;
};
QList<QList<Squeeze>> squeezeTurns()
{
    return {{{InvoiceTable::columnOf(FactField::Seller), 72},
             {InvoiceTable::columnOf(FactField::Buyer), 72},
             {InvoiceTable::FileNameColumn, 100}},
            {{InvoiceTable::columnOf(FactField::Type), 64}}};
}

// A cell as a spreadsheet takes it from pasted text: on one line, amounts as plain numbers.
QString pastedCell(const QModelIndex &index)
{
    const int role = InvoiceTable::factOf(index.column()) ? int(Qt::EditRole) : int(Qt::DisplayRole);
    QString text = index.data(role).toString();
    for (const QChar separator : {u'\t', u'\n', u'\r'})
        text.replace(separator, QLatin1Char(' '));
    return text;
}

// Sorted cells as lines of a block as wide as the columns they span: cells left out
// between those given stay empty, so that each value lands under its column.
QStringList blockLines(const QModelIndexList &cells)
{
    const auto byColumn = [](const QModelIndex &a, const QModelIndex &b) { return a.column() < b.column(); };
    const int firstColumn = std::min_element(cells.cbegin(), cells.cend(), byColumn)->column();
    const int lastColumn = std::max_element(cells.cbegin(), cells.cend(), byColumn)->column();
    QStringList lines;
    for (qsizetype at = 0; at < cells.size();) {
        const int row = cells.at(at).row();
        QStringList line(lastColumn - firstColumn + 1);
        for (; at < cells.size() && cells.at(at).row() == row; ++at)
            line[cells.at(at).column() - firstColumn] = pastedCell(cells.at(at));
        lines.append(line.join(QLatin1Char('\t')));
    }
    return lines;
}

} // namespace

InvoiceTableWindow::InvoiceTableWindow(InvoiceList &invoices, UndoHistory &undoHistory, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , invoices(invoices)
    , model(new InvoiceTable(invoices, undoHistory, this))
    , table(new FrozenColumnsView(InvoiceTable::FileNameColumn + 1))
    , pane(new InvoicePagePane)
{
    setObjectName(QStringLiteral("invoiceTableWindow"));
    setWindowTitle(QStringLiteral("发票清单"));

    table->setObjectName(QStringLiteral("invoiceTable"));
    table->setModel(model);
    auto *delegate = new FactCellDelegate(table);
    table->setItemDelegate(delegate);
    // As in a spreadsheet: typing into a cell replaces what it holds (see eventFilter), F2
    // and a double-click edit it, and Enter takes the entry and goes to the cell below.
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    connect(delegate, &FactCellDelegate::takenWithEnter, this, [this] {
        // Once the editor has closed.
        QMetaObject::invokeMethod(this, &InvoiceTableWindow::goToCellBelow, Qt::QueuedConnection);
    });
    table->installEventFilter(this);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    // A long file name keeps its end.
    table->setTextElideMode(Qt::ElideMiddle);
    table->frozenView()->setTextElideMode(Qt::ElideMiddle);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &InvoiceTableWindow::showCellMenu);

    auto *copy = new QAction(table);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &InvoiceTableWindow::copyCells);
    table->addAction(copy);

    // The window's own keys to take a change back, as in the main window.
    QAction *undo = undoHistory.createUndoAction(this, QStringLiteral("撤销"));
    undo->setShortcut(QKeySequence::Undo);
    addAction(undo);
    QAction *redo = undoHistory.createRedoAction(this, QStringLiteral("重做"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    addAction(redo);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("tableSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(createTableWithSums());
    splitter->addWidget(pane);
    splitter->setStretchFactor(0, 1);
    connect(splitter, &QSplitter::splitterMoved, this, &InvoiceTableWindow::fitColumns);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &InvoiceTableWindow::showCurrentPage);
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this, &InvoiceTableWindow::outlineCurrentFact);
    connect(&invoices, &InvoiceList::changed, this, &InvoiceTableWindow::showCurrentPage);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(createFooter());
    connect(&invoices, &InvoiceList::changed, this, &InvoiceTableWindow::showSums);
    showSums();
}

// Closing the widget, as its end does, moves the table's header, whose signals would
// reach a window that is no longer one.
InvoiceTableWindow::~InvoiceTableWindow()
{
    disconnect(table->horizontalHeader(), nullptr, this, nullptr);
    disconnect(table->horizontalScrollBar(), nullptr, this, nullptr);
}

QTableView *InvoiceTableWindow::view() const
{
    return table;
}

// Decoded only when another page or turn is chosen, and only while the window shows: a
// list changing as a batch is added leaves a page in view as it is.
void InvoiceTableWindow::showCurrentPage()
{
    if (!isVisible() || !pane->isVisible())
        return;
    const QModelIndex current = table->currentIndex();
    const InvoiceEntry *entry = current.isValid() && current.row() < invoices.count() ? &invoices.at(current.row()) : nullptr;
    const std::pair<const void *, int> page = entry ? std::pair(entry->image.identity(), entry->quarterTurns)
                                                    : std::pair<const void *, int>(nullptr, 0);
    if (page == shownPage)
        return;
    shownPage = page;
    pane->showPage(entry ? entry->image.turned(entry->quarterTurns).decoded() : QImage());
    outlineCurrentFact();
}

// Where the current cell's fact was read, on the page beside.
void InvoiceTableWindow::outlineCurrentFact()
{
    const QModelIndex current = table->currentIndex();
    const std::optional<FactField> field = current.isValid() ? InvoiceTable::factOf(current.column()) : std::nullopt;
    if (!field || current.row() >= invoices.count() || !pane->isVisible()) {
        pane->outline({});
        return;
    }
    const InvoiceEntry &entry = invoices.at(current.row());
    const QRect place = entry.facts.places.value(*field);
    pane->outline(place.isEmpty() ? QRect() : turnedPlace(place, entry.image.size(), entry.quarterTurns));
}

// The table, and under it the sums of 金额, 税额 and 价税合计, each under its own column
// wherever the columns are scrolled or sized.
QWidget *InvoiceTableWindow::createTableWithSums()
{
    auto *columnSums = new QWidget;
    columnSums->setObjectName(QStringLiteral("columnSums"));
    columnSums->setFixedHeight(fontMetrics().height() + 8);
    for (const FactField field : {FactField::Amount, FactField::Tax, FactField::Total}) {
        auto *sum = new QLabel(columnSums);
        sum->setObjectName(QStringLiteral("columnSum%1").arg(InvoiceTable::columnOf(field)));
        sum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = sum->font();
        bold.setBold(true);
        sum->setFont(bold);
        sumLabels.insert(InvoiceTable::columnOf(field), sum);
    }
    // Left of them, what 金额 and 税额 leave out.
    partsNote = new QLabel(columnSums);
    partsNote->setObjectName(QStringLiteral("partsNote"));
    partsNote->setStyleSheet(QStringLiteral("color: #5c6bc0;"));
    QHeaderView *header = table->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &InvoiceTableWindow::placeColumnSums);
    connect(header, &QHeaderView::sectionMoved, this, &InvoiceTableWindow::placeColumnSums);
    connect(header, &QHeaderView::geometriesChanged, this, &InvoiceTableWindow::placeColumnSums);
    connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, &InvoiceTableWindow::placeColumnSums);
    columnSums->installEventFilter(this);
    auto *part = new QWidget;
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(table, 1);
    layout->addWidget(columnSums);
    return part;
}

namespace {

// Between a column's edge and its sum.
constexpr int sumPadding = 6;

// A figure is shown whole: where its column has been narrowed past it, in smaller type,
// never cut into another figure or without its sign.
QFont sumFont(const QLabel &sum)
{
    QFont font = sum.parentWidget()->font();
    font.setBold(true);
    return font;
}

int wholeWidthOf(const QLabel &sum)
{
    return QFontMetrics(sumFont(sum)).horizontalAdvance(sum.text());
}

void fitToWidth(QLabel &sum)
{
    QFont font = sumFont(sum);
    const int shown = std::max(1, sum.width());
    const int wanted = wholeWidthOf(sum);
    if (wanted > shown)
        font.setPointSizeF(std::max(font.pointSizeF() * 0.6, font.pointSizeF() * 0.95 * shown / wanted));
    sum.setFont(font);
}

} // namespace

void InvoiceTableWindow::placeColumnSums()
{
    for (auto sum = sumLabels.cbegin(); sum != sumLabels.cend(); ++sum) {
        QWidget *strip = sum.value()->parentWidget();
        const int left = table->horizontalHeader()->sectionViewportPosition(sum.key());
        const QPoint at = table->viewport()->mapTo(strip->window(), QPoint(left, 0)) - strip->mapTo(strip->window(), QPoint());
        const int width = table->columnWidth(sum.key());
        // Hidden where the column is scrolled out of the table's sight.
        const bool inSight = left >= 0 && left + width <= table->viewport()->width() + 1;
        sum.value()->setGeometry(at.x(), 0, std::max(0, width - sumPadding), strip->height());
        sum.value()->setVisible(inSight);
        fitToWidth(*sum.value());
    }
    QLabel *amount = sumLabels.value(InvoiceTable::columnOf(FactField::Amount));
    partsNote->setGeometry(4, 0, std::max(0, (amount->isVisible() ? amount->x() : partsNote->parentWidget()->width()) - 8),
                           partsNote->parentWidget()->height());
}

QWidget *InvoiceTableWindow::createFooter()
{
    sumsLabel = new QLabel;
    sumsLabel->setObjectName(QStringLiteral("tableSumsLabel"));
    auto *copyButton = new QPushButton(QStringLiteral("复制"));
    copyButton->setObjectName(QStringLiteral("copyCellsButton"));
    connect(copyButton, &QAbstractButton::clicked, this, &InvoiceTableWindow::copyCells);
    kindFilter = new QComboBox;
    kindFilter->setObjectName(QStringLiteral("kindFilterBox"));
    kindFilter->addItems({QStringLiteral("全部票种"), QStringLiteral("只看发票"), QStringLiteral("只看票据")});
    connect(kindFilter, &QComboBox::currentIndexChanged, this, &InvoiceTableWindow::filterByKind);
    for (const auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, rowsChanged, this, &InvoiceTableWindow::filterByKind);
    connect(model, &QAbstractItemModel::modelReset, this, &InvoiceTableWindow::filterByKind);
    connect(model, &QAbstractItemModel::layoutChanged, this, &InvoiceTableWindow::filterByKind);
    connect(model, &QAbstractItemModel::dataChanged, this, &InvoiceTableWindow::filterByKind);
    auto *nextUnreadButton = new QPushButton(QStringLiteral("下一张待核对"));
    nextUnreadButton->setObjectName(QStringLiteral("nextUnreadButton"));
    nextUnreadButton->setToolTip(QStringLiteral("F3 或 Ctrl+↓：下一张有内容未识别的发票"));
    connect(nextUnreadButton, &QAbstractButton::clicked, this, [this] {
        goToNextUnread();
        table->setFocus();
    });
    checkNote = new QLabel;
    checkNote->setObjectName(QStringLiteral("checkNote"));
    checkNote->setTextFormat(Qt::PlainText);
    checkNote->setStyleSheet(QStringLiteral("color: #e65100;"));
    // The page beside the table folds away, for the columns to have the whole width.
    auto *pageButton = new QPushButton(QStringLiteral("原件"));
    pageButton->setObjectName(QStringLiteral("pagePaneButton"));
    pageButton->setToolTip(QStringLiteral("显示或收起右侧的发票原件"));
    pageButton->setCheckable(true);
    pageButton->setChecked(savedSetting(Setting::TablePagePaneShown).toBool());
    pane->setVisible(pageButton->isChecked());
    connect(pageButton, &QAbstractButton::toggled, this, [this](bool shown) {
        pane->setVisible(shown);
        saveSetting(Setting::TablePagePaneShown, shown);
        showCurrentPage();
        fitColumns();
    });
    auto *printSummaryButton = new QPushButton(QStringLiteral("打印汇总单"));
    printSummaryButton->setObjectName(QStringLiteral("printSummaryButton"));
    connect(printSummaryButton, &QAbstractButton::clicked, this, &InvoiceTableWindow::printSummaryRequested);

    auto *footer = new QWidget;
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sumsLabel, 1);
    layout->addWidget(checkNote);
    layout->addWidget(kindFilter);
    layout->addWidget(nextUnreadButton);
    layout->addWidget(copyButton);
    layout->addWidget(pageButton);
    layout->addWidget(printSummaryButton);
    return footer;
}

// The sums of the rows shown: with a kind chosen, of that kind's alone, and said so.
void InvoiceTableWindow::showSums()
{
    QList<InvoiceEntry> shown;
    for (qsizetype row = 0; row < invoices.count(); ++row) {
        if (row >= model->rowCount() || !table->isRowHidden(int(row)))
            shown.append(invoices.at(row));
    }
    const InvoiceSums sums = sumsOf(shown);
    const auto money = [](const std::optional<qint64> &fen) { return fen ? formatAmount(*fen) : QStringLiteral("过大，无法计算"); };
    const QString filtered = kindFilter && kindFilter->currentIndex() > 0 ? kindFilter->currentText() + QStringLiteral("：") : QString();
    sumsLabel->setText(QStringLiteral("%1共 %2 张，合计 %3，%4 张未识别金额")
                               .arg(filtered)
                               .arg(sums.invoices)
                               .arg(money(sums.total))
                               .arg(sums.unknownTotals));
    // Amount and tax leave out the invoices of which only the total is known: said so.
    const QString partsLeftOut = partsRemark(sums);
    sumLabels.value(InvoiceTable::columnOf(FactField::Amount))->setText(money(sums.amount));
    sumLabels.value(InvoiceTable::columnOf(FactField::Tax))->setText(money(sums.tax));
    sumLabels.value(InvoiceTable::columnOf(FactField::Total))->setText(money(sums.total));
    for (QLabel *sum : std::as_const(sumLabels))
        sum->setToolTip(partsLeftOut);
    partsNote->setText(partsLeftOut);
    partsNote->setToolTip(partsLeftOut);
    widenColumnsForSums();
    placeColumnSums();
}

void InvoiceTableWindow::showCellMenu(const QPoint &at)
{
    const QModelIndex cell = table->indexAt(at);
    QMenu menu(this);
    QAction *restore = menu.addAction(QStringLiteral("恢复识别值"));
    restore->setEnabled(cell.isValid() && cell.data(InvoiceTable::TypedRole).toBool());
    connect(restore, &QAction::triggered, this, [this, cell] { model->restoreRead(cell); });
    // Where the QR code says otherwise, its value is offered.
    const std::optional<FactField> field = cell.isValid() ? InvoiceTable::factOf(cell.column()) : std::nullopt;
    const InvoiceEntry &entry = invoices.at(cell.row());
    // A code's amount that is the total says nothing of the 金额: offered for neither.
    const bool saysNothingHere = field == FactField::Amount && qrAmountIsTheTotal(entry.facts, entry.qrFacts);
    const QString coded = field && !saysNothingHere ? factText(entry.qrFacts, *field) : QString();
    if (!coded.isEmpty() && coded != cell.data(Qt::EditRole).toString()) {
        QAction *takeCoded = menu.addAction(QStringLiteral("采用二维码的值：%1").arg(coded));
        connect(takeCoded, &QAction::triggered, this, [this, cell, coded] { model->setData(cell, coded); });
    }
    menu.addAction(QStringLiteral("复制"), this, &InvoiceTableWindow::copyCells);
    menu.exec(table->viewport()->mapToGlobal(at));
}

QString InvoiceTableWindow::copiedText() const
{
    QModelIndexList cells = table->selectionModel()->selectedIndexes();
    QStringList lines;
    if (cells.isEmpty()) {
        QStringList header;
        for (int column = 0; column < model->columnCount(); ++column)
            header.append(model->headerData(column, Qt::Horizontal).toString());
        lines.append(header.join(QLatin1Char('\t')));
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column)
                cells.append(model->index(row, column));
        }
    }
    std::sort(cells.begin(), cells.end());
    if (!cells.isEmpty())
        lines.append(blockLines(cells));
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void InvoiceTableWindow::copyCells()
{
    QApplication::clipboard()->setText(copiedText());
}

void InvoiceTableWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!placed) {
        placed = true;
        placeOnScreen();
    }
    fitColumns();
    // Each time from the file's column: what the row is comes first.
    table->horizontalScrollBar()->setValue(0);
    showCurrentPage();
}

void InvoiceTableWindow::hideEvent(QHideEvent *event)
{
    saveSetting(Setting::TableGeometry, geometry());
    saveSetting(Setting::TableSplitter, splitter->saveState());
    QWidget::hideEvent(event);
}

// Where it was last, where that still fits the screens; else centred on the screen it
// opens on, wide enough for every column where the screen is.
void InvoiceTableWindow::placeOnScreen()
{
    const QRect saved = savedSetting(Setting::TableGeometry).toRect();
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    if (saved.isValid() && fitsScreens(saved, areas)) {
        setGeometry(saved);
        splitter->restoreState(savedSetting(Setting::TableSplitter).toByteArray());
        return;
    }
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QRect available = screen->availableGeometry();
    naturalColumnWidths();
    const QMargins margins = layout()->contentsMargins();
    const int tableWidth = table->horizontalHeader()->length() + tableChrome();
    const int wanted = tableWidth + splitter->handleWidth() + pagePaneWidth + margins.left() + margins.right();
    const QSize preferred(wanted, std::max(560, available.height() * 2 / 3));
    const QRect frame = initialWindowGeometry(available, preferred, QSize(800, 400));
    setGeometry(frame);
    // The table as wide as its columns where the window allows, the page as wide as it
    // asks. Where both do not fit, the page gives way until 价税合计 is in view, down to
    // its least, so that the names keep what they can; what is left of the table scrolls
    // beside its frozen columns.
    const int room = frame.width() - margins.left() - margins.right() - splitter->handleWidth();
    int shownTable = std::min(tableWidth, room - pagePaneWidth);
    if (shownTable < tableWidth) {
        const int mostTable = room - pane->minimumWidth();
        const int figures = squeezeColumns(mostTable - tableChrome()) + tableChrome();
        shownTable = std::clamp(figures, shownTable, mostTable);
    }
    shownTable = std::max(shownTable, room / 2);
    splitter->setSizes({shownTable, room - shownTable});
}

// The table's frame, room for its scroll bar, and a few pixels of the viewport's own.
int InvoiceTableWindow::tableChrome() const
{
    return 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width() + 8;
}

void InvoiceTableWindow::showInvoice(qsizetype row)
{
    if (row < 0 || row >= model->rowCount())
        return;
    const QModelIndex cell = model->index(int(row), InvoiceTable::columnOf(FactField::Type));
    table->setCurrentIndex(cell);
    table->scrollTo(cell);
}

// 下一张待核对: the first cell to check of the next row that has one. The current row counts
// where the cursor stands before its first such cell, so that row 1 is not passed over at
// the start; past the last row it starts over at the top, and says so.
void InvoiceTableWindow::goToNextUnread()
{
    const int rows = model->rowCount();
    const QModelIndex current = table->currentIndex();
    const int fromRow = current.isValid() ? current.row() : 0;
    const int fromColumn = current.isValid() ? current.column() : -1;
    for (int step = 0; step <= rows && rows > 0; ++step) {
        const int row = (fromRow + step) % rows;
        if (table->isRowHidden(row))
            continue;
        QList<FactProblem> problems = problemsOfEntry(invoices.at(row), invoices.ownBuyer());
        if (problems.isEmpty())
            continue;
        const auto byColumn = [](const FactProblem &a, const FactProblem &b) {
            return InvoiceTable::columnOf(a.field) < InvoiceTable::columnOf(b.field);
        };
        const FactProblem first = *std::min_element(problems.cbegin(), problems.cend(), byColumn);
        const int column = InvoiceTable::columnOf(first.field);
        if (step == 0 && column <= fromColumn)
            continue; // looked at already: the next row
        if (step == rows && column > fromColumn)
            continue; // the same row again, from the top: nothing left before the cursor
        const QModelIndex cell = model->index(row, column);
        table->setCurrentIndex(cell);
        table->scrollTo(cell);
        const bool startedOver = fromRow + step >= rows;
        checkNote->setText((startedOver ? QStringLiteral("已回到第一张。") : QString())
                           + QStringLiteral("第 %1 张：%2").arg(row + 1).arg(problemsOf(problems, first.field).join(QStringLiteral("；"))));
        return;
    }
    checkNote->setText(QStringLiteral("没有待核对的发票"));
}

// As wide as what they hold where the table has the room, else with the names squeezed
// until 价税合计 is in view.
void InvoiceTableWindow::fitColumns()
{
    naturalColumnWidths();
    const int shownWidth = pane->isVisible() ? splitter->sizes().value(0) : splitter->width();
    squeezeColumns(shownWidth - tableChrome());
}

void InvoiceTableWindow::naturalColumnWidths()
{
    // As wide as what they hold, and wide enough to type into where they hold nothing yet.
    table->resizeColumnsToContents();
    table->setColumnWidth(InvoiceTable::FileNameColumn, std::min(table->columnWidth(InvoiceTable::FileNameColumn), 220));
    for (int column = InvoiceTable::FirstFactColumn; column < InvoiceTable::RemarkColumn; ++column) {
        const std::optional<FactField> field = InvoiceTable::factOf(column);
        const int least = field == FactField::Seller || field == FactField::Buyer ? 180 : field == FactField::Type ? 110 : 80;
        table->setColumnWidth(column, std::clamp(table->columnWidth(column), least, 320));
    }
    // Only the older VAT invoices have a code: without one in the list, its column stays
    // narrow, there to be typed into.
    const bool anyCode = std::any_of(invoices.entries().cbegin(), invoices.entries().cend(),
                                     [](const InvoiceEntry &entry) { return !entry.facts.code.isEmpty(); });
    if (!anyCode)
        table->setColumnWidth(InvoiceTable::columnOf(FactField::Code), codelessWidth);
    widenColumnsForSums();
}

// A figure's column holds its sum whole, sign and all: a sum that grows widens it.
void InvoiceTableWindow::widenColumnsForSums()
{
    for (auto sum = sumLabels.cbegin(); sum != sumLabels.cend(); ++sum) {
        const int needed = wholeWidthOf(*sum.value()) + sumPadding;
        if (table->columnWidth(sum.key()) < needed)
            table->setColumnWidth(sum.key(), needed);
    }
}

// Narrows the columns of squeezeTurns until 价税合计 ends within width, as far as they can
// give; the width the columns up to 价税合计 then take. The columns of one turn give in
// proportion to what each holds beyond its least, so that no name alone is cut short.
int InvoiceTableWindow::squeezeColumns(int width)
{
    QHeaderView *header = table->horizontalHeader();
    const int total = InvoiceTable::columnOf(FactField::Total);
    const auto figuresEnd = [header, total] { return header->sectionPosition(total) + header->sectionSize(total); };
    for (const QList<Squeeze> &turn : squeezeTurns()) {
        const int excess = figuresEnd() - width;
        if (excess <= 0)
            break;
        int room = 0;
        for (const Squeeze &squeeze : turn)
            room += std::max(0, table->columnWidth(squeeze.column) - squeeze.least);
        if (room == 0)
            continue;
        int given = 0;
        for (qsizetype index = 0; index < turn.size(); ++index) {
            const Squeeze &squeeze = turn.at(index);
            const int current = table->columnWidth(squeeze.column);
            const int share = std::max(0, current - squeeze.least);
            // The last takes what rounding left, so that the turn gives the excess whole.
            const int give = index + 1 == turn.size() ? std::min(share, excess - given)
                                                      : int(qint64(std::min(excess, room)) * share / room);
            table->setColumnWidth(squeeze.column, current - give);
            given += give;
        }
    }
    return figuresEnd();
}

bool InvoiceTableWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched->objectName() == QLatin1String("columnSums"))
        placeColumnSums();
    // While a cell is edited, its editor has the keys; the table sees those it leaves.
    if (watched == table && event->type() == QEvent::KeyPress && !isEditing()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = table->currentIndex();
        const bool editable = current.isValid() && (current.flags() & Qt::ItemIsEditable);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && editable) {
            table->edit(current);
            return true;
        }
        // A character typed into a fact's cell starts its editing with that character; in
        // the file's columns, which take none, typing looks for a row.
        const bool typing = !key->text().isEmpty() && key->text().front().isPrint()
                            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typing && editable) {
            table->edit(current);
            if (auto *editor = table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly); editor && editor->isVisible())
                editor->setText(key->text());
            return true;
        }
        // 下一张待核对: F3, or Ctrl+Down as in the window's list.
        if (key->key() == Qt::Key_F3 || (key->key() == Qt::Key_Down && key->modifiers() == Qt::ControlModifier)) {
            goToNextUnread();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Only the rows of the kind chosen in the footer; the sums stay those of the whole list.
void InvoiceTableWindow::filterByKind()
{
    const QString shown = kindFilter->currentIndex() == 1 ? QStringLiteral("发票")
                          : kindFilter->currentIndex() == 2 ? QStringLiteral("票据")
                                                            : QString();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString kind = model->index(row, InvoiceTable::KindColumn).data().toString();
        table->setRowHidden(row, !shown.isEmpty() && kind != shown);
    }
    showSums();
}

bool InvoiceTableWindow::isEditing() const
{
    const QList<QLineEdit *> editors = table->viewport()->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(editors.cbegin(), editors.cend(), [](const QLineEdit *editor) { return editor->isVisible(); });
}

// Escape takes back an edit, in its editor; it never closes the table with the month in it.
void InvoiceTableWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InvoiceTableWindow::goToCellBelow()
{
    const QModelIndex current = table->currentIndex();
    if (!current.isValid())
        return;
    for (int row = current.row() + 1; row < model->rowCount(); ++row) {
        if (!table->isRowHidden(row)) {
            table->setCurrentIndex(model->index(row, current.column()));
            return;
        }
    }
}
