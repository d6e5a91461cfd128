#pragma once

#include <QList>
#include <QObject>

class QButtonGroup;
class SheetOptions;
class QRadioButton;
class QWidget;

// The invoices-per-sheet choice: radio buttons for two, three and four, for the file
// column to place. The choice is kept in the user's settings and comes back at the
// next start.
class PerSheetChoice : public QObject
{
    Q_OBJECT

public:
    // The button group belongs to the window.
    PerSheetChoice(SheetOptions &options, QWidget *window);

    const QList<QRadioButton *> &buttons() const { return choiceButtons; }

private:
    QButtonGroup *group;
    QList<QRadioButton *> choiceButtons;
};
