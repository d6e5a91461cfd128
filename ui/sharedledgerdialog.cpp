/*
 * Shows the form for the shared ledger and tries a chosen server before closing. accept() reads
 * the fields through choice() and password(), then has problemOfServer() open the ledger on a
 * thread while progress is shown. A problem keeps the dialog open and is remembered in toldFor, so
 * that a second accept() with the same settings passes without another try. The password travels
 * apart from choice(), which does not fill it in.
 */
#include "ui/sharedledgerdialog.h"

#include "progress/workrun.h"
#include "ui/workprogressdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

// The widgets start without a parent; the layouts hand them to the dialog, which then deletes
// them.
SharedLedgerDialog::SharedLedgerDialog(const SharedLedgerChoice &choice, const QString &password, QWidget *parent)
    : QDialog(parent)
    , chosenBox(new QCheckBox(QStringLiteral("使用财务室的共享台账（PostgreSQL）")))
    , hostEdit(new QLineEdit(choice.settings.host))
    , portBox(new QSpinBox)
    , databaseEdit(new QLineEdit(choice.settings.database))
    , userEdit(new QLineEdit(choice.settings.user))
    , passwordEdit(new QLineEdit(password))
    , caEdit(new QLineEdit(choice.settings.caCertificate))
    , problemLabel(new QLabel)
{
    setObjectName(QStringLiteral("sharedLedgerDialog"));
    setWindowTitle(QStringLiteral("共享台账"));
    chosenBox->setChecked(choice.chosen);
    // Set before the value: a new QSpinBox ends at 99 and would turn port 5432 into 99.
    portBox->setRange(1, 65535);
    portBox->setValue(choice.settings.port);
    passwordEdit->setEchoMode(QLineEdit::Password);
    caEdit->setObjectName(QStringLiteral("caCertificateField"));
    caEdit->setPlaceholderText(QStringLiteral("可不填：签发服务器证书的CA证书"));
    auto *browse = new QPushButton(QStringLiteral("选择…"));
    connect(browse, &QAbstractButton::clicked, this, &SharedLedgerDialog::chooseCaCertificate);
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(caEdit, 1);
    caRow->addWidget(browse);
    auto *note = new QLabel(QStringLiteral("密码保存在系统的密钥存储中；连接一律加密（TLS），并以 scram-sha-256 验证密码。"
                                           "填写CA证书时还核对服务器的证书和名称。不使用共享台账时，台账保存在本机。"));
    note->setWordWrap(true);
    problemLabel->setObjectName(QStringLiteral("sharedLedgerProblem"));
    // The text may quote a path or an error, which must not be read as HTML.
    problemLabel->setTextFormat(Qt::PlainText);
    problemLabel->setWordWrap(true);
    problemLabel->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    problemLabel->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Kept as a member because accept() changes its label after a problem.
    okButton = buttons->button(QDialogButtonBox::Ok);
    // OK goes to the override, which may leave the dialog open; Cancel closes it without any
    // check.
    connect(buttons, &QDialogButtonBox::accepted, this, &SharedLedgerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QFormLayout(this);
    layout->addRow(chosenBox);
    layout->addRow(QStringLiteral("服务器"), hostEdit);
    layout->addRow(QStringLiteral("端口"), portBox);
    layout->addRow(QStringLiteral("数据库"), databaseEdit);
    layout->addRow(QStringLiteral("用户"), userEdit);
    layout->addRow(QStringLiteral("密码"), passwordEdit);
    layout->addRow(QStringLiteral("CA证书"), caRow);
    layout->addRow(note);
    layout->addRow(problemLabel);
    layout->addRow(buttons);
}

void SharedLedgerDialog::chooseCaCertificate()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择CA证书"), caEdit->text(),
                                                      QStringLiteral("证书 (*.crt *.pem *.cer);;所有文件 (*)"));
    // Empty when the user cancels: the path already in the field stays.
    if (!path.isEmpty())
        caEdit->setText(path);
}

void SharedLedgerDialog::accept()
{
    const SharedLedgerChoice chosen = choice();
    // With the box unticked the other fields do not matter, so no server is tried.
    if (!chosen.chosen) {
        QDialog::accept();
        return;
    }
    SharedLedgerSettings settings = chosen.settings;
    settings.password = password();
    // All six values must match, password included: after a change of port from 5432 to 5433 the
    // server is tried again.
    const bool toldAlready = toldFor && toldFor->host == settings.host && toldFor->port == settings.port
                             && toldFor->database == settings.database && toldFor->user == settings.user
                             && toldFor->password == settings.password && toldFor->caCertificate == settings.caCertificate;
    const QString problem = toldAlready ? QString() : problemOfServer();
    if (problem.isEmpty()) {
        QDialog::accept();
        return;
    }
    problemLabel->setText(problem);
    problemLabel->show();
    // Kept as set when asked again: records wait for it in the outbox meanwhile.
    okButton->setText(QStringLiteral("仍然使用"));
    // The copy with the password, since the comparison above needs it.
    toldFor = settings;
}

QString SharedLedgerDialog::problemOfServer()
{
    SharedLedgerSettings settings = choice().settings;
    settings.password = password();
    // The connection's options are separated by semicolons: a path cannot hold one.
    if (settings.caCertificate.contains(QLatin1Char(';')))
        return QStringLiteral("CA证书的路径中不能有分号");
    if (!settings.caCertificate.isEmpty() && !QFileInfo(settings.caCertificate).isFile())
        return QStringLiteral("找不到CA证书：%1").arg(settings.caCertificate);
    // Everything the check touches is its own: after a cancel it goes on alone.
    auto problem = std::make_shared<QString>();
    WorkRun progress(QStringLiteral("正在连接共享台账 %1/%2"), 1);
    // Connected before the run starts; it only sets up signals and a timer, and returns without
    // waiting.
    showWorkProgress(&progress, this);
    const bool ended = progress.runOnThreadOrAbandon(
            [settings, problem] {
                QString error;
                // Only whether the ledger opens matters here: the result is tested and not kept.
                if (!LedgerStore::openShared(settings, &error))
                    *problem = error;
            },
            [] { return 0; }, [] {}, [] {});
    // The string is read only when the run has ended, as an abandoned thread may still write to
    // it. A cancel counts as a problem, so the dialog stays open.
    return ended ? *problem : QStringLiteral("已取消连接");
}

SharedLedgerChoice SharedLedgerDialog::choice() const
{
    SharedLedgerChoice choice;
    choice.chosen = chosenBox->isChecked();
    // Spaces around typed or pasted names are dropped, here and in the text fields below.
    choice.settings.host = hostEdit->text().trimmed();
    choice.settings.port = portBox->value();
    choice.settings.database = databaseEdit->text().trimmed();
    choice.settings.user = userEdit->text().trimmed();
    choice.settings.caCertificate = caEdit->text().trimmed();
    return choice;
}

QString SharedLedgerDialog::password() const
{
    // Not trimmed, unlike the other fields: a space can be part of a password.
    return passwordEdit->text();
}
