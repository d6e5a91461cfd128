#pragma once

#include <QList>

class QRadioButton;
class QWidget;

// The invoices-per-sheet choice. Only two per sheet exists: choosing three or four
// says so and puts the choice back to two. Returns the buttons for two, three and
// four, grouped and wired, for the caller to place.
QList<QRadioButton *> createPerSheetChoice(QWidget *window);
