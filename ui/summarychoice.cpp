/*
 * Ties a checkbox to the caller's SheetOptions, which is captured by reference and must outlive
 * this object.
 */
#include "ui/summarychoice.h"

#include "handin/sheetoptions.h"

#include <QCheckBox>

SummaryChoice::SummaryChoice(SheetOptions &options, QObject *parent)
    : QObject(parent)
    , checkBox(new QCheckBox(QStringLiteral("附汇总单")))
{
    checkBox->setObjectName(QStringLiteral("summaryBox"));
    checkBox->setStyleSheet(QStringLiteral("font-size: 16px; color: black;"));
    checkBox->setToolTip(QStringLiteral("在发票前附一份汇总单：发票明细、合计金额与签字栏"));
    checkBox->setChecked(options.handIn().summary);
    // Connected only after setChecked(), so that showing the stored choice does not save it again.
    connect(checkBox, &QCheckBox::toggled, this, [&options](bool chosen) {
        options.setSummary(chosen);
    });
}
