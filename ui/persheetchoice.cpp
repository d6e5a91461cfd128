#include "ui/persheetchoice.h"

#include "handin/sheetsettings.h"
#include "sheets/sheetlayout.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace {


int rememberedInvoicesPerSheet()
{
    const int remembered = savedSheetSetting(SheetSetting::InvoicesPerSheet).toInt();
    return SheetLayout::isChoice(remembered) ? remembered : SheetLayout::choices().first();
}

const char *objectNameOf(int invoicesPerSheet)
{
    switch (invoicesPerSheet) {
    case 2:
        return "twoPerSheetButton";
    case 3:
        return "threePerSheetButton";
    default:
        return "fourPerSheetButton";
    }
}

QRadioButton *createChoice(int invoicesPerSheet)
{
    auto *button = new QRadioButton(QStringLiteral("每页%1张发票").arg(invoicesPerSheet));
    button->setObjectName(QLatin1String(objectNameOf(invoicesPerSheet)));
    button->setStyleSheet(QStringLiteral("font-size: 16px; color: black;"));
    return button;
}

} // namespace

PerSheetChoice::PerSheetChoice(QWidget *window)
    : QObject(window)
    , group(new QButtonGroup(window))
{
    const int remembered = rememberedInvoicesPerSheet();
    for (const int invoicesPerSheet : SheetLayout::choices()) {
        QRadioButton *button = createChoice(invoicesPerSheet);
        button->setChecked(invoicesPerSheet == remembered);
        group->addButton(button, invoicesPerSheet);
        choiceButtons.append(button);
    }
    connect(group, &QButtonGroup::idToggled, this, [this](int invoicesPerSheet, bool checked) {
        if (!checked)
            return;
        saveSheetSetting(SheetSetting::InvoicesPerSheet, invoicesPerSheet);
        emit invoicesPerSheetChanged(invoicesPerSheet);
    });
}

int PerSheetChoice::invoicesPerSheet() const
{
    return group->checkedId();
}
