#pragma once

#include "sheets/pastesheet.h"

#include <QObject>

class QPushButton;
class SheetOptions;
class QWidget;

// "粘贴单": whether the sheets are paste sheets rather than cut ones, in the preview, the
// PDF and printing, as a button that stays down over the preview's corner; and what their
// head says, typed where the preview shows it. Both are kept in the user's settings for
// the next start.
class PasteChoice : public QObject
{
    Q_OBJECT

public:
    PasteChoice(SheetOptions &options, QObject *parent);

    // The window owns it once placed.
    QPushButton *button() const { return toggle; }
    const PasteHeader &header() const;
    // Asks for the head's fields in a dialog over parent, and keeps them.
    void editHeader(QWidget *parent);

private:
    SheetOptions &options;
    QPushButton *toggle;
};
