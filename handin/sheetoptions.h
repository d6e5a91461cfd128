#pragma once

#include "handin/handinoptions.h"
#include "settings/programsettings.h"

#include <QObject>

// How the month's sheets are made as the user has chosen, for the choice widgets and the
// preview to bind to: kept in the settings as it changes, told by one changed().
class SheetOptions : public QObject
{
    Q_OBJECT

public:
    // As they were saved.
    explicit SheetOptions(QObject *parent = nullptr);

    const HandInOptions &handIn() const { return chosen; }
    const SheetArrangement &arrangement() const { return chosen.arrangement; }

    void setInvoicesPerSheet(int invoicesPerSheet);
    void setByKind(bool byKind);
    void setTicketsPerSheet(int ticketsPerSheet);
    void setPasteSheets(bool paste);
    void setSummary(bool summary);
    void setMarginMillimetres(double millimetres);
    void setPasteHeader(const PasteHeader &header);

signals:
    void changed();

private:
    // Sets held to value and keeps it as setting, where it changes.
    template<typename Value>
    void change(Value &held, const Value &value, Setting setting, const QVariant &saved);

    HandInOptions chosen;
};
