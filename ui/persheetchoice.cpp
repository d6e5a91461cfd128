/*
 * Makes a radio button for each number in SheetLayout::choices() and passes the one chosen to
 * SheetOptions, which must outlive this object. The number is also the button's id in the group,
 * so the signal brings it along.
 */
#include "ui/persheetchoice.h"

#include "handin/sheetoptions.h"
#include "sheets/sheetlayout.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace {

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

PerSheetChoice::PerSheetChoice(SheetOptions &options, QWidget *window)
    : QObject(window)
    , group(new QButtonGroup(window))
{
    const int remembered = options.arrangement().invoicesPerSheet;
    for (const int invoicesPerSheet : SheetLayout::choices()) {
        QRadioButton *button = createChoice(invoicesPerSheet);
        // Checked before the connection below, so the remembered number is not written back.
        button->setChecked(invoicesPerSheet == remembered);
        group->addButton(button, invoicesPerSheet);
        choiceButtons.append(button);
    }
    connect(group, &QButtonGroup::idToggled, this, [&options](int invoicesPerSheet, bool checked) {
        // Going from two to four reports both 2 unchecked and 4 checked; only the latter is a
        // choice.
        if (!checked)
            return;
        options.setInvoicesPerSheet(invoicesPerSheet);
    });
}
