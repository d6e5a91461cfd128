#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The elements of a small XML document that an invoice file brings (an e-invoice's XML,
// a railway ticket's XBRL): each element's path of local names from the root, whatever
// the namespace prefixes, and its own text, in document order.
struct XmlElement
{
    QString path; // "EInvoice/Header/EIid"
    QString text; // trimmed
};

// How far an invoice's XML may go: far beyond any real one. A file beyond them is hostile.
struct XmlLimits
{
    qsizetype maxBytes = qsizetype(8) << 20;
    int maxDepth = 32;
    int maxElements = 100'000;
};

// Why a document's elements are not read.
enum class XmlProblem {
    None,
    Malformed, // not well-formed XML
    Unsafe,    // a document type declaration (entities are how XML is made to explode), or beyond the limits
};

// The document's elements, read with a pull parser; nothing, with the problem, when it is
// no well-formed XML or goes beyond the limits.
std::optional<QList<XmlElement>> readXmlElements(const QByteArray &xml, XmlProblem *problem = nullptr,
                                                 const XmlLimits &limits = {});

// The text of the first element whose path ends with suffix ("Header/EIid" or
// "DateOfIssue"), matched at a step of the path; empty when there is none.
QString firstText(const QList<XmlElement> &elements, const QString &suffix);
