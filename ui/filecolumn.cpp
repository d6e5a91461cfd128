#include "ui/filecolumn.h"

#include "settings/programsettings.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/invoicesums.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "ui/filelistview.h"
#include "ui/invoicerowdelegate.h"
#include "ui/plainmessagebox.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <numeric>

namespace {

// The room between the column's parts, and the least it is squeezed to in a low window.
constexpr int partSpacing = 18;
constexpr int leastPartSpacing = 6;
// The upload button's side, and the least it shrinks to once the room between parts is gone.
constexpr int uploadButtonSize = 120;
constexpr int leastUploadButtonSize = 72;

} // namespace

// The widgets in sheetChoices are made by the caller; this column only places them in its grid,
// together with its own trimming box.
FileColumn::FileColumn(InvoiceList &invoices, UndoHistory &undoHistory, const SheetChoiceWidgets &sheetChoices)
    : invoices(invoices)
    , undoHistory(undoHistory)
    , choices(sheetChoices)
{
    setObjectName(QStringLiteral("leftFrame"));
    // The selector limits the dashed border to this frame; a bare rule would pass it on to the
    // child widgets.
    setStyleSheet(QStringLiteral("#leftFrame { border: 2px dashed #bdbdbd; border-radius: 10px; background: #fff; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(partSpacing);
    layout->setContentsMargins(16, 16, 16, 16);

    uploadButton = new QPushButton;
    uploadButton->setObjectName(QStringLiteral("uploadButton"));
    uploadButton->setFixedSize(uploadButtonSize, uploadButtonSize);
    uploadButton->setIcon(QIcon(QStringLiteral(":/img/images/upload.png")));
    uploadButton->setIconSize(QSize(96, 96));
    uploadButton->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(uploadButton, &QAbstractButton::clicked, this, &FileColumn::uploadRequested);

    layout->addWidget(uploadButton, 0, Qt::AlignHCenter);
    layout->addLayout(createCountRow());
    layout->addWidget(createFileList(), 1);
    // Made before placeChoices(), which puts the box into the grid with the other choices.
    autoTrimBox = createAutoTrimBox();
    choiceGrid = new QGridLayout;
    choiceGrid->setContentsMargins(0, 0, 0, 0);
    choiceGrid->setHorizontalSpacing(partSpacing);
    layout->addLayout(choiceGrid);
    // The column has no real width yet, so it starts with one column of choices; resizeEvent()
    // decides again once the width is known.
    placeChoices(1);

    connect(&invoices, &InvoiceList::changed, this, &FileColumn::showCount);
    // The count follows the rows at every moment, within a batch too; the sums at its end.
    for (const auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&invoices, rowsChanged, this, &FileColumn::showCountLine);
    // A model reset emits neither rowsInserted nor rowsRemoved, so it needs a connection of its
    // own.
    connect(&invoices, &QAbstractItemModel::modelReset, this, &FileColumn::showCountLine);
}

QLayout *FileColumn::createCountRow()
{
    countLabel = new QLabel(QStringLiteral("已上传 0 个文件"));
    countLabel->setObjectName(QStringLiteral("countLabel"));
    countLabel->setStyleSheet(QStringLiteral("font-size: 16px;"));
    // Wrapped rather than cut behind 清空 where the column is narrow.
    countLabel->setWordWrap(true);

    auto *clearButton = new QPushButton(QStringLiteral("清空 >"));
    clearButton->setObjectName(QStringLiteral("clearButton"));
    clearButton->setFlat(true);
    clearButton->setStyleSheet(QStringLiteral("color: #1976d2; background: transparent; border: none; font-size: 16px;"));
    connect(clearButton, &QAbstractButton::clicked, this, &FileColumn::clearRequested);

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(countLabel, 1);
    countRow->addWidget(clearButton, 0, Qt::AlignTop);

    totalsLabel = new QLabel;
    totalsLabel->setObjectName(QStringLiteral("totalsLabel"));
    totalsLabel->setStyleSheet(QStringLiteral("font-size: 13px; color: #555;"));
    totalsLabel->hide();
    auto *exportListButton = new QPushButton(QStringLiteral("导出清单"));
    exportListButton->setObjectName(QStringLiteral("exportListButton"));
    exportListButton->setFlat(true);
    exportListButton->setStyleSheet(clearButton->styleSheet());
    connect(exportListButton, &QAbstractButton::clicked, this, &FileColumn::exportListRequested);
    auto *viewListButton = new QPushButton(QStringLiteral("查看清单"));
    viewListButton->setObjectName(QStringLiteral("viewListButton"));
    viewListButton->setFlat(true);
    viewListButton->setStyleSheet(clearButton->styleSheet());
    connect(viewListButton, &QAbstractButton::clicked, this, &FileColumn::viewListRequested);
    // Beside the list's other links: the count's row has no room left for three-digit counts.
    auto *sortButton = new QPushButton(QStringLiteral("排序"));
    sortButton->setObjectName(QStringLiteral("sortButton"));
    sortButton->setFlat(true);
    sortButton->setStyleSheet(QStringLiteral("QPushButton { color: #1976d2; background: transparent; border: none; "
                                             "font-size: 16px; } QPushButton::menu-indicator { image: none; width: 0; }"));
    sortButton->setMenu(createSortMenu(sortButton));
    // Under the count rather than beside it: its row has no room for three-digit counts.
    sheetCountLabel = new QLabel;
    sheetCountLabel->setObjectName(QStringLiteral("sheetCountLabel"));
    sheetCountLabel->setStyleSheet(totalsLabel->styleSheet());
    sheetCountLabel->hide();
    auto *sums = new QVBoxLayout;
    sums->setSpacing(2);
    sums->addWidget(sheetCountLabel);
    sums->addWidget(totalsLabel);
    // The list's links in a row of their own: beside the sums they would squeeze them.
    auto *linksRow = new QHBoxLayout;
    linksRow->setSpacing(10);
    linksRow->addStretch(1);
    linksRow->addWidget(sortButton);
    linksRow->addWidget(viewListButton);
    linksRow->addWidget(exportListButton);

    auto *countArea = new QVBoxLayout;
    countArea->setSpacing(4);
    countArea->addLayout(countRow);
    countArea->addLayout(sums);
    countArea->addLayout(linksRow);
    return countArea;
}

QWidget *FileColumn::createFileList()
{
    fileList = new FileListView(invoices);
    // A double-click asks about the row under the mouse alone, even when more rows are selected.
    connect(fileList, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { confirmRemoval({index.row()}); });
    connect(fileList, &FileListView::removeRequested, this, &FileColumn::confirmRemoval);
    connect(fileList, &FileListView::moveRequested, this, &FileColumn::move);
    fileList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fileList, &QWidget::customContextMenuRequested, this, &FileColumn::showRowMenu);
    createRowActions();
    return fileList;
}

void FileColumn::createRowActions()
{
    const auto rowAction = [this](const QString &text, const QKeySequence &keys, void (FileColumn::*act)()) {
        auto *action = new QAction(text, this);
        // fillRowMenu() puts these same actions into the row menu, so a shortcut and its menu
        // entry cannot drift apart.
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, act);
        addAction(action); // its keys work anywhere in the window
        return action;
    };
    turnRightAction = rowAction(QStringLiteral("向右旋转"), QKeySequence(Qt::CTRL | Qt::Key_R), &FileColumn::turnRight);
    turnLeftAction =
            rowAction(QStringLiteral("向左旋转"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), &FileColumn::turnLeft);
}

