/*
 * Puts the page margin setting in a labelled number box that starts from the sheet options and
 * writes each later change back to them.
 */
#include "ui/marginchoice.h"

#include "handin/sheetoptions.h"
#include "paper/pagemargins.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>

MarginChoice::MarginChoice(SheetOptions &options, QObject *parent)
    : QObject(parent)
    , choiceRow(new QWidget)
    , box(new QDoubleSpinBox)
{
    auto *label = new QLabel(QStringLiteral("页边距"));
    label->setStyleSheet(QStringLiteral("font-size: 16px; color: black;"));
    box->setObjectName(QStringLiteral("marginBox"));
    box->setRange(PageMargins::leastMillimetres, PageMargins::mostMillimetres);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setToolTip(QStringLiteral("打印机无法打印到纸边时加大页边距"));
    // Set before the connection below, so filling the box does not write back; 3.14 shows as 3.1
    // while the options keep 3.14.
    box->setValue(options.handIn().marginMillimetres);
    auto *layout = new QHBoxLayout(choiceRow);
    // Room around the box for the ring that shows the keyboard's focus.
    layout->setContentsMargins(0, 3, 3, 3);
    layout->addWidget(label);
    layout->addWidget(box, 1);
    // The handler holds options by reference, so they must outlive the box.
    connect(box, &QDoubleSpinBox::valueChanged, this, [&options](double millimetres) {
        options.setMarginMillimetres(millimetres);
    });
}
