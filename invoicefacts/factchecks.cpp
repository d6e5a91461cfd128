/*
 * Checks the facts read from an invoice against each other, against the buyer set by the user and
 * against its QR code, and lists what does not fit, field by field. factProblems() runs all the
 * checks and takes in qrCodeDisagreements(), which can also be asked alone. A fact that was not
 * read is reported as missing where it is required, and otherwise leaves out the comparisons that
 * need it. problemsLeftAfterTyping() and problemsOf() then narrow such a list without checking
 * anything again.
 */
#include "invoicefacts/factchecks.h"

#include <QRegularExpression>

#include <algorithm>

bool isTicketType(const QString &type)
{
    // Not anchored: one of these words anywhere in the type makes it a ticket.
    static const QRegularExpression ticketKinds(QStringLiteral("客票|行程单|出租|车票|定额|通用机打"));
    return ticketKinds.match(type).hasMatch();
}

QList<FactProblem> factProblems(const InvoiceFacts &facts, const InvoiceFacts &qrCode, const OwnBuyer &buyer,
                                const QDate &today)
{
    QList<FactProblem> problems;
    const auto missing = [&](FactField field) {
        if (!hasFact(facts, field))
            problems.append({field, QStringLiteral("缺少%1").arg(factFieldName(field))});
    };
    // A ticket is spared only the length checks of code and number; its number, date, parties and
    // total are still required.
    const bool ticket = isTicketType(facts.type);
    // The older VAT invoices: a code of 10 or 12 digits and a number of 8; the fully
    // digital ones: no code and a number of 20.
    if (!ticket && !facts.code.isEmpty() && facts.code.size() != 10 && facts.code.size() != 12)
        problems.append({FactField::Code, QStringLiteral("发票代码应为 10 或 12 位，这里是 %1 位").arg(facts.code.size())});
    missing(FactField::Number);
    if (!ticket && !facts.number.isEmpty()) {
        const bool fits = facts.code.isEmpty() ? facts.number.size() == 8 || facts.number.size() == 20 : facts.number.size() == 8;
        if (!fits)
            problems.append({FactField::Number, facts.code.isEmpty()
                                                        ? QStringLiteral("发票号码应为 8 或 20 位，这里是 %1 位").arg(facts.number.size())
                                                        : QStringLiteral("有发票代码的发票号码应为 8 位，这里是 %1 位").arg(facts.number.size())});
    }
    missing(FactField::IssueDate);
    // An empty date gives an invalid QDate, so it is reported as missing and not also as too early
    // or too late. Today itself and 2000-01-01 both pass.
    const QDate issued = QDate::fromString(facts.issueDate, Qt::ISODate);
    if (issued.isValid() && issued > today)
        problems.append({FactField::IssueDate, QStringLiteral("开票日期晚于今天")});
    else if (issued.isValid() && issued.year() < 2000)
        problems.append({FactField::IssueDate, QStringLiteral("开票日期早于2000年")});
    for (const FactField party : {FactField::Seller, FactField::Buyer}) {
        missing(party);
        const QString name = factText(facts, party);
        // 个人 is how an invoice made out to a person names its buyer.
        const bool aPerson = party == FactField::Buyer && name == QStringLiteral("个人");
        // A name of one or two characters is only doubted, as perhaps cut short in reading. The
        // true marks the problem as one about reading, which problemsLeftAfterTyping() drops once
        // the field is typed.
        if (!name.isEmpty() && name.size() <= 2 && !aPerson)
            problems.append({party, QStringLiteral("%1名称只有 %2 个字，可能没有读全").arg(factFieldName(party)).arg(name.size()),
                             true});
    }
    if (const QString mismatch = buyerMismatch(facts, buyer); !mismatch.isEmpty())
        problems.append({FactField::Buyer, mismatch});
    missing(FactField::Total);
    // The sum must be exact: 100.00 and 6.00 need a total of 106.00. With one of the three unread
    // there is nothing to compare.
    if (facts.amount && facts.tax && facts.total && *facts.amount + *facts.tax != *facts.total)
        problems.append({FactField::Total, QStringLiteral("价税合计不等于金额加税额")});
    // Added last; the stable sort below keeps the order of finding within a field, so a total that
    // does not add up comes before its disagreement with the QR code.
    problems += qrCodeDisagreements(facts, qrCode);
    // In the order of the fields, as the table shows them.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const FactProblem &a, const FactProblem &b) { return int(a.field) < int(b.field); });
    return problems;
}

bool qrAmountIsTheTotal(const InvoiceFacts &facts, const InvoiceFacts &qrCode)
{
    // With an amount of 100.00 and a total of 106.00, a QR code of 106.00 states the total.
    // Without tax the amount equals the code too, and the answer is false, as nothing needs
    // excusing. An unread amount counts as different.
    return qrCode.amount && facts.total && *qrCode.amount == *facts.total && facts.amount != qrCode.amount;
}

QList<FactProblem> problemsLeftAfterTyping(const QList<FactProblem> &problems,
                                           const std::function<bool(FactField)> &isTyped)
{
    QList<FactProblem> left;
    for (const FactProblem &problem : problems) {
        // Dropped only where both hold: the problem is about reading and its field was typed. A
        // wrong length or sum stays even on a typed field.
        if (!problem.aboutReading || !isTyped(problem.field))
            left.append(problem);
    }
    return left;
}

QList<FactProblem> qrCodeDisagreements(const InvoiceFacts &facts, const InvoiceFacts &qrCode)
{
    QList<FactProblem> problems;
    // Excuses the code's amount twice: in the loop for the amount field, and after it where total
    // less tax would be compared.
    const bool amountIsTheTotal = qrAmountIsTheTotal(facts, qrCode);
    for (const FactField field : {FactField::Code, FactField::Number, FactField::IssueDate, FactField::Amount}) {
        const QString coded = factText(qrCode, field);
        const QString stated = factText(facts, field);
        // A field that either side lacks is no disagreement.
        if (coded.isEmpty() || stated.isEmpty() || coded == stated || (field == FactField::Amount && amountIsTheTotal))
            continue;
        // The amount is taken without a test, relying on factText() being empty, and so skipped
        // above, where the code has none.
        const QString shown = isAmountField(field) ? formatAmount(*factAmount(qrCode, field)) : coded;
        problems.append({field, QStringLiteral("%1与二维码不符，二维码为 %2").arg(factFieldName(field), shown)});
    }
    // Where 金额 is unknown, the total less the tax stands for it.
    if (qrCode.amount && !facts.amount && facts.total && facts.tax && *facts.total - *facts.tax != *qrCode.amount
        && !amountIsTheTotal)
        problems.append({FactField::Total, QStringLiteral("价税合计减税额与二维码的金额 %1 不符").arg(formatAmount(*qrCode.amount))});
    return problems;
}

QStringList problemsOf(const QList<FactProblem> &problems, FactField field)
{
    // Keeps the order of problems, and is empty where the field has none.
    QStringList whys;
    for (const FactProblem &problem : problems) {
        if (problem.field == field)
            whys.append(problem.why);
    }
    return whys;
}