void FileColumn::showRowMenu(const QPoint &at)
{
    // The position is in the viewport's coordinates, which is what indexAt() expects and why the
    // viewport maps it to the screen. A click below the last row gives an invalid index and opens
    // no menu.
    const QModelIndex clicked = fileList->indexAt(at);
    if (clicked.isValid())
        showMenuFor(clicked.row(), fileList->viewport()->mapToGlobal(at));
}

// The menu is for the selection where the invoice is in it, else for that invoice alone.
void FileColumn::showMenuFor(qsizetype row, const QPoint &globalPos)
{
    if (!fileList->selectionModel()->isRowSelected(int(row)))
        fileList->selectRows({row});
    // The menu lives on the stack for as long as exec() runs, and the entries made for it go with
    // it. The two turn actions belong to the column and outlive it.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("rowMenu"));
    fillRowMenu(menu);
    menu.exec(globalPos);
}

QItemSelectionModel *FileColumn::selectionModel() const
{
    return fileList->selectionModel();
}

// Selects an invoice as a list does on a click: Ctrl toggles the row, Shift takes the range from
// the current row, and otherwise the row becomes the whole selection.
void FileColumn::selectInvoice(qsizetype row, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex index = invoices.index(int(row));
    QItemSelectionModel *selection = fileList->selectionModel();
    if (modifiers & Qt::ControlModifier) {
        selection->select(index, QItemSelectionModel::Toggle);
    } else if (modifiers & Qt::ShiftModifier && selection->currentIndex().isValid()) {
        // With row 2 current, Shift on row 5 selects 2 to 5. QItemSelection swaps corners given in
        // the wrong order, so going up from 5 to 2 selects the same rows.
        selection->select(QItemSelection(selection->currentIndex(), index), QItemSelectionModel::ClearAndSelect);
    } else {
        fileList->selectRows({row});
        return;
    }
    // NoUpdate moves the current row without disturbing the selection just made.
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void FileColumn::fillRowMenu(QMenu &menu)
{
    // These rows are captured by the trimming and deletion entries, while turning, copies and
    // copying the facts ask for the selection again when they are triggered.
    const QList<qsizetype> rows = fileList->selectedRows();
    if (rows.isEmpty())
        return;
    menu.addAction(turnRightAction);
    menu.addAction(turnLeftAction);
    QMenu *copies = menu.addMenu(QStringLiteral("份数"));
    for (int count = 1; count <= InvoiceList::maxCopies; ++count) {
        QAction *choice = copies->addAction(QString::number(count));
        choice->setCheckable(true);
        // Selected invoices may differ in their copies; the tick shows the number of the first
        // one.
        choice->setChecked(invoices.at(rows.first()).copies == count);
        connect(choice, &QAction::triggered, this, [this, count] { setCopies(count); });
    }
    QAction *trim = menu.addAction(QStringLiteral("裁剪白边"));
    trim->setCheckable(true);
    // The tick follows the first invoice, and a click gives all selected rows the opposite state.
    // If the first is trimmed and the second is not, the click turns trimming off for both.
    trim->setChecked(invoices.isTrimmed(invoices.at(rows.first())));
    connect(trim, &QAction::triggered, this, [this, rows](bool checked) {
        undoHistory.push(new SetTrim(invoices, rows, checked));
    });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("在发票清单中查看")), &QAction::triggered, this,
            [this, row = rows.first()] { emit invoiceInTableRequested(row); });
    connect(menu.addAction(QStringLiteral("复制发票信息")), &QAction::triggered, this, &FileColumn::copyFacts);
    QAction *openFolder = menu.addAction(QStringLiteral("打开所在文件夹"));
    // Several selected invoices may lie in different folders, so the entry is offered for a single
    // one only.
    openFolder->setEnabled(rows.size() == 1);
    connect(openFolder, &QAction::triggered, this, [this, row = rows.first()] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(invoices.at(row).path).absolutePath()));
    });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("删除")), &QAction::triggered, this,
            [this, rows] { confirmRemoval(rows); });
}

