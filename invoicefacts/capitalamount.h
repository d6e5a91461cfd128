#pragma once

#include <QString>

// An amount in Chinese capitals, as invoices and bank forms write it: 壹万贰仟叁佰肆拾伍元陆角.
// 零 stands for the places skipped (1,005.00 is 壹仟零伍元整, 100.10 is 壹佰元零壹角), 整 follows
// 元 where there are neither jiao nor fen, 万 and 亿 group the places, 负 leads a negative
// amount, and nothing at all is 零元整.
QString capitalAmount(qint64 fen);
