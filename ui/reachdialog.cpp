/*
 * Turns a typed amount into a choice of invoices, made by reachSumOf, and offers two uses for it.
 * An edit restarts a timer, and its timeout runs choose(), which replaces the selection and lets
 * the buttons be pressed only when it holds something. The list itself is not changed here: the
 * result is left in selection and chosenUse.
 */
#include "ui/reachdialog.h"

#include "invoicelist/invoicelist.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Typing settles this long before the choice is made again.
constexpr int settleMs = 200;

} // namespace

// allowance and outcome are made without a parent; the dialog takes ownership when their layouts
// are installed on it.
ReachDialog::ReachDialog(const InvoiceList &invoices, QWidget *parent)
    : QDialog(parent)
    , invoices(invoices)
    , allowance(new QLineEdit)
    , outcome(new QLabel)
    , settle(new QTimer(this))
{
    setWindowTitle(QStringLiteral("凑票"));
    allowance->setObjectName(QStringLiteral("reachAllowance"));
    allowance->setPlaceholderText(QStringLiteral("如 3000 或 3,000.00"));
    outcome->setObjectName(QStringLiteral("reachOutcome"));
    outcome->setTextFormat(Qt::PlainText);
    outcome->setWordWrap(true);
    outcome->setText(QStringLiteral("输入报销额度，选出价税合计之和最接近而不超过它的发票（张数少、日期早的优先，不取重复的和已交过的）。"));
    auto *buttons = new QDialogButtonBox;
    selectButton = buttons->addButton(QStringLiteral("在列表中选中"), QDialogButtonBox::AcceptRole);
    selectButton->setObjectName(QStringLiteral("reachSelect"));
    keepButton = buttons->addButton(QStringLiteral("只保留这些发票"), QDialogButtonBox::AcceptRole);
    keepButton->setObjectName(QStringLiteral("reachKeepOnly"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // Both buttons have the accept role, so they close the dialog with the same result; chosenUse
    // tells them apart.
    connect(selectButton, &QPushButton::clicked, this, [this] { chosenUse = Use::Select; });
    connect(keepButton, &QPushButton::clicked, this, [this] { chosenUse = Use::KeepOnly; });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    settle->setSingleShot(true);
    settle->setInterval(settleMs);
    connect(settle, &QTimer::timeout, this, &ReachDialog::choose);
    // start() on a running timer begins the wait again: edits at 0, 150 and 300 ms give one
    // choice, at about 500 ms. The overload without arguments is named because textChanged carries
    // a string.
    connect(allowance, &QLineEdit::textChanged, settle, qOverload<>(&QTimer::start));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("报销额度（元）"), allowance);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(outcome);
    layout->addWidget(buttons);
    // Run once now so that both buttons start disabled, before an amount is typed.
    choose();
    resize(480, sizeHint().height());
}

void ReachDialog::choose()
{
    // Emptied first, so that an amount that can't be read, or is not above zero, leaves no earlier
    // choice to accept.
    selection = {};
    // Spaces are dropped from a copy of the text, so "3 000" is read as "3000" while the field
    // keeps what was typed.
    const std::optional<qint64> target = parseAmount(allowance->text().remove(QLatin1Char(' ')));
    if (target && *target > 0) {
        selection = reachSumOf(invoices.entries(), *target);
        outcome->setText(selection.chosen.isEmpty()
                                 ? QStringLiteral("没有能凑进额度 %1 的发票").arg(formatAmount(*target))
                                 : QStringLiteral("选中 %1 张，合计 %2，距额度还差 %3")
                                           .arg(selection.chosen.size())
                                           .arg(formatAmount(selection.sum), formatAmount(*target - selection.sum)));
    }
    selectButton->setEnabled(!selection.chosen.isEmpty());
    keepButton->setEnabled(!selection.chosen.isEmpty());
}