// Its shortcut can fire with nothing selected; the check then keeps an empty step out of the undo
// history. The same holds for turnLeft(), which passes -1 for the other direction.
void FileColumn::turnRight()
{
    if (const QList<qsizetype> rows = fileList->selectedRows(); !rows.isEmpty())
        undoHistory.push(new TurnInvoices(invoices, rows, 1));
}

void FileColumn::turnLeft()
{
    if (const QList<qsizetype> rows = fileList->selectedRows(); !rows.isEmpty())
        undoHistory.push(new TurnInvoices(invoices, rows, -1));
}

// Called from the copies menu with the number chosen there, and applied to all selected rows as
// one undo step.
void FileColumn::setCopies(int copies)
{
    if (const QList<qsizetype> rows = fileList->selectedRows(); !rows.isEmpty())
        undoHistory.push(new SetCopies(invoices, rows, copies));
}

// What the selected invoices say, as lines of text, one block each.
void FileColumn::copyFacts()
{
    QStringList blocks;
    for (const qsizetype row : fileList->selectedRows())
        blocks.append(entryToolTip(invoices.at(row), invoices.ownBuyer()));
    QGuiApplication::clipboard()->setText(blocks.join(QStringLiteral("\n\n")));
}

// The rows are looked up again once the question is answered: which invoices they stand
// for is what they name then.
void FileColumn::confirmRemoval(const QList<qsizetype> &rows)
{
    // The list can change while the question is open, as its dialog runs an event loop. Persistent
    // indexes follow their rows: if 3 and 5 were asked about and row 1 goes meanwhile, they become
    // 2 and 4. The index of a removed row turns invalid and is dropped below.
    QList<QPersistentModelIndex> asked;
    for (const qsizetype row : rows)
        asked.append(invoices.index(int(row)));
    // Needs at least one row. The name is read before the question, while the row numbers still
    // apply.
    const QString fileName = QFileInfo(invoices.at(rows.first()).path).fileName();
    const QString question = rows.size() == 1 ? QStringLiteral("确定要删除文件：%1 吗？").arg(fileName)
                                              : QStringLiteral("确定要删除选中的 %1 个文件吗？").arg(rows.size());
    const auto answer = showPlainMessage(window(), QMessageBox::Question, QStringLiteral("确认删除"), question,
                                         QMessageBox::Yes | QMessageBox::No);
    QList<qsizetype> remaining;
    for (const QPersistentModelIndex &index : asked) {
        if (index.isValid())
            remaining.append(index.row());
    }
    // Rows may have changed places during the question, so ascending order is made anew.
    std::sort(remaining.begin(), remaining.end());
    // Nothing is pushed when the user declines or when the invoices asked about are already gone.
    if (answer != QMessageBox::Yes || remaining.isEmpty())
        return;
    const QString text = remaining.size() == 1 ? QStringLiteral("删除 %1").arg(fileName)
                                               : QStringLiteral("删除 %1 张发票").arg(remaining.size());
    undoHistory.push(new RemoveInvoices(invoices, remaining, text));
}

