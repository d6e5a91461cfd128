/*
 * Chooses installed font families to stand in for a font that a document names. The font and
 * family names are joined and searched for Chinese style words first; a style leads straight to a
 * fixed list, while a name without one goes to the system's font substitution, with the Song list
 * appended behind its answer. Q_OS_WIN comes from Qt's headers, so the project header has to be
 * included before the test that brings in fontconfig.
 */
#include "ofd/ofdfonts.h"

#ifndef Q_OS_WIN
#include <fontconfig/fontconfig.h>
#endif

#include <initializer_list>

namespace {

enum class ChineseStyle { None, Song, Kai, Hei, FangSong };

// Finds parts of words, so "simhei" is caught by "hei". The words must be given in lower case, as
// the caller lowers only the name.
bool mentions(const QString &lower, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (lower.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

ChineseStyle chineseStyleOf(const QString &name)
{
    const QString lower = name.toLower();
    // FangSong has to be tested before Song, because its names contain the Song words: 仿宋 holds 宋
    // and "fangsong" holds "song".
    if (mentions(lower, {"仿宋", "fangsong"}))
        return ChineseStyle::FangSong;
    if (mentions(lower, {"楷", "kai"}))
        return ChineseStyle::Kai;
    if (mentions(lower, {"黑", "hei", "雅黑", "yahei"}))
        return ChineseStyle::Hei;
    if (mentions(lower, {"宋", "song", "明", "ming", "simsun", "nsimsun"}))
        return ChineseStyle::Song;
    // A Chinese name without a known style word still needs a face with Chinese glyphs, so a
    // single Han character is enough to choose Song.
    for (const QChar character : name) {
        if (character.script() == QChar::Script_Han)
            return ChineseStyle::Song;
    }
    return ChineseStyle::None;
}

QStringList songFamilies()
{
    return {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")};
}

QStringList chineseFamilies(ChineseStyle style)
{
    switch (style) {
    case ChineseStyle::Kai:
    case ChineseStyle::FangSong: // no FangSong face is installed; Kai is the nearest brush
        return {QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")};
    case ChineseStyle::Hei:
        return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")};
    case ChineseStyle::Song:
    case ChineseStyle::None:
        break;
    }
    return songFamilies();
}

// The family that the system's font configuration draws the named font with.
QString substitutedFamily(const QString &name)
{
#ifdef Q_OS_WIN
    return name; // Windows has the fonts that invoices name
#else
    if (name.isEmpty())
        return {};
    FcPattern *pattern = FcPatternCreate();
    // Fontconfig copies the string, so the temporary UTF-8 bytes need to last only for this call.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.toUtf8().constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    QString family;
    FcChar8 *matched = nullptr;
    // The matched string belongs to match, so it is copied into family before that pattern is
    // destroyed.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch)
        family = QString::fromUtf8(reinterpret_cast<const char *>(matched));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
#endif
}

} // namespace

QStringList installedFamiliesFor(const QString &fontName, const QString &familyName)
{
    const QString name = familyName.isEmpty() ? fontName : familyName;
    const ChineseStyle style = chineseStyleOf(fontName + QLatin1Char(' ') + familyName);
    if (style != ChineseStyle::None)
        return chineseFamilies(style);
    QStringList families;
    const QString substitute = substitutedFamily(name);
    if (!substitute.isEmpty())
        families.append(substitute);
    families.append(songFamilies());
    return families;
}
