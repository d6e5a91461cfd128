/*
 * Keeps a check box and a combo box in step with QSettings: the constructor loads both from the
 * saved values, and afterwards each change is written back before changed() goes out. A listener
 * that reads isChosen() or ticketsPerSheet() on that signal therefore gets the new state. The
 * signals are connected after loading, so restoring saved values writes nothing and emits nothing.
 */
#include "ui/kindchoice.h"

#include "sheets/sheetlayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>

namespace {

const char chosenKey[] = "sheets/byKind";
const char ticketsKey[] = "sheets/ticketsPerSheet";
constexpr int defaultTicketsPerSheet = 4;

} // namespace

KindChoice::KindChoice(QObject *parent)
    : QObject(parent)
    , checkBox(new QCheckBox(QStringLiteral("按票种分页")))
    , ticketCount(new QComboBox)
{
    checkBox->setObjectName(QStringLiteral("byKindBox"));
    checkBox->setStyleSheet(QStringLiteral("font-size: 16px; color: black;"));
    checkBox->setToolTip(QStringLiteral("发票按每页张数排版；火车票、机票行程单、出租车票等票据另起一页"));
    checkBox->setChecked(QSettings().value(QLatin1String(chosenKey), false).toBool());

    ticketCount->setObjectName(QStringLiteral("ticketsPerSheetBox"));
    ticketCount->setToolTip(QStringLiteral("票据每页几张"));
    for (const int count : SheetLayout::choices())
        ticketCount->addItem(QStringLiteral("票据每页%1张").arg(count), count);
    const int saved = QSettings().value(QLatin1String(ticketsKey), defaultTicketsPerSheet).toInt();
    // A saved count that is not among the choices falls back to 4, and max turns the -1 of a
    // failed findData() into the first entry.
    ticketCount->setCurrentIndex(std::max(0, ticketCount->findData(SheetLayout::isChoice(saved) ? saved : defaultTicketsPerSheet)));
    ticketCount->setEnabled(checkBox->isChecked());

    connect(checkBox, &QCheckBox::toggled, this, [this](bool chosen) {
        QSettings().setValue(QLatin1String(chosenKey), chosen);
        ticketCount->setEnabled(chosen);
        emit changed();
    });
    connect(ticketCount, &QComboBox::currentIndexChanged, this, [this] {
        QSettings().setValue(QLatin1String(ticketsKey), ticketsPerSheet());
        emit changed();
    });
}

bool KindChoice::isChosen() const
{
    return checkBox->isChecked();
}

int KindChoice::ticketsPerSheet() const
{
    return ticketCount->currentData().toInt();
}
