/*
 * Writes two binary image formats by hand into byte arrays. encodeIco saves each image as PNG,
 * then writes a 6-byte header, a 16-byte directory entry per image with size and offset, and the
 * PNG data in the same order. encodeInkGif writes a 256-entry colour table ramping from white to
 * the ink. It turns each frame's pixels into ramp indexes by reading one channel, and hands them
 * to GifLzw, which packs variable-width codes into length-prefixed sub-blocks. Multi-byte fields
 * are little-endian.
 */
#include "imageencoders.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

void putLe16(QByteArray& out, int v)
{
    // Low byte first: 300 writes 0x2C then 0x01.
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

void putLe32(QByteArray& out, quint32 v)
{
    // Two 16-bit halves, low half first, make a little-endian 32-bit value.
    putLe16(out, int(v & 0xffff));
    putLe16(out, int(v >> 16));
}

// Variable-width LZW as GIF wants it, packed into sub-blocks of at most 255 bytes.
class GifLzw
{
public:
    explicit GifLzw(QByteArray& out)
        : m_out(out)
    {
    }

    void encode(const std::vector<quint8>& indexes)
    {
        constexpr int minCodeSize = 8;
        // With 8-bit indexes the clear code is 256 and the end code 257. New codes start at 258,
        // and codes start 9 bits wide.
        const int clear = 1 << minCodeSize, end = clear + 1;
        m_out.append(char(minCodeSize));
        // Indexed by prefix code times 256 plus the next byte: 4096 by 256 entries, about a
        // million ints.
        std::vector<int> table(4096 * 256, -1); // (prefix code, next byte) -> code
        int next = end + 1, width = minCodeSize + 1;
        putCode(clear, width);
        // prefix is the code of the longest string matched so far, and single bytes are their own
        // codes. Empty input leaves it -1, so only the clear and end codes are written.
        int prefix = indexes.empty() ? -1 : indexes.front();
        for (size_t i = 1; i < indexes.size(); ++i) {
            const int c = indexes[i];
            const size_t key = static_cast<size_t>(prefix) * 256 + static_cast<size_t>(c);
            // A known string extended by one byte keeps growing before anything is emitted.
            if (table[key] >= 0) {
                prefix = table[key];
                continue;
            }
            putCode(prefix, width);
            if (next < 4096) {
                table[key] = next++;
                // The width grows once the next free code no longer fits, up to 12 bits. After
                // code 512 is assigned, next is 513 and width goes from 9 to 10.
                if (next > (1 << width) && width < 12) {
                    ++width;
                }
            } else { // table full: start again
                // The clear code goes out at the current width, then the dictionary and width
                // reset so a decoder resets in step.
                putCode(clear, width);
                std::fill(table.begin(), table.end(), -1);
                next = end + 1;
                width = minCodeSize + 1;
            }
            prefix = c;
        }
        // Flushes the last pending string, then writes the end code.
        if (prefix >= 0) {
            putCode(prefix, width);
        }
        putCode(end, width);
        // Leftover bits short of a byte are zero-padded into one final byte.
        if (m_bits > 0) {
            m_block.append(char(m_acc & 0xff));
        }
        flushBlock();
        m_out.append(char(0)); // block terminator
    }

private:
    void putCode(int code, int width)
    {
        // Codes are packed least-significant bit first. Each completed byte moves into the current
        // block.
        m_acc |= quint32(code) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            m_block.append(char(m_acc & 0xff));
            m_acc >>= 8;
            m_bits -= 8;
            // A sub-block's length fits in one byte, so 255 data bytes force a flush.
            if (m_block.size() == 255) {
                flushBlock();
            }
        }
    }

    void flushBlock()
    {
        if (!m_block.isEmpty()) {
            // Each sub-block is a length byte followed by its data. Empty blocks are never
            // written, since a zero length is the terminator.
            m_out.append(char(m_block.size()));
            m_out.append(m_block);
            m_block.clear();
        }
    }

    // A reference to the caller's array, so the encoder must not outlive it.
    QByteArray& m_out;
    QByteArray m_block;
    quint32 m_acc = 0;
    int m_bits = 0;
};

} // namespace

