#include "gbk.h"

#include <QList>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<uchar>(c) < 0x80; });
}

constexpr bool kLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

// One conversion descriptor per direction and thread: iconv_t keeps shift state and must not be
// shared between threads, and opening one for every short name in a sort would cost more than
// the conversion itself.
class Converter
{
public:
    Converter(const char* to, const char* from)
        : m_cd(iconv_open(to, from))
    {
    }
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible; returns false with errno set at the first byte it cannot
    // convert (EILSEQ) or at an incomplete sequence at the end (EINVAL).
    bool convert(const char*& in, size_t& inLeft, char*& out, size_t& outLeft)
    {
        char* src = const_cast<char*>(in); // iconv's prototype is not const-correct
        const size_t rc = iconv(m_cd, &src, &inLeft, &out, &outLeft);
        in = src;
        return rc != static_cast<size_t>(-1);
    }

    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

Converter& encoder()
{
    thread_local Converter cd("GBK", kLittleEndian ? "UTF-32LE" : "UTF-32BE");
    return cd;
}

Converter& decoder()
{
    thread_local Converter cd(kLittleEndian ? "UTF-16LE" : "UTF-16BE", "GBK");
    return cd;
}

} // namespace

namespace gbk {

QByteArray encode(const QString& text)
{
    if (isAscii(text))
        return text.toLatin1();

    const QList<uint> ucs4 = text.toUcs4(); // unpaired surrogates arrive as U+FFFD
    Converter& cd = encoder();
    // Without the C library's GBK module (a stripped-down system) every non-ASCII character is
    // unknown; widths then count it as one byte.
    if (!cd.valid()) {
        QByteArray out;
        for (uint u : ucs4)
            out.append(u < 0x80 ? char(u) : '?');
        return out;
    }
    cd.reset();

    QByteArray out(ucs4.size() * 2, Qt::Uninitialized); // GBK never needs more than 2 bytes
    const char* in = reinterpret_cast<const char*>(ucs4.constData());
    size_t inLeft = size_t(ucs4.size()) * sizeof(uint);
    char* dst = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (cd.convert(in, inLeft, dst, outLeft) || errno != EILSEQ || outLeft == 0)
            break;
        // A character outside GBK: one "?" in its place, as a GBK program would show it.
        *dst++ = '?';
        --outLeft;
        in += sizeof(uint);
        inLeft -= sizeof(uint);
        cd.reset();
    }
    out.truncate(dst - out.data());
    return out;
}

QString decode(const QByteArray& bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);

    Converter& cd = decoder();
    QString out(bytes.size(), Qt::Uninitialized); // each byte gives at most one UTF-16 unit
    // See encode(): without the C library's GBK module only ASCII is readable.
    if (!cd.valid()) {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out[i] = uchar(bytes[i]) < 0x80 ? QLatin1Char(bytes[i]) : QChar(QChar::ReplacementCharacter);
        return out;
    }
    cd.reset();

    const char* in = bytes.constData();
    size_t inLeft = size_t(bytes.size());
    char* dst = reinterpret_cast<char*>(out.data());
    size_t outLeft = size_t(out.size()) * sizeof(QChar);
    while (inLeft > 0) {
        if (cd.convert(in, inLeft, dst, outLeft) || (errno != EILSEQ && errno != EINVAL) || outLeft == 0)
            break;
        // A byte that starts no valid GBK character (or a lead byte cut off at the end) reads
        // as one replacement character, and decoding goes on with the next byte.
        const char16_t replacement = QChar::ReplacementCharacter;
        std::memcpy(dst, &replacement, sizeof replacement);
        dst += sizeof replacement;
        outLeft -= sizeof replacement;
        ++in;
        --inLeft;
        cd.reset();
    }
    out.truncate((dst - reinterpret_cast<char*>(out.data())) / qsizetype(sizeof(QChar)));
    return out;
}

int byteLength(const QString& text)
{
    if (isAscii(text))
        return int(text.size());
    return int(encode(text).size());
}

int compare(const QString& a, const QString& b)
{
    if (isAscii(a) && isAscii(b)) {
        // ASCII is its own GBK form, and UTF-16 units order like those bytes.
        const int c = QString::compare(a, b, Qt::CaseSensitive);
        return (c > 0) - (c < 0);
    }
    const QByteArray x = encode(a);
    const QByteArray y = encode(b);
    const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
    if (c != 0)
        return (c > 0) - (c < 0);
    return (x.size() > y.size()) - (x.size() < y.size());
}

} // namespace gbk
