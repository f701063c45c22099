/*
 * Builds a table that gives each CJK ideograph one upper-case initial, and writes it out grouped
 * by letter. addUnihanReadings and addOverrides only store raw reading text and clear m_resolved.
 * The first initialOf or render call after that runs resolve, which rebuilds the m_initial cache.
 * For each character, resolve tries the override, then the Unihan fields in kReadingFields order,
 * then, for a compatibility ideograph, the fields of its canonical character. gbkIdeographs and
 * commonFirst produce a GB2312-first ordering of GBK ideographs that render can take as
 * firstOrder.
 */
#include "initialstable.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <iconv.h>
#include <map>

namespace {

// The order is the priority order: resolve takes the first of these fields whose first reading
// yields a letter, and addUnihanReadings keeps no other field.
const char* const kReadingFields[] = {"kMandarin", "kHanyuPinlu", "kXHC1983", "kHanyuPinyin", "kTGHZ2013"};

// One code point in, so a character above U+FFFF comes out as a surrogate pair of two UTF-16
// units.
QString toQString(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// The first reading a field value gives: "zhǎng(1879) cháng(1179)", "0121.040:cháng 1456.020:zhǎng",
// "10264.050:wù,wū" and "zhāng" all come down to their first syllable.
QString firstReading(const QString& value)
{
    // Trace: "0121.040:cháng 1456.020:zhǎng" keeps the first space-separated token
    // "0121.040:cháng", then the text after the colon, "cháng". Runs of spaces are skipped, so
    // leading blanks give no empty token.
    QString first = value.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (const qsizetype colon = first.indexOf(QLatin1Char(':')); colon >= 0) {
        first = first.mid(colon + 1);
    }
    first = first.section(QLatin1Char(','), 0, 0);
    // Trace: "zhǎng(1879) cháng(1179)" has no colon, and cutting at the parenthesis leaves
    // "zhǎng". For "10264.050:wù,wū" the comma cut leaves "wù".
    if (const qsizetype paren = first.indexOf(QLatin1Char('(')); paren >= 0) {
        first.truncate(paren);
    }
    return first.trimmed();
}

} // namespace

char InitialsTable::initialOfReading(QStringView reading)
{
    // NFD splits a tone-marked vowel into its base letter plus a combining mark, so "ǎi" starts
    // with plain 'a' and yields 'A'.
    const QString decomposed = reading.toString().normalized(QString::NormalizationForm_D);
    if (decomposed.isEmpty()) {
        return 0;
    }
    const char16_t first = decomposed.at(0).toLower().unicode();
    // Upper-case input is lowered first, so "Ōu" also gives 'O'. A first character outside a–z,
    // such as a digit, gives 0.
    return (first >= u'a' && first <= u'z') ? char(first - u'a' + 'A') : 0;
}

bool InitialsTable::isIdeograph(char32_t c)
{
    // Both supplementary planes 2 and 3 are accepted whole, assigned or not, along with U+3007.
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF) || c == 0x3007;
}

void InitialsTable::addUnihanReadings(const QByteArray& text)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        // A last line with no trailing newline is still read, because end falls back to the text
        // size.
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0) {
            end = text.size();
        }
        // Trimming drops a CR from CRLF text. Lines not starting with "U+", such as comments and
        // blank lines, are skipped.
        const QByteArray line = text.mid(pos, end - pos).trimmed();
        pos = end + 1;
        if (!line.startsWith("U+")) {
            continue;
        }
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() < 3) {
            continue;
        }
        bool ok = false;
        // "U+5F20" becomes the hex text "5F20". Lines that fail to parse, or that name a code
        // point outside isIdeograph, are dropped.
        const char32_t c = char32_t(parts[0].mid(2).toUInt(&ok, 16));
        if (!ok || !isIdeograph(c)) {
            continue;
        }
        for (const char* field : kReadingFields) {
            if (parts[1] == field) {
                // The value is kept whole and parsed only in resolve. A repeated character and
                // field pair replaces the earlier value.
                m_fields[c].insert(QString::fromLatin1(field), QString::fromUtf8(parts[2]));
            }
        }
    }
    // Invalidates the cache, so the next query rebuilds m_initial with the new data.
    m_resolved = false;
}

Status InitialsTable::addOverrides(const QByteArray& text)
{
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Anything after '#' is dropped. Lines that are blank after that are ignored.
        const QString line = lines[i].section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")));
        const QList<uint> ucs = parts.value(0).toUcs4();
        // Stops at the first line that is not exactly one ideograph plus a reading that starts
        // with a letter, and reports its 1-based line number.
        if (parts.size() != 2 || ucs.size() != 1 || !isIdeograph(ucs[0]) || initialOfReading(parts[1]) == 0) {
            return Error{QStringLiteral("override line %1: expected a character and its pinyin").arg(i + 1)};
        }
        // A later line for the same character replaces the earlier reading.
        m_override.insert(char32_t(ucs[0]), parts[1]);
    }
    m_resolved = false;
    return {};
}

