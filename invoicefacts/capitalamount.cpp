#include "invoicefacts/capitalamount.h"

#include <QList>

namespace {

const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString placesInGroup = QStringLiteral("仟佰拾"); // before the group's ones
// Enough for any qint64 of fen: up to 10^17 yuan.
const QString groupNames[] = {QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万亿"), QStringLiteral("亿亿")};

// The yuan in capitals, without 元: groups of four places from the highest, each named
// (万, 亿); a 零 stands once for any run of zeros between digits, within a group or across
// groups.
QString capitalYuan(quint64 yuan)
{
    QList<int> groups; // the lowest first
    for (; yuan > 0; yuan /= 10000)
        groups.append(int(yuan % 10000));
    QString text;
    bool zerosPending = false;
    for (qsizetype group = groups.size() - 1; group >= 0; --group) {
        const int value = groups.at(group);
        if (value == 0) {
            zerosPending = !text.isEmpty();
            continue;
        }
        for (int place = 3; place >= 0; --place) {
            int divisor = 1;
            for (int power = 0; power < place; ++power)
                divisor *= 10;
            const int digit = value / divisor % 10;
            if (digit == 0) {
                zerosPending = zerosPending || !text.isEmpty();
                continue;
            }
            if (zerosPending)
                text += digits.at(0);
            zerosPending = false;
            text += digits.at(digit);
            if (place > 0)
                text += placesInGroup.at(3 - place);
        }
        text += groupNames[group];
    }
    return text;
}

} // namespace

QString capitalAmount(qint64 fen)
{
    const quint64 magnitude = fen < 0 ? 0 - quint64(fen) : quint64(fen);
    const quint64 yuan = magnitude / 100;
    const int jiao = int(magnitude / 10 % 10);
    const int cents = int(magnitude % 10);
    if (magnitude == 0)
        return QStringLiteral("零元整");

    QString text = fen < 0 ? QStringLiteral("负") : QString();
    if (yuan > 0)
        text += capitalYuan(yuan) + QStringLiteral("元");
    if (jiao == 0 && cents == 0)
        return text + QStringLiteral("整");
    if (jiao > 0)
        text += (yuan > 0 && yuan % 10 == 0 ? QStringLiteral("零") : QString()) + digits.at(jiao) + QStringLiteral("角");
    else if (yuan > 0)
        text += digits.at(0);
    if (cents > 0)
        text += digits.at(cents) + QStringLiteral("分");
    return text;
}
