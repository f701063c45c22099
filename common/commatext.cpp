#include "commatext.h"

namespace {

constexpr QChar kDelimiter = u',';
constexpr QChar kQuote = u'"';

// Blanks separate items: the space and every control character below it.
bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

bool needsQuotes(const QString& item)
{
    for (QChar c : item) {
        if (isBlank(c) || c == kDelimiter || c == kQuote)
            return true;
    }
    return false;
}

// Reads a quoted item starting at the opening quote at text[pos]; leaves pos after the closing
// quote, or at the end when the quote is never closed (the item then takes the rest).
QString readQuoted(const QString& text, qsizetype& pos)
{
    QString item;
    const qsizetype n = text.size();
    ++pos;
    while (pos < n) {
        const QChar c = text.at(pos++);
        if (c != kQuote) {
            item.append(c);
        } else if (pos < n && text.at(pos) == kQuote) {
            item.append(kQuote);
            ++pos;
        } else {
            break;
        }
    }
    return item;
}

} // namespace

namespace commatext {

QStringList split(const QString& text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    auto skipBlanks = [&] {
        while (pos < n && isBlank(text.at(pos)))
            ++pos;
    };

    skipBlanks();
    while (pos < n) {
        if (text.at(pos) == kQuote) {
            items.append(readQuoted(text, pos));
        } else {
            const qsizetype start = pos;
            while (pos < n && !isBlank(text.at(pos)) && text.at(pos) != kDelimiter)
                ++pos;
            items.append(text.mid(start, pos - start));
        }
        skipBlanks();
        if (pos < n && text.at(pos) == kDelimiter) {
            // A comma that ends the text still stands for one (empty) item after it.
            if (pos + 1 == n)
                items.append(QString());
            ++pos;
            skipBlanks();
        }
    }
    return items;
}

QString join(const QStringList& items)
{
    if (items.size() == 1 && items.first().isEmpty())
        return QString(2, kQuote);
    QString text;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            text.append(kDelimiter);
        const QString& item = items.at(i);
        text.append(needsQuotes(item) ? quote(item) : item);
    }
    return text;
}

QString quote(const QString& item)
{
    QString quoted;
    quoted.reserve(item.size() + 2);
    quoted.append(kQuote);
    for (QChar c : item) {
        if (c == kQuote)
            quoted.append(kQuote);
        quoted.append(c);
    }
    quoted.append(kQuote);
    return quoted;
}

} // namespace commatext
