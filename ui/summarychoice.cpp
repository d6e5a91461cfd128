/*
 * Keeps a check box and the user's settings in step. The constructor reads the stored value, and
 * each toggle saves the new one before chosenChanged() tells the listeners.
 */
#include "ui/summarychoice.h"

#include <QCheckBox>
#include <QSettings>

namespace {

const char settingsKey[] = "sheets/summary";

} // namespace

SummaryChoice::SummaryChoice(QObject *parent)
    : QObject(parent)
    , checkBox(new QCheckBox(QStringLiteral("附汇总单")))
{
    checkBox->setObjectName(QStringLiteral("summaryBox"));
    checkBox->setStyleSheet(QStringLiteral("font-size: 16px; color: black;"));
    checkBox->setToolTip(QStringLiteral("在发票前附一份汇总单：发票明细、合计金额与签字栏"));
    checkBox->setChecked(QSettings().value(QLatin1String(settingsKey), false).toBool());
    // Connected after the stored value is set, so that restoring it neither saves nor signals.
    connect(checkBox, &QCheckBox::toggled, this, [this](bool chosen) {
        QSettings().setValue(QLatin1String(settingsKey), chosen);
        emit chosenChanged(chosen);
    });
}

bool SummaryChoice::isChosen() const
{
    return checkBox->isChecked();
}
