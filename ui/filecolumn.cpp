#include "ui/filecolumn.h"

#include "invoicelist/invoicelist.h"
#include "invoicelist/listcommands.h"
#include "ui/filenamelabel.h"
#include "ui/layouts.h"
#include "ui/plainmessagebox.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QUndoStack>
#include <QVBoxLayout>

#include <numeric>

FileColumn::FileColumn(InvoiceList &invoices, QUndoStack &undoStack, const QList<QRadioButton *> &perSheetButtons)
    : invoices(invoices)
    , undoStack(undoStack)
{
    setObjectName(QStringLiteral("leftFrame"));
    setFixedWidth(240);
    setStyleSheet(QStringLiteral("#leftFrame { border: 2px dashed #bdbdbd; border-radius: 10px; background: #fff; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(18);
    layout->setContentsMargins(16, 16, 16, 16);

    auto *uploadButton = new QPushButton;
    uploadButton->setObjectName(QStringLiteral("uploadButton"));
    uploadButton->setFixedSize(120, 120);
    uploadButton->setIcon(QIcon(QStringLiteral(":/img/images/upload.png")));
    uploadButton->setIconSize(QSize(96, 96));
    uploadButton->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(uploadButton, &QAbstractButton::clicked, this, &FileColumn::uploadRequested);

    layout->addWidget(uploadButton, 0, Qt::AlignHCenter);
    layout->addLayout(createCountRow());
    layout->addWidget(createFileList());
    for (QRadioButton *button : perSheetButtons)
        layout->addWidget(button);

    connect(&invoices, &InvoiceList::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            addRow(row);
    });
    connect(&invoices, &InvoiceList::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        for (int row = last; row >= first; --row)
            removeRow(row);
    });
    connect(&invoices, &InvoiceList::modelReset, this, &FileColumn::rebuildRows);
    connect(&invoices, &InvoiceList::rowsMoved, this, &FileColumn::rebuildRows);
    connect(&invoices, &InvoiceList::layoutChanged, this, &FileColumn::rebuildRows);
    connect(&invoices, &InvoiceList::changed, this, &FileColumn::showCount);
}

QLayout *FileColumn::createCountRow()
{
    countLabel = new QLabel(QStringLiteral("已上传 0 个文件"));
    countLabel->setObjectName(QStringLiteral("countLabel"));
    countLabel->setStyleSheet(QStringLiteral("font-size: 16px;"));

    auto *clearButton = new QPushButton(QStringLiteral("清空 >"));
    clearButton->setObjectName(QStringLiteral("clearButton"));
    clearButton->setFlat(true);
    clearButton->setStyleSheet(QStringLiteral("color: #1976d2; background: transparent; border: none; font-size: 16px;"));
    connect(clearButton, &QAbstractButton::clicked, this, &FileColumn::clearAll);

    auto *sortButton = new QPushButton(QStringLiteral("排序"));
    sortButton->setObjectName(QStringLiteral("sortButton"));
    sortButton->setFlat(true);
    sortButton->setStyleSheet(clearButton->styleSheet() + QStringLiteral(" QPushButton::menu-indicator { width: 0; }"));
    sortButton->setMenu(createSortMenu(sortButton));

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(countLabel);
    countRow->addStretch(0);
    countRow->addWidget(sortButton);
    countRow->addWidget(clearButton);

    totalsLabel = new QLabel;
    totalsLabel->setObjectName(QStringLiteral("totalsLabel"));
    totalsLabel->setStyleSheet(QStringLiteral("font-size: 13px; color: #555;"));
    totalsLabel->hide();
    auto *exportListButton = new QPushButton(QStringLiteral("导出清单"));
    exportListButton->setObjectName(QStringLiteral("exportListButton"));
    exportListButton->setFlat(true);
    exportListButton->setStyleSheet(clearButton->styleSheet());
    connect(exportListButton, &QAbstractButton::clicked, this, &FileColumn::exportListRequested);
    auto *totalsRow = new QHBoxLayout;
    totalsRow->addWidget(totalsLabel, 1);
    totalsRow->addWidget(exportListButton, 0, Qt::AlignTop);

    auto *countArea = new QVBoxLayout;
    countArea->setSpacing(4);
    countArea->addLayout(countRow);
    countArea->addLayout(totalsRow);
    return countArea;
}

QWidget *FileColumn::createFileList()
{
    auto *fileList = new QWidget;
    fileList->setObjectName(QStringLiteral("fileList"));
    fileList->setStyleSheet(QStringLiteral("background: transparent;"));
    fileListLayout = new QVBoxLayout(fileList);
    fileListLayout->setSpacing(8);
    fileListLayout->setContentsMargins(0, 0, 0, 0);
    fileListLayout->setAlignment(Qt::AlignTop);

    auto *fileScroll = new QScrollArea;
    fileScroll->setObjectName(QStringLiteral("fileScroll"));
    fileScroll->setWidgetResizable(true);
    fileScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fileScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fileScroll->setStyleSheet(QStringLiteral("QScrollArea { border: none; background: transparent; }"));
    fileScroll->setMinimumHeight(200);
    fileScroll->setWidget(fileList);
    return fileScroll;
}

