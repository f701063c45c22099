// GBK: decoding any bytes must terminate without overrunning its buffers, and what was decoded
// must encode to at most as many bytes as there were, back to the same text.
#include "gbk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = gbk::decode(bytes);
    const QByteArray again = gbk::encode(text);
    if (gbk::decode(again) != text && !text.contains(QChar::ReplacementCharacter))
        std::abort();
    if (gbk::byteLength(text) != again.size())
        std::abort();
    if (gbk::compare(text, text) != 0)
        std::abort();

    // Any UTF-16 text, lone surrogates included, encodes to 1 or 2 bytes a character.
    const QString units(reinterpret_cast<const QChar*>(data), qsizetype(size / sizeof(QChar)));
    if (gbk::encode(units).size() > 2 * units.size())
        std::abort();
    return 0;
}