// Applies an order in which the entry at each new place is the old row number, then selects and
// shows the invoice that was at the given row. That row has to occur in the order.
void FileColumn::arrange(const QList<qsizetype> &order, qsizetype row, const QString &text)
{
    undoHistory.push(new SortInvoices(invoices, order, text));
    // With the order 2, 0, 1, old row 0 is found at index 1, which is its new row.
    const qsizetype moved = order.indexOf(row);
    fileList->selectRows({moved});
    fileList->scrollTo(invoices.index(int(moved)));
}

void FileColumn::move(const QList<qsizetype> &rows, qsizetype destination)
{
    auto *command = new MoveInvoices(invoices, rows, destination);
    // The new rows are read before the push, so the command is not touched once it has been handed
    // to the history. They must not be empty, since the first one is scrolled to.
    const QList<qsizetype> moved = command->movedRows();
    undoHistory.push(command);
    fileList->selectRows(moved);
    fileList->scrollTo(invoices.index(int(moved.first())));
}

// Cuts every invoice without a choice of its own to its ink; kept for the next start.
QCheckBox *FileColumn::createAutoTrimBox()
{
    auto *box = new QCheckBox(QStringLiteral("自动裁剪白边"));
    box->setObjectName(QStringLiteral("autoTrimBox"));
    box->setStyleSheet(QStringLiteral("font-size: 16px; color: black;"));
    box->setChecked(savedSetting(Setting::AutoTrim).toBool());
    invoices.setTrimByDefault(box->isChecked());
    connect(box, &QCheckBox::toggled, this, [this](bool checked) {
        saveSetting(Setting::AutoTrim, checked);
        invoices.setTrimByDefault(checked);
    });
    return box;
}

