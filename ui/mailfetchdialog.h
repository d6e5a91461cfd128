#pragma once

#include "mailbox/mailaccount.h"

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "收取邮件中的发票": the mailbox (server, port, TLS or STARTTLS, user, password, folder, a
// certificate authority of the company's own) and the span of days to fetch.
class MailFetchDialog : public QDialog
{
    Q_OBJECT

public:
    MailFetchDialog(const MailAccount &account, const QDate &lastFetch, QWidget *parent = nullptr);

    MailAccount account() const;
    QString password() const;
    void setPassword(const QString &password);
    // The first day whose mail is fetched: this month's first, or the day of the last fetch.
    QDate since(const QDate &today = QDate::currentDate()) const;
    // Whether the span's mail is fetched again, what was fetched or refused before too.
    bool fetchesAgain() const;

private:
    void updateFetchButton();
    // The folders the server lists, on a thread of their own, into the folder's choices.
    void listFolders();

    const QDate lastFetch;
    QLineEdit *host;
    QSpinBox *port;
    QComboBox *security;
    QLineEdit *user;
    QLineEdit *secret;
    QComboBox *folder;
    QPushButton *listButton;
    QLabel *listProblem;
    QComboBox *span;
    QCheckBox *again;
    QLineEdit *authority;
    QPushButton *fetchButton;
};
