#pragma once

#include <QByteArray>
#include <QString>

// Texts are QStrings everywhere, but some widths and orders are defined on the GBK bytes of a
// text (padding to a column width, sorting Chinese names). These helpers give those byte views.
namespace gbk {

// The text in GBK. Characters GBK cannot hold become "?" (one byte), as a GBK program would show them.
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);

// Number of bytes of the text in GBK: 1 per ASCII character, 2 per Chinese character.
int byteLength(const QString& text);

// Byte-wise comparison of the GBK forms of a and b: <0, 0, >0. Cheap for pure ASCII texts.
int compare(const QString& a, const QString& b);

} // namespace gbk
