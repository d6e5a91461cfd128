#pragma once

#include <QString>

// What OCR makes of an invoice's labels and values, put right where the invoice itself
// says what they must be.

// A line with each word that stands for a label put back: the label a character or two
// off (发票号码 read 支条号码, 纳税人识别号 read 纳税人识利号, 名称 read %称), where the
// characters that differ are those OCR takes for one another, or one character in a long
// label; a roll invoice's 销售方名称 and 购买方名称 with their first character misread or
// lost; a title's closing bracket lost at the end of its line; and the capitals read
// with OCR's confusions (壶 for 壹, 参 for 叁, 律 for 肆, 玫 for 玖, 伯 for 佰, 国 for 元).
QString withLabelsPutRight(const QString &line);

// A unified social credit code of 18 characters with the letters no code holds (I, O, S,
// V, Z: OCR's reading of 1, 0, 5, Y, 2) put right, where its check character then agrees;
// the text as it was otherwise.
QString creditCodeAsRead(const QString &text);

// A party's name cut where the words of a label that OCR ran into it begin (订单号, 备注,
// 密码区, 开户行, 地址, 电话).
QString nameCutAtLabels(const QString &name);