QMenu *FileColumn::createSortMenu(QWidget *parent)
{
    struct SortChoice
    {
        const char *text;
        SortKey key;
    };
    const SortChoice choices[] = {
        {"按添加顺序", SortKey::Added}, {"按开票日期", SortKey::IssueDate}, {"按金额", SortKey::Total},
        {"按销售方", SortKey::Seller},  {"按发票类型", SortKey::Type},     {"按文件名", SortKey::FileName},
    };
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sortMenu"));
    for (const SortChoice &choice : choices) {
        const QString text = QString::fromUtf8(choice.text);
        // The lambda copies the text and the key, because the array of choices is gone when this
        // function returns. The order is worked out at the click, from the invoices present then.
        connect(menu->addAction(text), &QAction::triggered, this, [this, text, key = choice.key] {
            if (!invoices.isEmpty())
                undoHistory.push(new SortInvoices(invoices, sortedOrder(invoices.entries(), key), QStringLiteral("排序：") + text));
        });
    }
    return menu;
}

void FileColumn::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Comes before fitToHeight(), because the number of rows of choices changes the minimum height
    // measured there.
    arrangeChoices();
    fitToHeight();
}

void FileColumn::arrangeChoices()
{
    // Works from size hints, not from current widths, so the result does not depend on how the
    // choices are arranged at the moment.
    int perSheetWidth = 0;
    for (const QRadioButton *button : std::as_const(choices.perSheet))
        perSheetWidth = std::max(perSheetWidth, button->sizeHint().width());
    int besideWidth = 0;
    for (const QWidget *choice : {choices.summary, static_cast<QWidget *>(autoTrimBox), choices.margin})
        besideWidth = std::max(besideWidth, choice->sizeHint().width());
    const int room = contentsRect().width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    besideWidth = std::max(besideWidth, choices.ticketsPerSheet->sizeHint().width());
    // A contents width of 240 leaves 208 between the margins of 16. Widths of 80 and 100 need 80 +
    // 18 + 100 = 198 and fit side by side; 110 and 100 need 228 and go into one column.
    const bool twoFit = perSheetWidth + partSpacing + besideWidth <= room;
    placeChoices(twoFit ? 2 : 1);
}

// In two columns: the per-sheet choice on the left, the summary, the trimming and the
// margin beside it; sheets by kind under it, with the tickets' number beside.
void FileColumn::placeChoices(int columns)
{
    // Resizes come in quick succession while the window is dragged; the grid is rebuilt only when
    // the number of columns changes.
    if (columns == choiceColumns)
        return;
    choiceColumns = columns;
    QList<QWidget *> all(choices.perSheet.cbegin(), choices.perSheet.cend());
    all += {choices.byKind, choices.ticketsPerSheet, choices.margin, choices.summary, autoTrimBox};
    // Taken out of the grid first, since a widget added again would otherwise hold two places in
    // it. removeWidget() neither deletes nor hides the widget.
    for (QWidget *choice : std::as_const(all))
        choiceGrid->removeWidget(choice);
    if (columns == 1) {
        for (int row = 0; row < all.size(); ++row)
            choiceGrid->addWidget(all.at(row), row, 0, Qt::AlignLeft);
        return;
    }
    const QList<QWidget *> beside = {choices.summary, autoTrimBox, choices.margin};
    // The three widgets beside take one row each, so there must be at least three per-sheet
    // buttons for all of them to be placed. With four, the last button has an empty cell next to
    // it and the choice by kind goes to row 4.
    for (int row = 0; row < choices.perSheet.size(); ++row) {
        choiceGrid->addWidget(choices.perSheet.at(row), row, 0);
        if (row < beside.size())
            choiceGrid->addWidget(beside.at(row), row, 1);
    }
    const int kindRow = int(choices.perSheet.size());
    choiceGrid->addWidget(choices.byKind, kindRow, 0);
    choiceGrid->addWidget(choices.ticketsPerSheet, kindRow, 1, Qt::AlignLeft);
}

