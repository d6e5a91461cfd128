/*
 * Switches paste sheets on and off with a checkable button and edits the sheet head in a modal
 * dialog. The values live in SheetOptions, held by reference, which must outlive this object. The
 * button takes its state from there once, at construction; from then on a toggle writes to the
 * options, as does a dialog accepted with a change.
 */
#include "ui/pastechoice.h"

#include "handin/sheetoptions.h"
#include "invoicefacts/invoicefacts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit *headerField(const QString &objectName, const QString &text, const QString &placeholder)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    // A text passed in that is longer than the limit is cut to it too, not only what is typed.
    field->setMaxLength(int(maxFactLength));
    return field;
}

} // namespace

PasteChoice::PasteChoice(SheetOptions &options, QObject *parent)
    : QObject(parent)
    , options(options)
    , toggle(new QPushButton(QStringLiteral("粘贴单")))
{
    toggle->setObjectName(QStringLiteral("pasteSheetButton"));
    toggle->setCheckable(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(QStringLiteral(
            "QPushButton { background: rgba(255, 255, 255, 0.92); color: #1976d2; border: 1px solid #1976d2;"
            " border-radius: 4px; padding: 3px 10px; font-size: 13px; }"
            "QPushButton:checked { background: #1976d2; color: white; }"
            "QPushButton:focus { border: 2px solid #90caf9; }"));
    toggle->setToolTip(QStringLiteral("按报销粘贴单排版：左侧装订线，上有报销人、部门、日期、事由，"
                                        "下有本页张数、金额和签字栏，发票编号、不画裁剪线。点击预览中的抬头可填写"));
    // Set before the signal is connected, so that showing the remembered form does not write it
    // back.
    toggle->setChecked(options.arrangement().form == SheetForm::Paste);
    // this-> is needed: the constructor's parameter hides the member of the same name and is not
    // captured.
    connect(toggle, &QPushButton::toggled, this, [this](bool chosen) {
        this->options.setPasteSheets(chosen);
    });
}

const PasteHeader &PasteChoice::header() const
{
    return options.handIn().pasteHeader;
}

void PasteChoice::editHeader(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("pasteHeaderDialog"));
    dialog.setWindowTitle(QStringLiteral("粘贴单抬头"));
    QLineEdit *claimant = headerField(QStringLiteral("claimantField"), header().claimant, QStringLiteral("姓名"));
    QLineEdit *department = headerField(QStringLiteral("departmentField"), header().department, QStringLiteral("如：财务部"));
    QLineEdit *date = headerField(QStringLiteral("dateField"), header().date, QStringLiteral("如：2026年12月15日"));
    QLineEdit *purpose = headerField(QStringLiteral("purposeField"), header().purpose, QStringLiteral("如：12月差旅费"));
    auto *note = new QLabel(QStringLiteral("留空的项在粘贴单上留出横线，可打印后手写。"));
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Installed on the dialog, so the fields added become its children and are deleted with it on
    // return.
    auto *layout = new QFormLayout(&dialog);
    layout->addRow(QStringLiteral("报销人"), claimant);
    layout->addRow(QStringLiteral("部门"), department);
    layout->addRow(QStringLiteral("日期"), date);
    layout->addRow(QStringLiteral("事由"), purpose);
    layout->addRow(note);
    layout->addRow(buttons);
    dialog.setMinimumWidth(380);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto plain = [](const QLineEdit *field) { return plainFactText(field->text()).trimmed(); };
    // Filled by position: with four texts, a changed order would still compile and put values
    // under the wrong labels.
    const PasteHeader typed{plain(claimant), plain(department), plain(date), plain(purpose)};
    // OK without a change writes nothing.
    if (typed == header())
        return;
    options.setPasteHeader(typed);
}
