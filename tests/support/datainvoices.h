#pragma once

#include "tests/support/textinvoices.h"

#include <QByteArray>
#include <QList>

// Invoices whose facts travel as data: a railway e-ticket's XBRL, an e-invoice's XML.
namespace Fixtures {

// A railway e-ticket's data as its XBRL file carries it, the elements under prefixes of
// their own: fare 264.00 (242.20 and 21.80 of tax), issued 2025-06-18 to 深圳市甲乙科技有限公司.
QByteArray railwayXbrl(const QByteArray &number = "25119110001000112233");

// What a ticket's page prints, in millimetres from its top-left corner: its title, a number
// of its own (25119110001000999999, so that facts from the page and from the data differ),
// the date and the fare.
QList<Placed> railwayTicketText();
// The size of a railway ticket's text in millimetres: each character an em of this.
inline constexpr double railwayTicketEm = 5.0;
// A ticket's page as the railway draws it: a 210 x 120 mm frame with railwayTicketText in
// a Song face named but not embedded, without a ToUnicode map, with its data attached
// under the name the railway gives it, or without.
QByteArray railwayTicketPdf(const QByteArray &attachment, bool deflated = false);

// The tax platform's XML of an e-invoice from 上海庚辛贸易有限公司 to 北京戊己有限公司,
// 1000.00 and 130.00 of tax; labelCode 01 for 专票, 02 for 普票; the prologue stands
// before the root.
QByteArray einvoiceXml(const QByteArray &labelCode, bool withSupervision, const QByteArray &prologue = {});

} // namespace Fixtures
