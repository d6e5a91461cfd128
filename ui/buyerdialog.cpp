#include "ui/buyerdialog.h"

#include "invoicefacts/factfields.h"
#include "settings/programsettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

BuyerDialog::BuyerDialog(const OwnBuyer &buyer, QWidget *parent)
    : QDialog(parent)
    , nameEdit(new QLineEdit(buyer.name))
    , taxIdEdit(new QLineEdit(buyer.taxId))
    , problemLabel(new QLabel)
{
    setObjectName(QStringLiteral("buyerDialog"));
    setWindowTitle(QStringLiteral("核对抬头"));
    nameEdit->setObjectName(QStringLiteral("buyerNameField"));
    nameEdit->setPlaceholderText(QStringLiteral("单位全称，如：上海某某科技有限公司"));
    nameEdit->setMaxLength(int(maxFactLength));
    taxIdEdit->setObjectName(QStringLiteral("buyerTaxIdField"));
    taxIdEdit->setPlaceholderText(QStringLiteral("可不填：统一社会信用代码"));
    taxIdEdit->setMaxLength(20);
    auto *note = new QLabel(QStringLiteral("购买方名称或纳税人识别号与此不同、或开给个人的发票，会标为“抬头不符”，"
                                           "并在发票清单、汇总单和导出的清单中指出。名称比较时不计空格和全角半角。两项都不填则不核对。"));
    note->setWordWrap(true);
    problemLabel->setObjectName(QStringLiteral("buyerProblem"));
    problemLabel->setTextFormat(Qt::PlainText);
    problemLabel->setWordWrap(true);
    problemLabel->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    problemLabel->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &BuyerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("购买方名称"), nameEdit);
    layout->addRow(QStringLiteral("纳税人识别号"), taxIdEdit);
    layout->addRow(note);
    layout->addRow(problemLabel);
    layout->addRow(buttons);
    setMinimumWidth(460);
}

OwnBuyer BuyerDialog::buyer() const
{
    return {plainFactText(nameEdit->text()).trimmed(), halfWidthForms(taxIdEdit->text()).trimmed().toUpper()};
}

void BuyerDialog::accept()
{
    const OwnBuyer chosen = buyer();
    // Tests the tidied value, the same one a caller reads afterwards. An empty tax ID passes,
    // because leaving it out is allowed.
    if (!chosen.taxId.isEmpty() && !isTaxId(chosen.taxId)) {
        problemLabel->setText(QStringLiteral("纳税人识别号不正确：应为18位统一社会信用代码（或15至20位的旧税号），请核对最后一位校验码。"));
        problemLabel->show();
        taxIdEdit->setFocus();
        // Returning without QDialog::accept() is what keeps the dialog open with the entry still
        // in it.
        return;
    }
    QDialog::accept();
}

OwnBuyer savedOwnBuyer()
{
    return {savedSetting(Setting::BuyerName).toString(), savedSetting(Setting::BuyerTaxId).toString()};
}

void saveOwnBuyer(const OwnBuyer &buyer)
{
    saveSetting(Setting::BuyerName, buyer.name);
    saveSetting(Setting::BuyerTaxId, buyer.taxId);
}
