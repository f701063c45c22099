#pragma once

#include "result.h"
#include "wholefile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A settings file with Windows INI semantics ("[Section]" headers, "Key=Value" lines).
//
// - Section and key names are compared without regard to case; the first section of a name and
//   the first key of a name in it count, as with the Windows profile functions.
// - Names and values are read with their outer blanks removed; inner spaces stay. Quotes and
//   ";" inside a value are part of the value.
// - Lines starting with ";" or "#", blank lines and anything else that is neither a header nor a
//   key line are kept as they are; so are the order of sections and keys. Changing one value
//   rewrites only that line.
// - On disk the file is UTF-8 (a BOM and CRLF line ends are read and written back as found).
//   A file that is not valid UTF-8 was written by an ANSI program and is read as GBK.
// - Changes stay in memory until save(), which replaces the file atomically: readers see the old
//   or the new file, never half of one.
class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(QString path)
        : m_path(std::move(path))
    {
    }

    // Reads the file at path. A missing file reads as empty (it is created by save()); a file that
    // exists but cannot be read is an error.
    static Result<IniFile> load(const QString& path);
    // The content of a file as bytes on disk, with the decoding rules of load().
    static IniFile fromBytes(const QByteArray& bytes);
    QByteArray toBytes() const;

    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }

    // Writes the content to path(), creating its folder when needed (wholefile::write).
    Status save(wholefile::Flush flush = wholefile::Flush::ToDisk) const;

    QStringList sections() const;
    QStringList keys(const QString& section) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;

    // An existing key with an empty value reads as "", not as the default.
    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // Decimal, or hexadecimal with "$" or "0x"; anything else (or out of range) gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // An integer that is not 0 is true.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Sets a value, adding the key at the end of its section and the section at the end of the
    // file when they are new. Fails, changing nothing, for a name or value that could not be read
    // back as written: a line break anywhere, "]" in a section name, "=" in a key, an empty key.
    Status writeString(const QString& section, const QString& key, const QString& value);
    Status writeInteger(const QString& section, const QString& key, int value);
    Status writeBool(const QString& section, const QString& key, bool value);

    void deleteKey(const QString& section, const QString& key);
    // Removes every section of that name with its lines.
    void eraseSection(const QString& section);

private:
    struct Line
    {
        enum class Kind
        {
            Other,
            Section,
            Key
        };
        Kind kind = Kind::Other;
        QString text;  // the line as written to disk
        QString name;  // section or key name, outer blanks removed
        QString value; // key lines: the value, outer blanks removed
    };

    static Line parseLine(const QString& text);
    qsizetype findSection(const QString& section) const;
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype findKey(qsizetype header, const QString& key) const;

    QString m_path;
    QList<Line> m_lines;
    bool m_bom = false;
    bool m_crlf = false;
};