void FileColumn::addRow(qsizetype index)
{
    auto *row = new QFrame;
    row->setStyleSheet(QStringLiteral("QFrame { border: none; border-radius: 4px; background: #f8f9fa; }"));
    row->setFixedHeight(32);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 0, 8, 0);
    rowLayout->setSpacing(8);

    const InvoiceEntry &entry = invoices.at(index);
    const QString fileName = QFileInfo(entry.path).fileName();
    auto *nameLabel = new FileNameLabel(fileName);
    // The tool tip, where the facts are shown, takes the label's sheet: it gets colours
    // of its own, or it would draw the label's dark text on the platform's tip colour.
    nameLabel->setStyleSheet(QStringLiteral("FileNameLabel { font-size: 14px; color: #333; } "
                                            "QToolTip { font-size: 13px; color: #212121; background: #fffde7; "
                                            "border: 1px solid #bdbdbd; padding: 4px; }"));
    nameLabel->setFixedHeight(20);
    nameLabel->setMinimumWidth(40);
    nameLabel->setMaximumWidth(220);
    nameLabel->setWordWrap(false);
    nameLabel->setTextFormat(Qt::PlainText);
    // Tool tips guess their format: given as HTML made from the plain text, a name or a
    // fact that looks like HTML is shown as it is.
    nameLabel->setToolTip(invoices.data(invoices.index(int(index)), Qt::ToolTipRole).toString());
    nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(nameLabel, &ClickableLabel::doubleClicked, this, [this, row] { confirmRemoval(row); });
    rowLayout->addWidget(nameLabel, 1);
    if (entry.duplicate) {
        auto *mark = new QLabel(QStringLiteral("重复"));
        mark->setObjectName(QStringLiteral("duplicateMark"));
        mark->setStyleSheet(QStringLiteral("font-size: 12px; color: #d32f2f;"));
        rowLayout->addWidget(mark);
    }
    if (entry.facts.total) {
        auto *total = new QLabel(formatAmount(*entry.facts.total));
        total->setObjectName(QStringLiteral("totalLabel"));
        total->setStyleSheet(QStringLiteral("font-size: 13px; color: #555;"));
        rowLayout->addWidget(total);
    }

    rows.insert(index, row);
    fileListLayout->insertWidget(int(index), row);
}

void FileColumn::removeRow(qsizetype index)
{
    QFrame *row = rows.takeAt(index);
    fileListLayout->removeWidget(row);
    row->hide();
    // Deferred: the row's own double-click may be what removed it.
    row->deleteLater();
}

void FileColumn::rebuildRows()
{
    rows.clear();
    discardLayoutItems(fileListLayout);
    for (qsizetype row = 0; row < invoices.count(); ++row)
        addRow(row);
}

// The row is looked up again once the question is answered: which invoice it stands for
// is its place in the list then.
void FileColumn::confirmRemoval(QFrame *row)
{
    const QPointer<QFrame> asked(row);
    if (!rows.contains(row))
        return;
    const QString fileName = QFileInfo(invoices.at(rows.indexOf(row)).path).fileName();
    const auto answer = showPlainMessage(window(), QMessageBox::Question, QStringLiteral("确认删除"),
                                         QStringLiteral("确定要删除文件：%1 吗？").arg(fileName),
                                         QMessageBox::Yes | QMessageBox::No);
    const qsizetype index = asked ? rows.indexOf(asked.data()) : -1;
    if (answer == QMessageBox::Yes && index >= 0)
        undoStack.push(new RemoveInvoices(invoices, {index}, QStringLiteral("删除 %1").arg(fileName)));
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
        connect(menu->addAction(text), &QAction::triggered, this, [this, text, key = choice.key] {
            if (!invoices.isEmpty())
                undoStack.push(new SortInvoices(invoices, sortedOrder(invoices.entries(), key), QStringLiteral("排序：") + text));
        });
    }
    return menu;
}

void FileColumn::clearAll()
{
    if (invoices.isEmpty())
        return;
    QList<qsizetype> all(invoices.count());
    std::iota(all.begin(), all.end(), 0);
    undoStack.push(new RemoveInvoices(invoices, all, QStringLiteral("清空")));
}

void FileColumn::showCount()
{
    countLabel->setText(QStringLiteral("已上传 %1 个文件").arg(invoices.count()));
    const std::optional<qint64> sum = invoices.knownTotal();
    QString totals = QStringLiteral("合计 %1").arg(sum ? formatAmount(*sum) : QStringLiteral("过大，无法计算"));
    if (const int unknown = invoices.unknownTotals())
        totals += QStringLiteral("\n%1 张未识别金额").arg(unknown);
    totalsLabel->setText(totals);
    totalsLabel->setVisible(!invoices.isEmpty());
}