void InitialsTable::resolve() const
{
    // The mutable cache lets const queries fill it in. It stays valid until an add call clears the
    // flag.
    if (m_resolved) {
        return;
    }
    m_initial.clear();
    // Walks the fields in priority order. A field whose first reading gives no letter does not
    // stop the walk; the next field is tried.
    const auto fromFields = [this](char32_t c) -> char {
        const auto it = m_fields.constFind(c);
        if (it == m_fields.constEnd()) {
            return 0;
        }
        for (const char* field : kReadingFields) {
            if (const QString value = it->value(QString::fromLatin1(field)); !value.isEmpty()) {
                if (const char letter = initialOfReading(firstReading(value))) {
                    return letter;
                }
            }
        }
        return 0;
    };
    // The candidates are every character with fields or an override, plus the whole U+F900–U+FAFF
    // range, whether or not it has data, so that those characters can inherit their canonical
    // reading.
    QSet<char32_t> all(m_fields.keyBegin(), m_fields.keyEnd());
    for (auto it = m_override.constBegin(); it != m_override.constEnd(); ++it) {
        all.insert(it.key());
    }
    for (char32_t c = 0xF900; c <= 0xFAFF; ++c) { // compatibility ideographs
        all.insert(c);
    }
    for (char32_t c : std::as_const(all)) {
        char letter = 0;
        if (const auto ov = m_override.constFind(c); ov != m_override.constEnd()) {
            letter = initialOfReading(*ov);
        }
        if (!letter) {
            letter = fromFields(c);
        }
        if (!letter) { // a compatibility ideograph reads like the character it stands for
            // NFC turns a compatibility ideograph into its canonical unified one. Only that
            // character's Unihan fields are consulted, not its override, and the step is taken
            // only when NFC gives a single, different code point.
            const QList<uint> canonical = toQString(c).normalized(QString::NormalizationForm_C).toUcs4();
            if (canonical.size() == 1 && char32_t(canonical[0]) != c) {
                letter = fromFields(char32_t(canonical[0]));
            }
        }
        // Characters that get no letter are left out, so initialOf returns 0 for them.
        if (letter) {
            m_initial.insert(c, letter);
        }
    }
    m_resolved = true;
}

char InitialsTable::initialOf(char32_t c) const
{
    resolve();
    return m_initial.value(c, 0);
}

QByteArray InitialsTable::render(const QList<char32_t>& firstOrder) const
{
    resolve();
    // std::map writes letters in 'A' to 'Z' order. A letter appears only if at least one character
    // has it.
    std::map<char, QString> lines;
    QSet<char32_t> placed;
    for (char32_t c : firstOrder) {
        const char letter = initialOf(c);
        // Characters repeated in firstOrder, or with no initial, are skipped, so each character is
        // placed at most once.
        if (letter && !placed.contains(c)) {
            lines[letter] += toQString(c);
            placed.insert(c);
        }
    }
    QList<char32_t> rest;
    for (auto it = m_initial.constBegin(); it != m_initial.constEnd(); ++it) {
        if (!placed.contains(it.key())) {
            rest.append(it.key());
        }
    }
    // Sorting gives a stable code-point order, since QHash iteration order is unspecified.
    std::sort(rest.begin(), rest.end());
    for (char32_t c : rest) {
        lines[m_initial.value(c)] += toQString(c);
    }
    QByteArray out;
    // Each letter becomes two lines: the letter itself, then all of its characters concatenated in
    // UTF-8.
    for (const auto& [letter, chars] : lines) {
        out += letter;
        out += '\n';
        out += chars.toUtf8();
        out += '\n';
    }
    return out;
}

Result<QList<GbkIdeograph>> gbkIdeographs()
{
    // UTF-32LE output puts each decoded code point in 4 bytes, which are then read back through
    // decoded[0].
    iconv_t cd = iconv_open("UTF-32LE", "GBK");
    if (cd == iconv_t(-1)) {
        return Error{QStringLiteral("iconv cannot convert from GBK")};
    }
    QList<GbkIdeograph> out;
    // There are 126 lead bytes and 190 trail bytes (0x40–0xFE without 0x7F), so 23,940 candidate
    // pairs are tried.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            char in[2] = {char(lead), char(trail)};
            char32_t decoded[2] = {0, 0};
            char* inPtr = in;
            char* outPtr = reinterpret_cast<char*>(decoded);
            size_t inLeft = sizeof in, outLeft = sizeof decoded;
            // Resets the conversion state before each pair, so state left by an earlier failed
            // pair cannot leak into this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // One decoded code point leaves 8 − 4 = 4 bytes free. Any other count means zero or
            // two code points, and the pair is skipped.
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || outLeft != sizeof(char32_t)) {
                continue;
            }
            if (InitialsTable::isIdeograph(decoded[0])) {
                // The code packs lead and trail bytes, for example 0xB0, 0xA1 → 0xB0A1.
                out.append({quint16(lead << 8 | trail), decoded[0]});
            }
        }
    }
    iconv_close(cd);
    return out;
}

QList<char32_t> commonFirst(const QList<GbkIdeograph>& gbk)
{
    // Accepts lead bytes 0xB0–0xF7 with trail bytes 0xA1–0xFE. For example, 0xB0A1 is inside this
    // range and 0x8140 is not.
    const auto inGb2312 = [](quint16 code) {
        const int lead = code >> 8, trail = code & 0xFF;
        return lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
    };
    QList<char32_t> out;
    for (const GbkIdeograph& g : gbk) {
        if (inGb2312(g.code)) {
            out.append(g.character);
        }
    }
    // The second pass keeps GBK code order for the rest, so both groups stay in code order.
    for (const GbkIdeograph& g : gbk) {
        if (!inGb2312(g.code)) {
            out.append(g.character);
        }
    }
    return out;
}
