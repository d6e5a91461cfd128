#pragma once

#include "invoicefacts/xmlfacts.h"

#include <QImage>

// An e-invoice that came as its XML data alone, drawn as its page would show it, at
// 200 dpi on 240 x 140 mm: title, number and date, buyer and seller, the goods lines
// (as many as fit), amount, tax and the total in figures and capitals, and a small line
// saying that the page was made from the XML data. Printed, it stands for the invoice.
QImage paintXmlInvoice(const XmlInvoice &invoice);