QByteArray encodeIco(const QList<QImage>& images)
{
    QList<QByteArray> pngs;
    for (const QImage& image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Each entry is a PNG in non-premultiplied ARGB32.
        image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
        pngs.append(png);
    }
    QByteArray out;
    // Header: reserved 0, type 1, then the image count.
    putLe16(out, 0);
    putLe16(out, 1); // icon
    putLe16(out, int(images.size()));
    // Data starts after the header and the directory. With 3 images the first PNG is at 6 + 48 =
    // 54, and each later one follows the previous PNG's bytes.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int side = images[i].width();
        out.append(char(side >= 256 ? 0 : side)); // 0 stands for 256
        // Height uses the same width test, so a square image writes matching bytes.
        out.append(char(side >= 256 ? 0 : images[i].height()));
        out.append(char(0)); // no palette
        out.append(char(0));
        putLe16(out, 1);  // planes
        putLe16(out, 32); // bits per pixel
        putLe32(out, quint32(pngs[i].size()));
        putLe32(out, offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs) {
        out.append(png);
    }
    return out;
}

QByteArray encodeInkGif(const QList<QImage>& frames, const QColor& ink, int delayCentiseconds)
{
    // No frames gives an empty array rather than a GIF.
    if (frames.isEmpty()) {
        return {};
    }
    // The first frame's size sets the canvas, and every frame is read with this width and height.
    const int w = frames.front().width(), h = frames.front().height();
    QByteArray out("GIF89a");
    putLe16(out, w);
    putLe16(out, h);
    out.append(char(0xF7)); // global colour table of 256 entries
    out.append(char(0));    // background index: white
    out.append(char(0));
    for (int i = 0; i < 256; ++i) { // entry i: i/255 of the way from white to ink
        // Entry i moves i/255 of the way from 255 to the channel value, rounded. For a channel of
        // 0, i = 128 gives 127.
        const auto ramp = [i](int c) { return char(255 - ((255 - c) * i + 127) / 255); };
        out.append(ramp(ink.red()));
        out.append(ramp(ink.green()));
        out.append(ramp(ink.blue()));
    }
    // Loop for ever.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const QImage& frame : frames) {
        const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
        out.append("\x21\xF9\x04\x04", 4); // graphic control: keep the frame, no transparency
        // Frame delay in hundredths of a second.
        putLe16(out, delayCentiseconds);
        out.append(char(0));
        out.append(char(0));
        // Image descriptor: at the origin, covering the whole canvas, with no local colour table.
        out.append(char(0x2C));
        putLe16(out, 0);
        putLe16(out, 0);
        putLe16(out, w);
        putLe16(out, h);
        out.append(char(0));
        std::vector<quint8> indexes;
        indexes.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
        // The channel that moves furthest from white measures the blend best.
        const int spans[3] = {255 - ink.red(), 255 - ink.green(), 255 - ink.blue()};
        // Picks the channel with the widest white-to-ink span, and a tie goes to the earliest
        // channel.
        const int channel = int(std::max_element(spans, spans + 3) - spans);
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const int v = channel == 0 ? qRed(line[x]) : channel == 1 ? qGreen(line[x]) : qBlue(line[x]);
                // Inverts the ramp with rounding and clamping: with a red ink channel of 0 (span
                // 255), a value of 127 maps to index 128. max(1, ...) prevents division by zero
                // for white ink.
                const int t =
                    std::clamp(((255 - v) * 255 + spans[channel] / 2) / std::max(1, spans[channel]), 0, 255);
                indexes.push_back(quint8(t));
            }
        }
        // A fresh encoder per frame appends that frame's data to out.
        GifLzw(out).encode(indexes);
    }
    // The trailer byte ends the stream.
    out.append(char(0x3B));
    return out;
}
