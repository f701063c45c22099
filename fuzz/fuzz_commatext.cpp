// Comma text: split() must take any text, and join() must give a text that split() turns back
// into the very same items.
#include "commatext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // UTF-16 units straight from the input: every QChar, lone surrogates and NUL included.
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / sizeof(QChar)));

    const QStringList items = commatext::split(text);
    if (commatext::split(commatext::join(items)) != items)
        std::abort();

    // Items that split() cannot produce: any character but the line feed.
    const QStringList lines = text.split(QChar(u'\n'));
    if (commatext::split(commatext::join(lines)) != lines)
        std::abort();
    return 0;
}
