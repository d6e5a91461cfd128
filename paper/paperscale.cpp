#include "paper/paperscale.h"

#include "paper/pagemargins.h"

#include <QFontInfo>
#include <QPainter>
#include <QRawFont>

#include <algorithm>

namespace {

// Whether text drawn in the face is read back as it was written. A PDF tells what its
// glyphs stand for by one character each; where a face draws a CJK radical (⽇, U+2F47)
// with the glyph of its ideograph (日), that one character can be the radical, and a
// search for "日期" then misses the page.
bool readsBackAsWritten(const QString &family)
{
    const QFont font(family);
    if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0)
        return false; // not installed: another face would stand in
    const QRawFont raw = QRawFont::fromFont(font);
    const QString ideographs = QStringLiteral("日人部页");
    const QString radicals = QStringLiteral("\u2F47\u2F08\u2ED5\u2EDA");
    const QList<quint32> ideographGlyphs = raw.glyphIndexesForString(ideographs);
    const QList<quint32> radicalGlyphs = raw.glyphIndexesForString(radicals);
    for (qsizetype index = 0; index < ideographGlyphs.size(); ++index) {
        if (ideographGlyphs.at(index) == 0 || ideographGlyphs.at(index) == radicalGlyphs.value(index))
            return false;
    }
    return true;
}

} // namespace

QString printedTextFamily()
{
    static const QString family = [] {
        const QStringList candidates{QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun"),
                                     QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")};
        for (const QString &candidate : candidates) {
            if (readsBackAsWritten(candidate))
                return candidate;
        }
        return candidates.last();
    }();
    return family;
}

PaperScale::PaperScale(const QRectF &paper)
    : origin(paper.topLeft())
    , perMillimetre(paper.width() / a4WidthMillimetres)
{
}

QRectF PaperScale::rect(double x, double y, double width, double height) const
{
    return {origin.x() + x * perMillimetre, origin.y() + y * perMillimetre, width * perMillimetre, height * perMillimetre};
}

void shrinkFontToFit(QPainter &painter, const QString &text, qreal width)
{
    QFont font = painter.font();
    for (qreal drawn = painter.fontMetrics().horizontalAdvance(text); drawn > width && font.pixelSize() > 1;
         drawn = painter.fontMetrics().horizontalAdvance(text)) {
        font.setPixelSize(std::max(1, int(font.pixelSize() * std::max(0.5, width / drawn * 0.98))));
        painter.setFont(font);
    }
}

QFont PaperScale::font(double points, bool bold) const
{
    QFont font(printedTextFamily());
    font.setPixelSize(std::max(1, qRound(points * 25.4 / 72 * perMillimetre)));
    font.setBold(bold);
    return font;
}
