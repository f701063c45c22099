#pragma once

#include "result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The initials table: for every Chinese character with a known Mandarin reading, the upper-case
// first letter of that reading. Each character gets exactly one letter, from the first of these
// that gives it a reading: the override list, Unihan's kMandarin (the most common reading),
// kHanyuPinlu, kXHC1983, kHanyuPinyin, kTGHZ2013, and, for compatibility ideographs, the
// reading of the character they stand for.
class InitialsTable
{
public:
    // Unihan_Readings.txt: "U+5F20<TAB>kMandarin<TAB>zhāng" lines.
    void addUnihanReadings(const QByteArray& text);
    // Override lines: a character, white space, its reading; '#' starts a comment.
    Status addOverrides(const QByteArray& text);

    // 'A'..'Z', or 0 when the character has no reading.
    char initialOf(char32_t c) const;

    // Pairs of lines: a letter, then all its characters, listing first the characters of
    // firstOrder in that order (common characters at the front find a match early), then the
    // others by code point. UTF-8, '\n' after every line.
    QByteArray render(const QList<char32_t>& firstOrder) const;

    // Upper-case first letter of a pinyin syllable with or without tone marks; 0 if none.
    static char initialOfReading(QStringView reading);
    // CJK ideographs: the unified blocks and extensions, compatibility ideographs and 〇.
    static bool isIdeograph(char32_t c);

private:
    void resolve() const;

    QHash<char32_t, QString> m_override;
    QHash<char32_t, QHash<QString, QString>> m_fields; // character -> field -> value
    mutable QHash<char32_t, char> m_initial;
    mutable bool m_resolved = false;
};

struct GbkIdeograph
{
    quint16 code; // lead byte * 256 + trail byte
    char32_t character;
};

// Every two-byte GBK code that decodes to one CJK ideograph, in code order (glibc iconv).
Result<QList<GbkIdeograph>> gbkIdeographs();

// The characters of GB2312 (the common ones, level 1 in pinyin order) first, then the rest of GBK.
QList<char32_t> commonFirst(const QList<GbkIdeograph>& gbk);
