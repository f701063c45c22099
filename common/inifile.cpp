/*
 * Holds a settings file as a list of parsed lines, each keeping its exact text besides its kind,
 * name and value. fromBytes decodes the bytes (UTF-8, with or without a BOM, otherwise GBK),
 * splits them into lines and parses each one. toBytes joins the stored texts with the line end
 * that was found. Every lookup walks the lines: findSection finds the first header of a name,
 * sectionEnd finds where that section stops, and findKey searches between the two. Writes replace
 * or insert a single line, so every other line is saved exactly as it was read.
 */
#include "inifile.h"

#include "gbk.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Outer blanks are spaces, tabs and the other control characters, as the Windows functions trim.
QString trimBlanks(QStringView text)
{
    // Anything up to U+0020 counts as a blank, NUL and tabs included: "\t a b \r" becomes "a b".
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.sliced(begin, end - begin).toString();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

IniFile::Line IniFile::parseLine(const QString& text)
{
    Line line;
    line.text = text;
    const QString trimmed = trimBlanks(text);
    // A header needs a "]" after its "[". "[abc" and "[a=b" stay Other lines, never key lines.
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close > 0) {
            line.kind = Line::Kind::Section;
            line.name = trimBlanks(QStringView(trimmed).sliced(1, close - 1));
        }
        return line;
    }
    // Comment lines are tested after headers, so "; x=1" stays a comment and is never read as a
    // key.
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
        return line;
    // Only the first "=" splits the line: "a = b=c" gives the name "a" and the value "b=c". A line
    // without "=" stays Other.
    const qsizetype eq = trimmed.indexOf(u'=');
    if (eq >= 0) {
        line.kind = Line::Kind::Key;
        line.name = trimBlanks(QStringView(trimmed).first(eq));
        line.value = trimBlanks(QStringView(trimmed).sliced(eq + 1));
    }
    return line;
}

Result<IniFile> IniFile::load(const QString& path)
{
    const QFileInfo info(path);
    // A missing file is no error. The empty IniFile keeps the path, so save() creates the file
    // there.
    if (!info.exists())
        return IniFile(path);
    if (info.isDir())
        return Error{QStringLiteral("Cannot read the settings file %1: it is a folder").arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("Cannot read the settings file %1: %2").arg(path, file.errorString())};
    const QByteArray bytes = file.readAll();
    // readAll can stop part way through; the device error is checked so that a partial read is not
    // taken for the whole file.
    if (file.error() != QFileDevice::NoError)
        return Error{QStringLiteral("Cannot read the settings file %1: %2").arg(path, file.errorString())};
    // fromBytes knows no path, so the path is set here.
    IniFile ini = fromBytes(bytes);
    ini.m_path = path;
    return ini;
}

IniFile IniFile::fromBytes(const QByteArray& bytes)
{
    IniFile ini;
    QString text;
    // m_bom makes toBytes put the mark back, so a file read with a BOM is saved with one.
    if (bytes.startsWith(kUtf8Bom)) {
        ini.m_bom = true;
        // The decoder would also swallow a second mark as if it were the first; keep it as text
        // so that what is saved is what was read.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        text = utf8.decode(QByteArrayView(bytes).sliced(kUtf8Bom.size()));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        // A single invalid UTF-8 sequence sends the whole file to GBK. Pure ASCII is valid UTF-8
        // and never reaches this branch.
        if (utf8.hasError())
            text = gbk::decode(bytes);
    }

    const qsizetype firstBreak = text.indexOf(u'\n');
    // The line-end style comes from the first line only. A file that starts with "\n" counts as
    // LF, and a mixed file is saved entirely in the first line's style.
    ini.m_crlf = firstBreak > 0 && text.at(firstBreak - 1) == u'\r';
    QStringList lines = text.split(u'\n');
    // "a\nb\n" splits to "a", "b", "" and keeps two lines, the same as "a\nb"; empty text gives no
    // lines at all. toBytes then ends every line, the last one too, with a break.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the break that ends the last line starts no new one
    ini.m_lines.reserve(lines.size());
    for (QString& line : lines) {
        // A trailing CR is removed from every line, whatever m_crlf says; toBytes adds it back
        // only under m_crlf.
        if (line.endsWith(u'\r'))
            line.chop(1);
        ini.m_lines.append(parseLine(line));
    }
    return ini;
}

QByteArray IniFile::toBytes() const
{
    const QLatin1StringView lineEnd = m_crlf ? QLatin1StringView("\r\n") : QLatin1StringView("\n");
    QString text;
    for (const Line& line : m_lines)
        text += line.text + lineEnd;
    // The output is always UTF-8, so a file read as GBK is saved as UTF-8.
    QByteArray bytes = text.toUtf8();
    if (m_bom)
        bytes.prepend(kUtf8Bom);
    return bytes;
}

