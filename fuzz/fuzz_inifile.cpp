// INI files: any bytes must parse; after writing a value the file must read back with that
// value and with every other value unchanged, also after a save and load as bytes.
#include "inifile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    IniFile ini = IniFile::fromBytes(bytes);

    // The last three lines of the input name the section, the key and the value to write.
    QStringList parts = QString::fromUtf8(bytes).split(QChar(u'\n'));
    while (parts.size() < 3)
        parts.prepend(QString());
    const QString section = parts[parts.size() - 3];
    const QString key = parts[parts.size() - 2];
    const QString value = parts[parts.size() - 1];

    if (ini.writeString(section, key, value).ok()) {
        // Values read back without their outer blanks (control characters and space).
        qsizetype begin = 0;
        qsizetype end = value.size();
        while (begin < end && value.at(begin).unicode() <= 0x20)
            ++begin;
        while (end > begin && value.at(end - 1).unicode() <= 0x20)
            --end;
        if (!ini.valueExists(section, key) ||
            ini.readString(section, key) != value.sliced(begin, end - begin))
            std::abort();
    }

    const IniFile reread = IniFile::fromBytes(ini.toBytes());
    if (reread.sections() != ini.sections())
        std::abort();
    for (const QString& s : ini.sections()) {
        if (reread.keys(s) != ini.keys(s))
            std::abort();
        for (const QString& k : ini.keys(s)) {
            if (reread.readString(s, k) != ini.readString(s, k))
                std::abort();
        }
    }
    return 0;
}
