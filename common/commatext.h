#pragma once

#include <QString>
#include <QStringList>

// Comma text: a list of items in one line, as the class key ("2019,0701,001"), the evaluation
// text ("+,2,认真听讲") and the client information report use it.
//
// Reading: items are separated by commas; an unquoted item also ends at a space or a control
// character (any character up to U+0020). An item that starts with a double quote runs to the
// closing quote and may hold commas, spaces and doubled quotes. Blanks around items are skipped.
// Writing: an item holding a space, a control character, a comma or a double quote is enclosed
// in double quotes, with its inner quotes doubled; others are written as they are.
//
// Characters are whole QChars, so a Chinese character never counts as a comma, a quote or a
// blank; the full-width comma "，" and the ideographic space are ordinary characters.
namespace commatext {

// Splits a comma text into its items. An empty or blank text gives no items; an empty item
// between two commas or after a final comma is kept; an unterminated quote takes the rest.
QStringList split(const QString& text);

// Joins items into a comma text that split() turns back into the same list. A list of one empty
// item gives "\"\"" (an empty text would read back as no items).
QString join(const QStringList& items);

// The item enclosed in double quotes with its inner quotes doubled, whatever it contains.
QString quote(const QString& item);

} // namespace commatext
