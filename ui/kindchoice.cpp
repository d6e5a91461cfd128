#include "ui/kindchoice.h"

#include "handin/sheetsettings.h"
#include "sheets/sheetlayout.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

constexpr int defaultTicketsPerSheet = SheetArrangement{}.ticketsPerSheet;

} // namespace

KindChoice::KindChoice(QObject *parent)
    : QObject(parent)
    , checkBox(new QCheckBox(QStringLiteral("按票种分页")))
    , ticketCount(new QComboBox)
{
    checkBox->setObjectName(QStringLiteral("byKindBox"));
    checkBox->setStyleSheet(QStringLiteral("font-size: 16px; color: black;"));
    checkBox->setToolTip(QStringLiteral("发票按每页张数排版；火车票、机票行程单、出租车票等票据另起一页"));
    checkBox->setChecked(savedSheetSetting(SheetSetting::ByKind).toBool());

    ticketCount->setObjectName(QStringLiteral("ticketsPerSheetBox"));
    ticketCount->setToolTip(QStringLiteral("票据每页几张"));
    for (const int count : SheetLayout::choices())
        ticketCount->addItem(QStringLiteral("票据每页%1张").arg(count), count);
    const int saved = savedSheetSetting(SheetSetting::TicketsPerSheet).toInt();
    ticketCount->setCurrentIndex(std::max(0, ticketCount->findData(SheetLayout::isChoice(saved) ? saved : defaultTicketsPerSheet)));
    ticketCount->setEnabled(checkBox->isChecked());

    connect(checkBox, &QCheckBox::toggled, this, [this](bool chosen) {
        saveSheetSetting(SheetSetting::ByKind, chosen);
        ticketCount->setEnabled(chosen);
        emit changed();
    });
    connect(ticketCount, &QComboBox::currentIndexChanged, this, [this] {
        saveSheetSetting(SheetSetting::TicketsPerSheet, ticketsPerSheet());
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