Status IniFile::save(wholefile::Flush flush) const
{
    if (m_path.isEmpty())
        return Error{QStringLiteral("Cannot save a settings file without a file name")};
    const QString folder = QFileInfo(m_path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return Error{QStringLiteral("Cannot save the settings file %1: cannot create the folder %2")
                         .arg(m_path, folder)};
    if (const Status written = wholefile::write(m_path, toBytes(), flush); !written)
        return Error{QStringLiteral("Cannot save the settings file %1: %2").arg(m_path, written.error())};
    return Status::success();
}

qsizetype IniFile::findSection(const QString& section) const
{
    // The asked name is trimmed like the stored names from parseLine, and the comparison ignores
    // case, so " main " finds "[Main]".
    const QString name = trimBlanks(section);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Kind::Section && sameName(m_lines[i].name, name))
            return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype header) const
{
    // Gives the index of the next header, or m_lines.size() when there is none; comments and blank
    // lines in between count as part of the section.
    qsizetype i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Line::Kind::Section)
        ++i;
    return i;
}

qsizetype IniFile::findKey(qsizetype header, const QString& key) const
{
    // -1 passes through, so callers can chain findKey(findSection(...)) without checking for a
    // missing section.
    if (header < 0)
        return -1;
    const QString name = trimBlanks(key);
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Line::Kind::Key && sameName(m_lines[i].name, name))
            return i;
    }
    return -1;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Line& line : m_lines) {
        // A section that appears twice is listed once, spelled as its first header. keys() below
        // does the same for keys.
        if (line.kind == Line::Kind::Section && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    const qsizetype header = findSection(section);
    if (header < 0)
        return names;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Line::Kind::Key && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return findKey(findSection(section), key) >= 0;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const qsizetype i = findKey(findSection(section), key);
    return i < 0 ? defaultValue : m_lines[i].value;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    QStringView text(readString(section, key));
    bool negative = false;
    // The sign comes before any base prefix: "-$1F" gives base 16, digits "1F", and so -31.
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text = text.sliced(1);
    } else if (text.startsWith(QLatin1StringView("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.sliced(2);
    }
    // Digits only: toLongLong would also take blanks and a second sign.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [base](QChar c) {
            return base == 16 ? isHexDigit(c) : (c >= u'0' && c <= u'9');
        }))
        return defaultValue;
    bool ok = false;
    // toLongLong still fails on more digits than a qlonglong holds, which gives the default.
    qlonglong value = text.toLongLong(&ok, base);
    if (!ok)
        return defaultValue;
    // The sign is applied before the range check, so "-2147483648" is accepted while "2147483648"
    // gives the default.
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return defaultValue;
    return int(value);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Through readInteger, "abc" gives the default, "2" reads true and "0x0" reads false.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

Status IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionName = trimBlanks(section);
    const QString keyName = trimBlanks(key);
    // An empty section name is allowed: it is written as "[]", which parseLine reads back as a
    // header with an empty name.
    if (hasLineBreak(sectionName) || sectionName.contains(u']'))
        return Error{QStringLiteral("Invalid settings section name \"%1\"").arg(section)};
    // A key starting with "[", ";" or "#" would be read back as a header or a comment, so it is
    // refused.
    if (keyName.isEmpty() || hasLineBreak(keyName) || keyName.contains(u'=') || keyName.startsWith(u'[') ||
        keyName.startsWith(u';') || keyName.startsWith(u'#'))
        return Error{QStringLiteral("Invalid settings key name \"%1\" in [%2]").arg(key, sectionName)};
    if (hasLineBreak(value))
        return Error{QStringLiteral("The value of %1 in [%2] holds a line break").arg(keyName, sectionName)};

    // The value is stored trimmed, so the line text and what readString returns match.
    const QString trimmedValue = trimBlanks(value);
    qsizetype header = findSection(sectionName);
    if (header < 0) {
        // A blank line goes in front of a new section unless the file is empty or already ends
        // with a blank line.
        if (!m_lines.isEmpty() && !trimBlanks(m_lines.last().text).isEmpty())
            m_lines.append(parseLine(QString()));
        m_lines.append(parseLine(u'[' + sectionName + u']'));
        m_lines.append(parseLine(keyName + u'=' + trimmedValue));
        return Status::success();
    }

    const qsizetype existing = findKey(header, keyName);
    if (existing >= 0) {
        Line& line = m_lines[existing];
        // Any spacing the line had around "=" is dropped. A line "Name = a" becomes "Name=b".
        line.text = line.name + u'=' + trimmedValue; // keeps the key's spelling from the file
        line.value = trimmedValue;
        return Status::success();
    }

    // After the section's last key, so that comments and blank lines before the next header
    // stay with that header.
    qsizetype at = header + 1;
    // With no key lines the new key goes right below the header. With the header at 3, keys at 4
    // and 6, a comment at 7 and the next header at 8, the key is inserted at 7.
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Line::Kind::Key)
            at = i + 1;
    }
    m_lines.insert(at, parseLine(keyName + u'=' + trimmedValue));
    return Status::success();
}

Status IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

Status IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    const qsizetype header = findSection(section);
    // Later duplicates too, or the next one would surface as the key's value.
    for (qsizetype i = findKey(header, key); i >= 0; i = findKey(header, key))
        m_lines.removeAt(i);
}

void IniFile::eraseSection(const QString& section)
{
    // The header and every line up to the next header go, comments included. The search repeats
    // until no section of that name is left.
    for (qsizetype header = findSection(section); header >= 0; header = findSection(section))
        m_lines.remove(header, sectionEnd(header) - header);
}
