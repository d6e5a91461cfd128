/*
 * Asks for a mail account, its password, a folder and a time span, which the caller reads back
 * through the getters. Changes to the required text fields run updateFetchButton(), which keeps
 * each button disabled until what it needs is filled in. listFolders() is the only step here that
 * contacts the server: it works on another thread with copies of the input, and a watcher brings
 * the folder names or the error back to the dialog.
 */
#include "ui/mailfetchdialog.h"

#include "mailbox/imapmailbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QtConcurrent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

MailFetchDialog::MailFetchDialog(const MailAccount &account, const QDate &lastFetch, QWidget *parent)
    : QDialog(parent)
    , lastFetch(lastFetch)
    , host(new QLineEdit(account.host))
    , port(new QSpinBox)
    , security(new QComboBox)
    , user(new QLineEdit(account.user))
    , secret(new QLineEdit)
    , folder(new QComboBox)
    , listButton(new QPushButton(QStringLiteral("列出文件夹")))
    , listProblem(new QLabel)
    , span(new QComboBox)
    , again(new QCheckBox(QStringLiteral("重新收取收取过的和曾拒收的邮件")))
    , authority(new QLineEdit(account.caFile))
{
    setWindowTitle(QStringLiteral("收取邮件中的发票"));
    host->setObjectName(QStringLiteral("mailHost"));
    host->setPlaceholderText(QStringLiteral("imap.example.com"));
    port->setObjectName(QStringLiteral("mailPort"));
    // Set before the value, since a spin box starts with a maximum of 99 and would cut 993 down to
    // that.
    port->setRange(1, 65535);
    port->setValue(account.port);
    security->setObjectName(QStringLiteral("mailSecurity"));
    security->addItems({QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS")});
    // Chosen before the signal is connected, so that opening the dialog leaves the account's port
    // alone: a saved STARTTLS account on port 993 stays on 993.
    security->setCurrentIndex(account.security == MailAccount::Security::StartTls ? 1 : 0);
    // The usual port of each, where the user had the other's.
    connect(security, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Only the two usual ports are exchanged. With 993 set, a change to STARTTLS gives 143; a
        // port such as 1993 was entered on purpose and stays.
        if (port->value() == 993 || port->value() == 143)
            port->setValue(index == 1 ? 143 : 993);
    });
    user->setObjectName(QStringLiteral("mailUser"));
    secret->setObjectName(QStringLiteral("mailPassword"));
    secret->setEchoMode(QLineEdit::Password);
    folder->setObjectName(QStringLiteral("mailFolder"));
    // Makes a folder name typable without listing first, and creates the line edit that is
    // connected further down; without it lineEdit() would be null.
    folder->setEditable(true);
    folder->addItem(account.folder.isEmpty() ? QStringLiteral("INBOX") : account.folder);
    listButton->setObjectName(QStringLiteral("mailListFolders"));
    connect(listButton, &QPushButton::clicked, this, &MailFetchDialog::listFolders);
    listProblem->setObjectName(QStringLiteral("mailListProblem"));
    listProblem->setTextFormat(Qt::PlainText);
    listProblem->setWordWrap(true);
    listProblem->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    listProblem->hide();
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(listButton);
    span->setObjectName(QStringLiteral("mailSpan"));
    span->addItem(QStringLiteral("本月"));
    // The second entry exists only with a valid last fetch, and is then the default. since()
    // relies on its being at index 1.
    if (lastFetch.isValid()) {
        span->addItem(QStringLiteral("上次收取（%1）以来").arg(lastFetch.toString(Qt::ISODate)));
        span->setCurrentIndex(1);
    }
    authority->setObjectName(QStringLiteral("mailAuthority"));
    authority->setPlaceholderText(QStringLiteral("可不填：公司自己的证书颁发机构"));
    auto *browse = new QPushButton(QStringLiteral("浏览…"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("选择证书颁发机构的证书"), authority->text(),
                                                            QStringLiteral("证书 (*.pem *.crt *.cer);;所有文件 (*)"));
        // A cancelled file dialog returns an empty string, which must not wipe out the path
        // already entered.
        if (!chosen.isEmpty())
            authority->setText(chosen);
    });
    auto *authorityRow = new QHBoxLayout;
    authorityRow->addWidget(authority, 1);
    authorityRow->addWidget(browse);
    auto *serverRow = new QHBoxLayout;
    serverRow->addWidget(host, 1);
    serverRow->addWidget(port);
    serverRow->addWidget(security);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器"), serverRow);
    form->addRow(QStringLiteral("用户名"), user);
    form->addRow(QStringLiteral("密码"), secret);
    form->addRow(QStringLiteral("文件夹"), folderRow);
    form->addRow(listProblem);
    form->addRow(QStringLiteral("收取范围"), span);
    again->setObjectName(QStringLiteral("mailAgain"));
    form->addRow(QString(), again);
    form->addRow(QStringLiteral("证书"), authorityRow);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    fetchButton = buttons->button(QDialogButtonBox::Ok);
    fetchButton->setText(QStringLiteral("收取"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    for (QLineEdit *field : {host, user, secret, folder->lineEdit()})
        connect(field, &QLineEdit::textChanged, this, &MailFetchDialog::updateFetchButton);
    // Sets the buttons for the first time, as the fields were filled before their signals were
    // connected.
    updateFetchButton();
    resize(520, sizeHint().height());
}

void MailFetchDialog::updateFetchButton()
{
    // Spaces alone do not count as input, except in the password, where they may be part of it.
    // Listing needs the same fields but no folder, since that is what it helps to find.
    fetchButton->setEnabled(!host->text().trimmed().isEmpty() && !user->text().trimmed().isEmpty()
                            && !secret->text().isEmpty() && !folder->currentText().trimmed().isEmpty());
    listButton->setEnabled(!host->text().trimmed().isEmpty() && !user->text().trimmed().isEmpty() && !secret->text().isEmpty());
}

// Text is trimmed here just as updateFetchButton() tests it, so what enabled the button is what
// the caller gets. The password is not part of the account and is read through password().
MailAccount MailFetchDialog::account() const
{
    MailAccount account;
    account.host = host->text().trimmed();
    account.port = port->value();
    account.security = security->currentIndex() == 1 ? MailAccount::Security::StartTls : MailAccount::Security::ImplicitTls;
    account.user = user->text().trimmed();
    account.folder = folder->currentText().trimmed();
    account.caFile = authority->text().trimmed();
    return account;
}

void MailFetchDialog::listFolders()
{
    listButton->setEnabled(false);
    listProblem->hide();
    // A child of the dialog: if the dialog is destroyed first, the watcher goes with it and the
    // late result reaches nobody.
    auto *watcher = new QFutureWatcher<std::pair<std::optional<QStringList>, QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Runs on the dialog's thread, so it may touch the widgets. names without a value means
        // failure, with the reason in problem.
        const auto [names, problem] = watcher->result();
        watcher->deleteLater();
        updateFetchButton();
        if (!names) {
            listProblem->setText(problem);
            listProblem->show();
            return;
        }
        // clear() empties the edit text as well, and addItems() then selects the first name. The
        // user's entry is put back afterwards, even if the server did not list it.
        const QString chosen = folder->currentText();
        folder->clear();
        folder->addItems(*names);
        folder->setCurrentText(chosen);
    });
    // account() and password() are called here, before the thread starts, and their results copied
    // into the work, so the worker never reads a widget.
    watcher->setFuture(QtConcurrent::run([account = account(), password = password()] {
        const std::atomic<bool> never{false};
        ImapMailbox mailbox(account, password, never);
        const std::optional<QStringList> names = mailbox.folders();
        return std::pair<std::optional<QStringList>, QString>(names, mailbox.error());
    }));
}

QString MailFetchDialog::password() const
{
    return secret->text();
}

// Fills only an empty field, so a password the user has already typed is not replaced by one that
// arrives later.
void MailFetchDialog::setPassword(const QString &password)
{
    if (secret->text().isEmpty())
        secret->setText(password);
}

bool MailFetchDialog::fetchesAgain() const
{
    return again->isChecked();
}

// Without a last fetch to start from, the span begins on the first of the month: for 2026-03-17
// that is 2026-03-01.
QDate MailFetchDialog::since(const QDate &today) const
{
    if (span->currentIndex() == 1 && lastFetch.isValid())
        return lastFetch;
    return QDate(today.year(), today.month(), 1);
}
