#include "ui/persheetchoice.h"

#include <QButtonGroup>
#include <QMessageBox>
#include <QRadioButton>

namespace {

QRadioButton *createChoice(const QString &text, const char *objectName)
{
    auto *button = new QRadioButton(text);
    button->setObjectName(QLatin1String(objectName));
    return button;
}

void connectNotAvailable(QRadioButton *button, QWidget *window, QRadioButton *twoPerSheetButton)
{
    QObject::connect(button, &QAbstractButton::clicked, window, [window, twoPerSheetButton] {
        QMessageBox::information(window, QStringLiteral("提示"),
                                 QStringLiteral("功能正在开发中，敬请期待"), QMessageBox::Ok,
                                 QMessageBox::NoButton);
        twoPerSheetButton->setChecked(true);
    });
}

} // namespace

QList<QRadioButton *> createPerSheetChoice(QWidget *window)
{
    auto *perSheetGroup = new QButtonGroup(window);
    auto *twoPerSheetButton = createChoice(QStringLiteral("每页2张发票"), "twoPerSheetButton");
    auto *threePerSheetButton = createChoice(QStringLiteral("每页3张发票"), "threePerSheetButton");
    auto *fourPerSheetButton = createChoice(QStringLiteral("每页4张发票"), "fourPerSheetButton");
    const QList<QRadioButton *> buttons{twoPerSheetButton, threePerSheetButton, fourPerSheetButton};

    twoPerSheetButton->setChecked(true);
    for (QRadioButton *button : buttons)
        perSheetGroup->addButton(button, -1);
    for (QRadioButton *button : buttons)
        button->setStyleSheet(QStringLiteral("font-size: 16px; color: black;"));

    connectNotAvailable(threePerSheetButton, window, twoPerSheetButton);
    connectNotAvailable(fourPerSheetButton, window, twoPerSheetButton);
    return buttons;
}
