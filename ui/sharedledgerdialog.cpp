#include "ui/sharedledgerdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

SharedLedgerDialog::SharedLedgerDialog(const SharedLedgerChoice &choice, const QString &password, QWidget *parent)
    : QDialog(parent)
    , chosenBox(new QCheckBox(QStringLiteral("使用财务室的共享台账（PostgreSQL）")))
    , hostEdit(new QLineEdit(choice.settings.host))
    , portBox(new QSpinBox)
    , databaseEdit(new QLineEdit(choice.settings.database))
    , userEdit(new QLineEdit(choice.settings.user))
    , passwordEdit(new QLineEdit(password))
{
    setObjectName(QStringLiteral("sharedLedgerDialog"));
    setWindowTitle(QStringLiteral("共享台账"));
    chosenBox->setChecked(choice.chosen);
    portBox->setRange(1, 65535);
    portBox->setValue(choice.settings.port);
    passwordEdit->setEchoMode(QLineEdit::Password);
    auto *note = new QLabel(QStringLiteral("密码保存在系统的密钥存储中；连接在服务器支持时加密。不使用共享台账时，台账保存在本机。"));
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QFormLayout(this);
    layout->addRow(chosenBox);
    layout->addRow(QStringLiteral("服务器"), hostEdit);
    layout->addRow(QStringLiteral("端口"), portBox);
    layout->addRow(QStringLiteral("数据库"), databaseEdit);
    layout->addRow(QStringLiteral("用户"), userEdit);
    layout->addRow(QStringLiteral("密码"), passwordEdit);
    layout->addRow(note);
    layout->addRow(buttons);
}

SharedLedgerChoice SharedLedgerDialog::choice() const
{
    SharedLedgerChoice choice;
    choice.chosen = chosenBox->isChecked();
    choice.settings.host = hostEdit->text().trimmed();
    choice.settings.port = portBox->value();
    choice.settings.database = databaseEdit->text().trimmed();
    choice.settings.user = userEdit->text().trimmed();
    return choice;
}

QString SharedLedgerDialog::password() const
{
    return passwordEdit->text();
}
