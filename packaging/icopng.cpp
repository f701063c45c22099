// Writes the PNG images of a Windows icon file as an icon theme's tree:
//   icopng ICON.ico OUTDIR NAME   ->   OUTDIR/<w>x<h>/apps/NAME.png for each PNG entry
// The application icon is drawn once, into the style library's .ico; the desktop menu takes
// the same pictures from here. Entries stored as bitmaps are skipped.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::uint32_t le(const std::vector<unsigned char>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + std::size_t(i)];
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: icopng ICON.ico OUTDIR NAME\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> ico((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    if (ico.size() < 6 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1) {
        std::fprintf(stderr, "icopng: %s is not an icon file\n", argv[1]);
        return 1;
    }
    const std::size_t count = le(ico, 4, 2);
    int written = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        if (entry + 16 > ico.size())
            break;
        const unsigned w = ico[entry] ? ico[entry] : 256;
        const unsigned h = ico[entry + 1] ? ico[entry + 1] : 256;
        const std::size_t size = le(ico, entry + 8, 4);
        const std::size_t offset = le(ico, entry + 12, 4);
        static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        if (offset > ico.size() || size > ico.size() - offset || size < 8 ||
            !std::equal(png, png + 8, ico.begin() + std::ptrdiff_t(offset)))
            continue;
        const std::filesystem::path dir =
            std::filesystem::path(argv[2]) / (std::to_string(w) + "x" + std::to_string(h)) / "apps";
        std::filesystem::create_directories(dir);
        std::ofstream out(dir / (std::string(argv[3]) + ".png"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(ico.data() + offset), std::streamsize(size));
        if (!out) {
            std::fprintf(stderr, "icopng: cannot write into %s\n", dir.c_str());
            return 1;
        }
        ++written;
    }
    if (written == 0) {
        std::fprintf(stderr, "icopng: %s holds no PNG images\n", argv[1]);
        return 1;
    }
    return 0;
}
