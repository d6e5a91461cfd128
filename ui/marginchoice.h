#pragma once

#include <QObject>

class QDoubleSpinBox;
class QWidget;

// The "页边距" setting: the sheets' white border in millimetres, for the file column to
// place under the invoices-per-sheet choice. Kept in the user's settings for the next start.
class MarginChoice : public QObject
{
    Q_OBJECT

public:
    explicit MarginChoice(QObject *parent);

    // A label and a box in a row; the window owns it once placed.
    QWidget *row() const { return choiceRow; }
    double millimetres() const;

signals:
    void millimetresChanged(double millimetres);

private:
    QWidget *choiceRow;
    QDoubleSpinBox *box;
};
