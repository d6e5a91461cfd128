#pragma once

#include <QObject>

class QCheckBox;
class SheetOptions;

// "附汇总单": whether the summary goes in front of the sheets, in the preview, the PDF and
// printing. Off at first; kept in the user's settings for the next start.
class SummaryChoice : public QObject
{
    Q_OBJECT

public:
    SummaryChoice(SheetOptions &options, QObject *parent);

    // The window owns it once placed.
    QCheckBox *box() const { return checkBox; }

private:
    QCheckBox *checkBox;
};
