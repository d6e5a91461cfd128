#pragma once

#include <QObject>

class QCheckBox;
class SheetOptions;
class QComboBox;

// "按票种分页": whether tickets (railway, air, taxi and other small receipts) go on
// sheets of their own, at their own number per sheet (four at first), after the
// invoices. Off at first; both kept in the user's settings for the next start.
class KindChoice : public QObject
{
    Q_OBJECT

public:
    KindChoice(SheetOptions &options, QObject *parent);

    // The window owns them once placed: the box, and the tickets' number beside or under it.
    QCheckBox *box() const { return checkBox; }
    QComboBox *countBox() const { return ticketCount; }
    int ticketsPerSheet() const;

private:
    QCheckBox *checkBox;
    QComboBox *ticketCount;
};
