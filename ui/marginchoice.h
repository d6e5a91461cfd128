#pragma once

#include <QObject>

class QDoubleSpinBox;
class SheetOptions;
class QWidget;

// The "页边距" setting: the sheets' white border in millimetres, for the file column to
// place under the invoices-per-sheet choice. Kept in the user's settings for the next start.
class MarginChoice : public QObject
{
    Q_OBJECT

public:
    MarginChoice(SheetOptions &options, QObject *parent);

    // A label and a box in a row; the window owns it once placed.
    QWidget *row() const { return choiceRow; }

private:
    QWidget *choiceRow;
    QDoubleSpinBox *box;
};
