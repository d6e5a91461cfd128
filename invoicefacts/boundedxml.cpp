/*
 * Turns XML into a flat list of elements in one forward pass. A stack of names gives each element
 * its path, and a parallel stack of list indices sends text to the innermost open element. Every
 * refusal discards what was gathered, and firstText searches a finished list by path ending.
 */
#include "invoicefacts/boundedxml.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace {

std::optional<QList<XmlElement>> refused(XmlProblem *problem, XmlProblem found)
{
    if (problem)
        *problem = found;
    return std::nullopt;
}

} // namespace

std::optional<QList<XmlElement>> readXmlElements(const QByteArray &xml, XmlProblem *problem, const XmlLimits &limits)
{
    if (xml.size() > limits.maxBytes)
        return refused(problem, XmlProblem::Unsafe);
    QXmlStreamReader reader(xml);
    QList<XmlElement> elements;
    QStringList path;
    QList<qsizetype> open; // the index in elements of each open element
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return refused(problem, XmlProblem::Unsafe);
        case QXmlStreamReader::EntityReference:
            return refused(problem, XmlProblem::Unsafe);
        case QXmlStreamReader::StartElement:
            path.append(reader.name().toString());
            if (path.size() > limits.maxDepth)
                return refused(problem, XmlProblem::Unsafe);
            // Tested before the append, so exactly maxElements entries are allowed; the depth is
            // tested after its append, so maxDepth itself still passes.
            if (elements.size() >= limits.maxElements)
                return refused(problem, XmlProblem::Unsafe);
            open.append(elements.size());
            elements.append({path.join(QLatin1Char('/')), QString()});
            break;
        case QXmlStreamReader::Characters:
            if (!open.isEmpty()) {
                QString &text = elements[open.last()].text;
                if (text.size() < 4096)
                    text += reader.text().left(4096 - text.size());
            }
            break;
        case QXmlStreamReader::EndElement:
            if (!open.isEmpty()) {
                // Trimmed only at the end tag: text can arrive in pieces, and spaces at a piece's
                // edge may belong inside it.
                elements[open.last()].text = elements.at(open.last()).text.trimmed();
                open.removeLast();
                path.removeLast();
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || elements.isEmpty())
        return refused(problem, XmlProblem::Malformed);
    // problem is not written on success, so the returned optional alone tells the outcome.
    return elements;
}

QString firstText(const QList<XmlElement> &elements, const QString &suffix)
{
    // The added slash keeps "EIid" from matching a path that ends in "/OldEIid".
    for (const XmlElement &element : elements) {
        if (element.path == suffix || element.path.endsWith(QLatin1Char('/') + suffix))
            return element.text;
    }
    return {};
}
