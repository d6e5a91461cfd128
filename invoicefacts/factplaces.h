#pragma once

#include "invoicefacts/textfacts.h"

#include <QRect>

// Where each known fact of facts stands among texts (the runs of a page's text, or the
// words OCR read off its picture): the run, or the runs of one line, that spell its
// value as invoices print it (a date as 2025年03月08日 or 2025-03-08, an amount as
// 1234.50 or 1,234.50). scale takes the texts' units to the pixels of the page image of
// pageSize, whose part each place is cut to. A fact whose value is not found there, or
// is off the page, has no place.
FactPlaces placesOfFacts(const InvoiceFacts &facts, const QList<PageText> &texts, qreal scale, const QSize &pageSize);

// place, on a page of pageSize pixels, as it lies once the page is turned by quarterTurns
// clockwise.
QRect turnedPlace(const QRect &place, const QSize &pageSize, int quarterTurns);

// Gives each fact of checks its score, the least of the models' for the texts its place
// overlaps; a code, number or date read with one of at least 95 % is vouched for by it.
void scoreReadings(ReadingChecks &checks, const FactPlaces &places, const QList<PageText> &texts);
