#pragma once

#include "invoicefacts/boundedxml.h"
#include "invoicefacts/invoicefacts.h"

#include <QList>
#include <QString>

#include <optional>

// What a railway e-ticket's XBRL file says (it travels inside the ticket's PDF or OFD):
// number, date, fare as the total, amount and tax, the buyer, the kind; the seller is
// 中国铁路 where the file names none. Nothing when the file is no railway ticket's.
std::optional<InvoiceFacts> factsFromRailwayXbrl(const QList<XmlElement> &elements);

// One line of goods or services on an invoice.
struct InvoiceLine
{
    QString name;
    QString specification;
    QString unit;
    QString quantity;
    QString unitPrice;
    QString amount;
    QString taxRate;
    QString tax;
};

// An e-invoice as the tax platform's XML file gives it (the third file of its download).
struct XmlInvoice
{
    InvoiceFacts facts;
    QList<InvoiceLine> lines;
    QString totalInCapitals; // as the file writes it; empty where it does not
    QString sellerTaxId;
};

// Nothing when the document is no e-invoice (its root is not EInvoice).
std::optional<XmlInvoice> xmlInvoiceFrom(const QList<XmlElement> &elements);