void FileColumn::fitToHeight()
{
    // A low window takes the room between the column's parts first, then shrinks the
    // upload button, whose picture reads at any size, until the list shows eight rows or
    // nothing more can give way.
    constexpr int wantedListHeight = 8 * (InvoiceRowDelegate::rowHeight + InvoiceRowDelegate::rowGap);
    // Compares the height needed with the height there is, counting the list at eight rows in
    // place of its own minimum. A layout minimum of 500 that includes 60 for the list, with 300
    // wanted, needs 740 and is too high for 700.
    const auto tooHigh = [this] {
        return layout()->totalMinimumSize().height() - fileList->minimumHeight() + wantedListHeight > height();
    };
    // Sets both spacings together, so that the choices in the grid close up along with the
    // column's parts.
    const auto space = [this](int spacing) {
        layout()->setSpacing(spacing);
        choiceGrid->setVerticalSpacing(spacing);
    };
    // Starts again from the full spacing and button size on each call; otherwise a window made
    // higher would not get its room back.
    int spacing = partSpacing;
    space(spacing);
    uploadButton->setFixedSize(uploadButtonSize, uploadButtonSize);
    while (spacing > leastPartSpacing && tooHigh())
        space(--spacing);
    int side = uploadButtonSize;
    while (side > leastUploadButtonSize && tooHigh()) {
        // Twelve steps of 4 lead from 120 exactly to the least size of 72. If either size changes,
        // their difference should stay a multiple of 4, or the last step goes below the least.
        side -= 4;
        uploadButton->setFixedSize(side, side);
    }
    // Keeps the picture at four fifths of the button: 96 at the full 120, as in the constructor,
    // and 58 at 72.
    uploadButton->setIconSize(QSize(side, side) * 4 / 5);
    // Placed at once, not on the next pass of the event loop: a part shown meanwhile
    // would stand over its neighbour until then.
    layout()->activate();
}

void FileColumn::showPageCount(int pages)
{
    sheetCountLabel->setText(QStringLiteral("共 %1 页").arg(pages));
    sheetCountLabel->setVisible(pages > 0);
    // Showing or hiding the label changes the height the parts need, so the fit is made again.
    fitToHeight();
}

void FileColumn::showCountLine()
{
    QString count = QStringLiteral("已上传 %1 个文件").arg(invoices.count());
    // The part about recognition appears only while some invoices are waiting for it: five files
    // with two waiting read 已上传 5 个文件，2 个识别中.
    if (const qsizetype reading = invoices.ocrPendingCount(); reading > 0)
        count += QStringLiteral("，%1 个识别中").arg(reading);
    countLabel->setText(count);
}

// Refreshes the count and the sums together, in answer to the list's changed signal. Row signals
// alone reach only showCountLine(), which spares adding up the amounts for each row of a batch.
void FileColumn::showCount()
{
    showCountLine();
    const InvoiceSums sums = sumsOf(invoices.entries());
    // The sum is optional: when it has no value, the text says it is too large to work out instead
    // of showing a wrong number.
    QString totals = QStringLiteral("合计 %1").arg(sums.total ? formatAmount(*sums.total) : QStringLiteral("过大，无法计算"));
    if (sums.unknownTotals > 0)
        totals += QStringLiteral("\n%1 张未识别金额").arg(sums.unknownTotals);
    totalsLabel->setText(totals);
    totalsLabel->setVisible(!invoices.isEmpty());
    // The totals may gain or lose their second line or vanish with the last invoice, which changes
    // the height left for the list.
    fitToHeight();
}
