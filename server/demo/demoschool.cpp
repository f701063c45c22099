/*
 * Builds a complete demo junior middle school from DemoOptions: grades, classes, teachers with
 * logins, teaching links, grade leaders, students with optional portrait photos, class groups,
 * weeks of evaluation and attendance history, and per-teacher score totals. generateDemoSchool
 * checks the options with checkDemoOptions, then Builder::run fills one DemoSchool in a fixed
 * order, and each step reads what the earlier steps stored. All randomness comes from Dice objects
 * seeded per concern from options.seed, so the same options always give the same school. Builder
 * also keeps index maps (class key to students, teaching to groups) and per-student temperaments
 * that later steps share.
 */
#include "demoschool.h"

#include "demophotos.h"
#include "schoolparams.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <array>
#include <map>

namespace {

// ---------------------------------------------------------------------------------------------
// Default evaluation items. The icon of each item is drawn to fit it (see docs/demo.md); keep
// names, values and icons together when editing. `weight` is how often the history uses it.

struct ItemDef
{
    const char16_t* name;
    // Points as a positive number; the sign comes from the table the item is in: demoDefaultItems
    // stores it unchanged with type "-" for improvement items, and giveLesson negates it for
    // improvement records.
    int value;
    // Image code stored with the item in demoDefaultItems; praise items use BY codes and
    // improvement items use PP codes.
    const char* image;
    // Relative weight for Dice::weighted in giveLesson; demoDefaultItems does not copy it into the
    // school.
    int weight;
};

// clang-format off
constexpr std::array<ItemDef, 22> kPraiseItems{{
    {u"积极发言",   2, "BY001", 14}, // hand raised to answer
    {u"认真听讲",   1, "BY002", 12}, // attentive ear / eyes on the board
    {u"乐于助人",   3, "BY003",  5}, // two hands helping
    {u"作业优秀",   3, "BY004",  7}, // exercise book with a red tick
    {u"字迹工整",   2, "BY005",  5}, // pen writing neat lines
    {u"团结合作",   2, "BY006",  6}, // joined hands / puzzle pieces
    {u"思维敏捷",   3, "BY007",  5}, // light bulb
    {u"勇于提问",   2, "BY008",  5}, // question mark in a bubble
    {u"坐姿端正",   1, "BY009",  4}, // pupil sitting upright at a desk
    {u"按时交作业", 1, "BY010",  6}, // book with a clock
    {u"进步很大",   4, "BY011",  4}, // rising arrow / steps
    {u"热爱劳动",   2, "BY012",  3}, // broom
    {u"遵守纪律",   1, "BY013",  4}, // shield with a tick
    {u"朗读流利",   2, "BY014",  4}, // open book with sound waves
    {u"有创意",     4, "BY015",  3}, // palette / sparkles
    {u"主动预习",   2, "BY016",  3}, // book with a magnifier
    {u"文明礼貌",   1, "BY017",  3}, // bowing figure / smiling face
    {u"积极锻炼",   2, "BY018",  3}, // running shoe / ball
    {u"爱护环境",   1, "BY019",  2}, // green leaf
    {u"诚实守信",   3, "BY020",  2}, // heart
    {u"表现突出",   5, "BY021",  2}, // gold star / trophy
    {u"值日认真",   2, "BY022",  3}, // duty armband / clean board
}};

// Improvement items share ItemDef with praise items; only the table they sit in marks them as
// negative.
constexpr std::array<ItemDef, 8> kImproveItems{{
    {u"上课讲话",   1, "PP001", 10}, // two speech bubbles
    {u"作业未交",   2, "PP002",  6}, // empty exercise book
    {u"迟到",       1, "PP003",  3}, // alarm clock
    {u"注意力不集中", 1, "PP004",  7}, // swirl / sleepy face
    {u"违反纪律",   2, "PP005",  3}, // warning triangle
    {u"作业潦草",   1, "PP006",  4}, // scribbled page
    {u"课间打闹",   3, "PP007",  2}, // bumping figures
    {u"忘带学具",   1, "PP008",  3}, // empty pencil case
}};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Names. Characters with their pinyin (for the teachers' sign-in names) and a frequency weight.

struct Han
{
    // Usually one character, but two for compound surnames, which composeName copies whole.
    const char16_t* text;
    // Lowercase ASCII, joined without spaces into a teacher's default login.
    const char* pinyin;
    // Only the surname table sets weights; composeName picks given-name characters uniformly, so
    // their default of 1 is never read.
    int weight = 1;
};

// clang-format off
// Common surnames, roughly by how often they occur.
constexpr Han kSurnames[] = {
    {u"王", "wang", 70}, {u"李", "li", 70}, {u"张", "zhang", 65}, {u"刘", "liu", 52},
    {u"陈", "chen", 45}, {u"杨", "yang", 32}, {u"黄", "huang", 25}, {u"赵", "zhao", 20},
    {u"吴", "wu", 20}, {u"周", "zhou", 19}, {u"徐", "xu", 13}, {u"孙", "sun", 13},
    {u"马", "ma", 12}, {u"朱", "zhu", 12}, {u"胡", "hu", 11}, {u"郭", "guo", 11},
    {u"何", "he", 10}, {u"林", "lin", 10}, {u"高", "gao", 9}, {u"罗", "luo", 9},
    {u"郑", "zheng", 9}, {u"梁", "liang", 8}, {u"谢", "xie", 7}, {u"宋", "song", 7},
    {u"唐", "tang", 7}, {u"许", "xu", 6}, {u"韩", "han", 6}, {u"冯", "feng", 6},
    {u"邓", "deng", 6}, {u"曹", "cao", 6}, {u"彭", "peng", 5}, {u"曾", "zeng", 5},
    {u"肖", "xiao", 5}, {u"田", "tian", 5}, {u"董", "dong", 5}, {u"潘", "pan", 4},
    {u"袁", "yuan", 4}, {u"蔡", "cai", 4}, {u"蒋", "jiang", 4}, {u"余", "yu", 4},
    {u"于", "yu", 4}, {u"杜", "du", 4}, {u"叶", "ye", 4}, {u"程", "cheng", 4},
    {u"魏", "wei", 3}, {u"苏", "su", 3}, {u"吕", "lv", 3}, {u"丁", "ding", 3},
    {u"任", "ren", 3}, {u"卢", "lu", 3}, {u"姚", "yao", 3}, {u"沈", "shen", 3},
    {u"钟", "zhong", 3}, {u"姜", "jiang", 3}, {u"崔", "cui", 3}, {u"谭", "tan", 3},
    {u"陆", "lu", 3}, {u"范", "fan", 2}, {u"汪", "wang", 2}, {u"廖", "liao", 2},
    {u"石", "shi", 2}, {u"金", "jin", 2}, {u"贾", "jia", 2}, {u"夏", "xia", 2},
    {u"方", "fang", 2}, {u"邹", "zou", 2}, {u"熊", "xiong", 2}, {u"白", "bai", 2},
    {u"孟", "meng", 2}, {u"秦", "qin", 2}, {u"邱", "qiu", 2}, {u"侯", "hou", 2},
    {u"江", "jiang", 2}, {u"尹", "yin", 2}, {u"薛", "xue", 2}, {u"段", "duan", 2},
    {u"雷", "lei", 2}, {u"龙", "long", 1}, {u"史", "shi", 1}, {u"陶", "tao", 1},
    {u"贺", "he", 1}, {u"毛", "mao", 1}, {u"顾", "gu", 1}, {u"邵", "shao", 1},
    {u"万", "wan", 1}, {u"钱", "qian", 1}, {u"戴", "dai", 1}, {u"严", "yan", 1},
    {u"欧阳", "ouyang", 1}, {u"诸葛", "zhuge", 1},
};

// Children's given names: a first and a second character, or one character alone.
constexpr Han kBoyFirst[] = {
    {u"子", "zi"}, {u"浩", "hao"}, {u"宇", "yu"}, {u"俊", "jun"}, {u"博", "bo"}, {u"文", "wen"},
    {u"泽", "ze"}, {u"一", "yi"}, {u"嘉", "jia"}, {u"明", "ming"}, {u"天", "tian"}, {u"晨", "chen"},
    {u"志", "zhi"}, {u"家", "jia"}, {u"皓", "hao"}, {u"梓", "zi"}, {u"铭", "ming"}, {u"思", "si"},
    {u"景", "jing"}, {u"睿", "rui"}, {u"建", "jian"}, {u"振", "zhen"}, {u"奕", "yi"}, {u"承", "cheng"},
};
constexpr Han kBoySecond[] = {
    {u"轩", "xuan"}, {u"然", "ran"}, {u"宇", "yu"}, {u"杰", "jie"}, {u"豪", "hao"}, {u"铭", "ming"},
    {u"航", "hang"}, {u"睿", "rui"}, {u"辰", "chen"}, {u"阳", "yang"}, {u"涛", "tao"}, {u"凯", "kai"},
    {u"鹏", "peng"}, {u"博", "bo"}, {u"翔", "xiang"}, {u"诚", "cheng"}, {u"远", "yuan"}, {u"恒", "heng"},
    {u"霖", "lin"}, {u"哲", "zhe"}, {u"扬", "yang"}, {u"磊", "lei"}, {u"彬", "bin"}, {u"峰", "feng"},
    {u"川", "chuan"}, {u"瑞", "rui"}, {u"鑫", "xin"}, {u"森", "sen"},
};
// Used alone after the surname when composeName's singleShare chance comes up.
constexpr Han kBoySingle[] = {
    {u"磊", "lei"}, {u"鹏", "peng"}, {u"杰", "jie"}, {u"浩", "hao"}, {u"宇", "yu"}, {u"涛", "tao"},
    {u"强", "qiang"}, {u"斌", "bin"}, {u"昊", "hao"}, {u"凯", "kai"}, {u"超", "chao"}, {u"翔", "xiang"},
    {u"旭", "xu"}, {u"阳", "yang"}, {u"帆", "fan"}, {u"晨", "chen"},
};
constexpr Han kGirlFirst[] = {
    {u"欣", "xin"}, {u"梓", "zi"}, {u"雨", "yu"}, {u"诗", "shi"}, {u"思", "si"}, {u"可", "ke"},
    {u"佳", "jia"}, {u"若", "ruo"}, {u"语", "yu"}, {u"紫", "zi"}, {u"心", "xin"}, {u"梦", "meng"},
    {u"婉", "wan"}, {u"静", "jing"}, {u"晓", "xiao"}, {u"子", "zi"}, {u"嘉", "jia"}, {u"雅", "ya"},
    {u"一", "yi"}, {u"书", "shu"}, {u"安", "an"}, {u"依", "yi"}, {u"沐", "mu"}, {u"芷", "zhi"},
};
constexpr Han kGirlSecond[] = {
    {u"怡", "yi"}, {u"涵", "han"}, {u"萱", "xuan"}, {u"琪", "qi"}, {u"彤", "tong"}, {u"妍", "yan"},
    {u"琳", "lin"}, {u"悦", "yue"}, {u"瑶", "yao"}, {u"婷", "ting"}, {u"雯", "wen"}, {u"菲", "fei"},
    {u"然", "ran"}, {u"颖", "ying"}, {u"桐", "tong"}, {u"宁", "ning"}, {u"淇", "qi"}, {u"洁", "jie"},
    {u"蕾", "lei"}, {u"岚", "lan"}, {u"楠", "nan"}, {u"馨", "xin"}, {u"芸", "yun"}, {u"晴", "qing"},
    {u"薇", "wei"}, {u"希", "xi"},
};
constexpr Han kGirlSingle[] = {
    {u"婷", "ting"}, {u"静", "jing"}, {u"敏", "min"}, {u"丽", "li"}, {u"娜", "na"}, {u"洁", "jie"},
    {u"雪", "xue"}, {u"琳", "lin"}, {u"悦", "yue"}, {u"颖", "ying"}, {u"倩", "qian"}, {u"蕾", "lei"},
    {u"萱", "xuan"}, {u"瑶", "yao"}, {u"璐", "lu"}, {u"畅", "chang"},
};

// Grown-ups' given names (one generation earlier).
constexpr Han kManFirst[] = {
    {u"建", "jian"}, {u"志", "zhi"}, {u"海", "hai"}, {u"国", "guo"}, {u"晓", "xiao"}, {u"文", "wen"},
    {u"永", "yong"}, {u"立", "li"}, {u"振", "zhen"}, {u"德", "de"},
};
constexpr Han kManSecond[] = {
    {u"华", "hua"}, {u"强", "qiang"}, {u"涛", "tao"}, {u"明", "ming"}, {u"军", "jun"}, {u"平", "ping"},
    {u"东", "dong"}, {u"波", "bo"}, {u"斌", "bin"}, {u"峰", "feng"}, {u"宇", "yu"}, {u"林", "lin"},
};
constexpr Han kManSingle[] = {
    {u"军", "jun"}, {u"伟", "wei"}, {u"强", "qiang"}, {u"勇", "yong"}, {u"斌", "bin"}, {u"峰", "feng"},
    {u"涛", "tao"}, {u"刚", "gang"}, {u"华", "hua"}, {u"明", "ming"}, {u"辉", "hui"}, {u"鹏", "peng"},
};
constexpr Han kWomanFirst[] = {
    {u"晓", "xiao"}, {u"丽", "li"}, {u"秀", "xiu"}, {u"雪", "xue"}, {u"慧", "hui"}, {u"海", "hai"},
    {u"春", "chun"}, {u"玉", "yu"}, {u"美", "mei"}, {u"淑", "shu"},
};
constexpr Han kWomanSecond[] = {
    {u"梅", "mei"}, {u"燕", "yan"}, {u"丽", "li"}, {u"芳", "fang"}, {u"红", "hong"}, {u"琴", "qin"},
    {u"娟", "juan"}, {u"玲", "ling"}, {u"萍", "ping"}, {u"静", "jing"}, {u"霞", "xia"}, {u"英", "ying"},
};
constexpr Han kWomanSingle[] = {
    {u"丽", "li"}, {u"静", "jing"}, {u"敏", "min"}, {u"燕", "yan"}, {u"芳", "fang"}, {u"娟", "juan"},
    {u"霞", "xia"}, {u"红", "hong"}, {u"琳", "lin"}, {u"萍", "ping"}, {u"婷", "ting"}, {u"颖", "ying"},
};

// makeStructure gives one or two classes one of these four names, each name to at most one class.
constexpr const char16_t* kAliasNames[] = {u"实验班", u"英才班", u"科创班", u"阳光班"};
// Twelve names, more than the six groups a class can get, so one shuffled set of fancy names never
// repeats within a class.
constexpr const char16_t* kGroupNames[] = {
    u"雄鹰组", u"猛虎组", u"飞龙组", u"骏马组", u"海豚组", u"蜜蜂组",
    u"星光组", u"阳光组", u"彩虹组", u"火箭组", u"启航组", u"探索组",
};
// clang-format on

// Junior middle school: three grades, so the three grades of a school year are a whole school.
struct GradeDef
{
    // Grade code; it also goes into class keys and student codes.
    const char* code;
    const char16_t* name;
};
// Index i is i years older: makeStructure gives kGrades[i] the entry year schoolYear - i.
constexpr std::array<GradeDef, 3> kGrades{{{"0701", u"七年级"}, {"0801", u"八年级"}, {"0901", u"九年级"}}};

// Rows of the class name table, more than the at most four classes a grade gets.
constexpr int kClassNameRows = 10;
// makeTeachings makes teacher heads[c] the head of class c, so the teacher count must never be
// below the class count; up to 3 × 4 = 12 classes exist, which kMaxTeachers covers.
constexpr int kMinTeachers = 8;
constexpr int kMaxTeachers = 12;

// Lesson start times of a school day, in minutes after midnight; a lesson lasts 40 minutes.
constexpr std::array<int, 7> kPeriods{8 * 60,  8 * 60 + 55,  10 * 60,     10 * 60 + 55,
                                      14 * 60, 14 * 60 + 55, 15 * 60 + 50};

// Turns a null-terminated UTF-16 literal from the tables into a QString.
QString text(const char16_t* s)
{
    return QString::fromUtf16(s);
}

// ---------------------------------------------------------------------------------------------
// Deterministic randomness. QRandomGenerator with an explicit seed gives the same sequence
// everywhere (Mersenne Twister behind a fixed seeding), unlike std distributions, whose results
// differ between standard libraries. Each concern draws from its own stream, so that a change
// in one (say, the number of records) does not reshuffle the others (names, codes).

quint32 mixSeed(quint32 seed, quint32 stream)
{
    // The seed goes into the high 32 bits and the stream into the low 32, so each (seed, stream)
    // pair is a distinct 64-bit input; the xor-shift and multiply steps spread a one-bit change,
    // such as stream 1 versus 2, over the whole result.
    quint64 z = (quint64(seed) << 32 | stream) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Only the low 32 bits are kept, since QRandomGenerator is seeded with a quint32 here.
    return quint32((z ^ (z >> 31)) & 0xFFFFFFFFu);
}

// FNV-1a over the UTF-16 code units: a hash that never changes between runs or versions.
quint32 stableHash(const QString& s)
{
    quint32 h = 2166136261u;
    for (const QChar c : s) {
        // Each UTF-16 code unit is xored in whole rather than byte by byte, and the product wraps
        // modulo 2^32.
        h = (h ^ c.unicode()) * 16777619u;
    }
    return h;
}

// Wraps one seeded QRandomGenerator; every draw advances the same sequence, so adding or removing
// a draw changes all later results of that Dice, which is why Builder keeps one Dice per concern.
class Dice
{
public:
    explicit Dice(quint32 seed)
        : m_gen(seed)
    {
    }

    // Uniform in lo..hi, both included.
    int between(int lo, int hi) { return lo + int(m_gen.bounded(quint32(hi - lo + 1))); }
    // True with probability p: generateDouble lies in [0, 1), so p = 0 is never true and p = 1
    // always is.
    bool chance(double p) { return m_gen.generateDouble() < p; }
    double unit() { return m_gen.generateDouble(); }
    // Raw 32 bits, used for GUID bytes and as per-student photo seeds.
    quint32 next() { return m_gen.generate(); }

    template<typename T>
    void shuffle(QList<T>& list)
    {
        // Fisher–Yates from the end: slot i swaps with a uniform index in 0..i, so every order is
        // equally likely.
        for (qsizetype i = list.size() - 1; i > 0; --i) {
            list.swapItemsAt(i, between(0, int(i)));
        }
    }

    // An index drawn with probability proportional to its weight.
    template<typename Range, typename WeightOf>
    qsizetype weighted(const Range& range, WeightOf weightOf)
    {
        // The total is summed in 64 bits, but bounded takes a quint32, so it must be positive and
        // below 2^32.
        qint64 total = 0;
        for (const auto& x : range) {
            total += weightOf(x);
        }
        // Example: weights 2, 1, 3 give total 6; r = 4 becomes 2, then 1, then -2, so index 2 is
        // returned; r in 0..1 gives 0, r = 2 gives 1, and r in 3..5 gives 2.
        qint64 r = qint64(m_gen.bounded(quint32(total)));
        qsizetype i = 0;
        for (const auto& x : range) {
            r -= weightOf(x);
            if (r < 0) {
                return i;
            }
            ++i;
        }
        // Reached only if r never goes negative; it returns the last index.
        return i - 1;
    }

    template<typename T, std::size_t N>
    const T& pick(const T (&items)[N])
    {
        // N is the array length known at compile time, so the draw covers exactly 0..N-1.
        return items[between(0, int(N) - 1)];
    }

    // A version-4 GUID in braces, 38 characters, as the client makes group identifiers.
    QString guid()
    {
        // Sixteen random bytes, four from each 32-bit draw, low byte first.
        QByteArray bytes(16, '\0');
        for (int i = 0; i < 16; i += 4) {
            const quint32 v = next();
            for (int k = 0; k < 4; ++k) {
                bytes[i + k] = char((v >> (8 * k)) & 0xFF);
            }
        }
        // Byte 6 gets version 4 in its high nibble, as RFC 4122 requires.
        bytes[6] = char((bytes[6] & 0x0F) | 0x40);
        // Byte 8 gets the RFC 4122 variant bits 10 in its top two bits.
        bytes[8] = char((bytes[8] & 0x3F) | 0x80);
        return QUuid::fromRfc4122(bytes).toString(QUuid::WithBraces);
    }

private:
    QRandomGenerator m_gen;
};

// These values are mixed into the seeds, so renumbering or reordering them changes every school
// generated for a given seed.
enum Stream : quint32
{
    NamesStream = 1,
    CodesStream,
    StructureStream,
    HistoryStream,
    PhotoStream
};

struct PersonName
{
    // Characters only, surname first.
    QString text;
    // Example: "wang" + "hao" + "ran" gives "wanghaoran".
    QString pinyin;
};

PersonName composeName(Dice& dice, double singleShare, const auto& first, const auto& second,
                       const auto& single)
{
    // Only the surname is drawn by weight, so "王" (70) comes up seventy times as often as "龙" (1).
    const Han& surname = kSurnames[dice.weighted(kSurnames, [](const Han& h) { return h.weight; })];
    PersonName name{text(surname.text), QString::fromLatin1(surname.pinyin)};
    if (dice.chance(singleShare)) {
        const Han& g = dice.pick(single);
        name.text += text(g.text);
        name.pinyin += QString::fromLatin1(g.pinyin);
        return name;
    }
    const Han& a = dice.pick(first);
    const Han* b = &dice.pick(second);
    // Compares the characters, not the pointers, so a name like 宇宇 is never made; 宇 appears in
    // both boy tables.
    while (text(b->text) == text(a.text)) {
        b = &dice.pick(second);
    }
    name.text += text(a.text) + text(b->text);
    name.pinyin += QString::fromLatin1(a.pinyin) + QString::fromLatin1(b->pinyin);
    return name;
}

PersonName childName(Dice& dice, bool girl)
{
    // Children get a one-character given name 18% of the time.
    return girl ? composeName(dice, 0.18, kGirlFirst, kGirlSecond, kGirlSingle)
                : composeName(dice, 0.18, kBoyFirst, kBoySecond, kBoySingle);
}

PersonName adultName(Dice& dice, bool woman)
{
    // Adults get a one-character given name 45% of the time.
    return woman ? composeName(dice, 0.45, kWomanFirst, kWomanSecond, kWomanSingle)
                 : composeName(dice, 0.45, kManFirst, kManSecond, kManSingle);
}

QString classKey(int inYear, const QString& grade, const QString& klass)
{
    // Example: (2024, "0701", "001") gives "2024,0701,001"; the same key is built everywhere
    // students are looked up by class.
    return QString::number(inYear) + u',' + grade + u',' + klass;
}

QString classKey(const DemoClass& c)
{
    return classKey(c.inYear, c.gradeCode, c.classCode);
}

bool isSchoolDay(const QDate& d)
{
    // Qt numbers Monday 1 through Sunday 7, so above 5 means Saturday or Sunday.
    if (d.dayOfWeek() > 5) {
        return false;
    }
    // National holidays that fall into term time.
    const int m = d.month();
    const int day = d.day();
    // Only January 1, May 1–5 and October 1–7 count as holidays, in every year.
    return !((m == 1 && day == 1) || (m == 5 && day <= 5) || (m == 10 && day <= 7));
}

// The Sunday on or before the day: weeks start on Sunday in this product.
QDate weekStart(const QDate& d)
{
    // Sunday is 7 and 7 % 7 = 0, so a Sunday maps to itself; a Wednesday (3) goes back three days.
    return d.addDays(-(d.dayOfWeek() % 7));
}

// ---------------------------------------------------------------------------------------------

class Builder
{
public:
    // The photo stream is seeded later, in makeStudents, from the same options.seed.
    Builder(const DemoOptions& options, DemoSchool& school)
        : m_opt(options)
        , m_school(school)
        , m_names(mixSeed(options.seed, NamesStream))
        , m_codes(mixSeed(options.seed, CodesStream))
        , m_structure(mixSeed(options.seed, StructureStream))
        , m_history(mixSeed(options.seed, HistoryStream))
    {
    }

    // The order matters: teachings need teachers and classes, grade leaders need teachings, groups
    // need students, the history needs groups, and scores add up the finished history.
    void run()
    {
        m_school.code = m_opt.schoolCode;
        m_school.name = m_opt.schoolName;
        m_school.items = demoDefaultItems();
        m_school.params = demoDefaultParams();
        makeStructure();
        makeTeachers();
        makeTeachings();
        makeGradeLeaders();
        makeStudents();
        makeGroups();
        makeHistory();
        makeScores();
    }

private:
    // Three grades with three or four classes each, so the school has 9 to 12 classes.
    void makeStructure()
    {
        const int schoolYear = demoSchoolYear(m_opt.today);
        for (int i = 0; i < int(kGrades.size()); ++i) {
            const QString code = QString::fromLatin1(kGrades[i].code);
            m_school.gradeNames.append({code, text(kGrades[i].name)});
            DemoGrade grade;
            grade.gradeCode = code;
            // Example: school year 2024 gives entry years 2024, 2023 and 2022 for the three
            // grades.
            grade.inYear = schoolYear - i;
            m_school.grades.append(grade);
            const int classCount = m_structure.between(3, 4);
            for (int c = 1; c <= classCount; ++c) {
                DemoClass klass;
                klass.inYear = grade.inYear;
                klass.gradeCode = code;
                // Class numbers padded to three digits: "001", "002", and so on.
                klass.classCode = QStringLiteral("%1").arg(c, 3, 10, QLatin1Char('0'));
                m_school.classes.append(klass);
            }
        }
        // The class name table is independent of the classes and always has ten rows.
        for (int c = 1; c <= kClassNameRows; ++c) {
            m_school.classNames.append(
                {QStringLiteral("%1").arg(c, 3, 10, QLatin1Char('0')), QString::number(c) + u"班"});
        }
        // A class or two with a name of its own; the others go by their number.
        QList<qsizetype> order;
        for (qsizetype i = 0; i < m_school.classes.size(); ++i) {
            order.append(i);
        }
        // The shuffled class indexes and the shuffled aliases pair up in order, so one or two
        // different classes get distinct names.
        m_structure.shuffle(order);
        QList<const char16_t*> aliases(std::begin(kAliasNames), std::end(kAliasNames));
        m_structure.shuffle(aliases);
        const int aliasCount = m_structure.between(1, 2);
        for (int i = 0; i < aliasCount; ++i) {
            m_school.classes[order[i]].aliasName = text(aliases[i]);
        }
    }

    void makeTeachers()
    {
        // Every class has its own head teacher, so there are at least as many teachers as classes.
        const int count =
            m_structure.between(std::max(kMinTeachers, int(m_school.classes.size())), kMaxTeachers);
        QSet<QString> names;
        // "admin" is reserved up front so no generated login takes the head of school's name.
        QSet<QString> logins{QStringLiteral("admin")};
        // Runs count + 1 times: indexes 0..count-1 teach, and the last entry is the admin.
        for (int i = 0; i <= count; ++i) {
            PersonName name;
            // Redraws until the full name differs from every earlier teacher's; pinyin alone may
            // still repeat.
            do {
                // About 60% of the teachers are women.
                name = adultName(m_names, m_names.chance(0.6));
            } while (names.contains(name.text));
            names.insert(name.text);
            DemoTeacher t;
            t.code = m_codes.guid();
            t.name = name.text;
            t.password = m_opt.password;
            if (i == count) {
                t.login = QStringLiteral("admin"); // the head of school
                t.userType = 1;
            } else {
                t.login = name.pinyin;
                // Example: a second "wangli" becomes "wangli2", a third "wangli3".
                for (int n = 2; logins.contains(t.login); ++n) {
                    t.login = name.pinyin + QString::number(n);
                }
                logins.insert(t.login);
            }
            m_school.teachers.append(t);
        }
    }

    // The admin is always the last teacher and takes no part in teaching.
    qsizetype teachingTeacherCount() const { return m_school.teachers.size() - 1; }

    void makeTeachings()
    {
        const auto& classes = m_school.classes;
        const qsizetype teacherCount = teachingTeacherCount();
        QList<qsizetype> heads;
        // A shuffled permutation of teacher indexes: class c's head teacher is heads[c], so no
        // teacher heads two classes.
        for (qsizetype i = 0; i < teacherCount; ++i) {
            heads.append(i);
        }
        m_structure.shuffle(heads);

        // links[t] = indexes of the classes teacher t teaches, head class first.
        QList<QList<qsizetype>> links(teacherCount);
        QList<QString> homeGrade(teacherCount);
        // The head class goes into links first and sets the teacher's home grade.
        for (qsizetype c = 0; c < classes.size(); ++c) {
            links[heads[c]].append(c);
            homeGrade[heads[c]] = classes[c].gradeCode;
        }
        for (qsizetype t = 0; t < teacherCount; ++t) {
            // Teachers who head no class get a random home grade.
            if (homeGrade[t].isEmpty()) {
                homeGrade[t] = QString::fromLatin1(kGrades[m_structure.between(0, 2)].code);
            }
            // Most teachers teach two or three classes of one grade, some reach into another.
            const int wanted = m_structure.between(2, 4);
            QList<qsizetype> same;
            QList<qsizetype> other;
            for (qsizetype c = 0; c < classes.size(); ++c) {
                if (!links[t].contains(c)) {
                    (classes[c].gradeCode == homeGrade[t] ? same : other).append(c);
                }
            }
            m_structure.shuffle(same);
            m_structure.shuffle(other);
            // Classes of the home grade come first, so other grades are used only once the home
            // grade is used up.
            const QList<qsizetype> candidates = same + other;
            for (qsizetype k = 0; links[t].size() < wanted && k < candidates.size(); ++k) {
                links[t].append(candidates[k]);
            }
        }
        // Every class gets at least two teachers; take them from those with the fewest classes.
        for (qsizetype c = 0; c < classes.size(); ++c) {
            auto teachersOf = [&] {
                int n = 0;
                for (const auto& l : links) {
                    n += l.contains(c) ? 1 : 0;
                }
                return n;
            };
            while (teachersOf() < 2) {
                qsizetype best = -1;
                // Picks the teacher with the fewest classes who doesn't teach c yet and has fewer
                // than four; on a tie the lowest index wins.
                for (qsizetype t = 0; t < teacherCount; ++t) {
                    if (!links[t].contains(c) && links[t].size() < 4 &&
                        (best < 0 || links[t].size() < links[best].size())) {
                        best = t;
                    }
                }
                // No teacher has room, so the class keeps fewer than two teachers rather than
                // looping forever.
                if (best < 0) {
                    break;
                }
                links[best].append(c);
            }
        }
        for (qsizetype t = 0; t < teacherCount; ++t) {
            for (const qsizetype c : links[t]) {
                DemoTeaching link;
                link.teacherCode = m_school.teachers[t].code;
                link.inYear = classes[c].inYear;
                link.gradeCode = classes[c].gradeCode;
                link.classCode = classes[c].classCode;
                // Only the link from a class to heads[c] is marked, so each class has exactly one
                // head teacher link.
                link.headTeacher = heads[c] == t;
                if (link.headTeacher) {
                    m_school.classes[c].headTeacherCode = link.teacherCode;
                }
                m_school.teachings.append(link);
            }
        }
    }

    void makeGradeLeaders()
    {
        QSet<QString> leading;
        for (DemoGrade& grade : m_school.grades) {
            // Leaders come from the grade's own teachers, head teachers first, one grade each
            // where possible.
            QList<QString> candidates;
            // Pass 0 takes head teachers not yet leading a grade, pass 1 any teacher of the grade
            // not yet leading, pass 2 any teacher of the grade; candidates.contains keeps each
            // teacher once.
            for (int pass = 0; pass < 3; ++pass) {
                for (const DemoTeaching& l : m_school.teachings) {
                    const bool fits = l.gradeCode == grade.gradeCode && l.inYear == grade.inYear &&
                                      !candidates.contains(l.teacherCode) &&
                                      (pass == 2 || !leading.contains(l.teacherCode)) &&
                                      (pass > 0 || l.headTeacher);
                    if (fits) {
                        candidates.append(l.teacherCode);
                    }
                }
            }
            if (candidates.isEmpty()) {
                continue;
            }
            // The leader is drawn from the first two candidates, which are head teachers whenever
            // the grade has two free ones.
            const qsizetype firstPass = std::min<qsizetype>(candidates.size(), 2);
            grade.teacherCode = candidates.value(m_structure.between(0, int(firstPass) - 1));
            candidates.removeOne(grade.teacherCode);
            // The sub-leader is the first remaining candidate, or an empty string when there was
            // only one.
            grade.subTeacherCode = candidates.value(0);
            leading.insert(grade.teacherCode);
            leading.insert(grade.subTeacherCode);
        }
    }

    void makeStudents()
    {
        // A separate Dice, so photo seeds don't depend on how many draws the structure used.
        Dice photoSeeds(mixSeed(m_opt.seed, PhotoStream));
        for (const DemoClass& klass : m_school.classes) {
            const int count = m_structure.between(40, 50);
            QSet<QString> names;
            QList<DemoStudent> roster;
            for (int i = 0; i < count; ++i) {
                DemoStudent s;
                // chance(0.52) picks a boy, so about 48% of students are girls.
                const bool girl = !m_names.chance(0.52);
                // Names are unique within a class only; two classes may share a name.
                do {
                    s.name = childName(m_names, girl).text;
                } while (names.contains(s.name));
                names.insert(s.name);
                s.sex = girl ? QStringLiteral("女") : QStringLiteral("男");
                roster.append(s);
            }
            // Class numbers as the roll was drawn up, not by sex or name.
            m_structure.shuffle(roster);
            for (int i = 0; i < roster.size(); ++i) {
                DemoStudent& s = roster[i];
                s.classNo = i + 1;
                // Two-digit roll number, e.g. class number 7 gives "07".
                s.no = QStringLiteral("%1").arg(s.classNo, 2, 10, QLatin1Char('0'));
                s.inYear = klass.inYear;
                s.gradeCode = klass.gradeCode;
                s.classCode = klass.classCode;
                // Example: entry year 2024, grade "0701", class "001", number "07" give code
                // "2024070100107".
                s.code = QString::number(klass.inYear) + klass.gradeCode + klass.classCode + s.no;
                // A few students have no photo yet: the client shows its placeholder for them.
                if (!m_structure.chance(0.025)) {
                    s.imgfile = s.code + u".jpg";
                }
            }
            m_school.students += roster;
        }
        // Makes sure at least one student in the whole school has no photo.
        if (std::all_of(m_school.students.cbegin(), m_school.students.cend(),
                        [](const DemoStudent& s) { return !s.imgfile.isEmpty(); })) {
            m_school.students[m_structure.between(0, int(m_school.students.size()) - 1)].imgfile.clear();
        }
        for (DemoStudent& s : m_school.students) {
            // next() is drawn for every student, with or without a photo, so portraits stay the
            // same when withPhotos or the missing-photo choices differ; the hash of the code ties
            // each seed to its student.
            const quint32 seed = mixSeed(photoSeeds.next(), stableHash(s.code));
            if (m_opt.withPhotos && !s.imgfile.isEmpty()) {
                s.photo = makeStudentPhoto(seed, s.sex == u"女", m_opt.photoSize);
            }
        }
        // Students were appended class by class in roster order, so each list is in class-number
        // order.
        for (qsizetype i = 0; i < m_school.students.size(); ++i) {
            m_classStudents[classKey(m_school.students[i].inYear, m_school.students[i].gradeCode,
                                     m_school.students[i].classCode)]
                .append(i);
        }
    }

    QDate historyStart() const
    {
        // September 1 of the current school year; the history never reaches into the previous
        // year.
        const QDate yearStart(demoSchoolYear(m_opt.today), 9, 1);
        // Example: today Wednesday 2024-10-16 with 2 weeks gives Sunday 2024-10-13 minus 14 days =
        // 2024-09-29, later than 2024-09-01; with 0 weeks it is this week's Sunday.
        return std::max(weekStart(m_opt.today).addDays(-7 * qint64(m_opt.weeks)), yearStart);
    }

    QDate firstSchoolDay() const
    {
        QDate d = historyStart();
        // Stops at today even when today is no school day, so the result never passes today.
        while (d < m_opt.today && !isSchoolDay(d)) {
            d = d.addDays(1);
        }
        return d;
    }

    void makeGroups()
    {
        // About half of the teachers' classes work in groups, made before the history starts.
        const QDateTime made(firstSchoolDay(), QTime(7, 30));
        for (qsizetype li = 0; li < m_school.teachings.size(); ++li) {
            // Each teaching link has a 50% chance of getting four to six groups.
            if (!m_structure.chance(0.5)) {
                continue;
            }
            const DemoTeaching& link = m_school.teachings[li];
            const int count = m_structure.between(4, 6);
            // 60% of group sets use numbered names, the rest fancy names from the shuffled table.
            const bool numbered = m_structure.chance(0.6);
            QList<const char16_t*> fancy(std::begin(kGroupNames), std::end(kGroupNames));
            m_structure.shuffle(fancy);
            QList<DemoGroup> groups;
            // All groups of one set share a creation time up to 20 minutes after 7:30.
            const QDateTime at = made.addSecs(m_structure.between(0, 20 * 60));
            for (int g = 0; g < count; ++g) {
                DemoGroup group;
                group.id = m_codes.guid();
                group.name = numbered ? QString(u"第" + QString::number(g + 1) + u"组") : text(fancy[g]);
                group.createDate = at;
                group.inYear = link.inYear;
                group.gradeCode = link.gradeCode;
                group.classCode = link.classCode;
                group.teacherCode = link.teacherCode;
                groups.append(group);
            }
            // Dealt like the random grouping does, so sizes differ by at most one; now and then a
            // newcomer is not in a group yet.
            QList<qsizetype> members =
                m_classStudents.value(classKey(link.inYear, link.gradeCode, link.classCode));
            m_structure.shuffle(members);
            // 30% of sets leave one or two students out of every group.
            const int left = m_structure.chance(0.3) ? m_structure.between(1, 2) : 0;
            for (qsizetype i = 0; i < members.size() - left; ++i) {
                // Dealt round-robin: 45 students into 5 groups gives 9 each; a member joins i /
                // count seconds after the first round, plus one second.
                groups[i % count].members.append(
                    {m_school.students[members[i]].code, at.addSecs(1 + i / count)});
            }
            // The groups of one link are stored contiguously, so the first index and the count
            // describe them all.
            m_linkGroups[li] = qsizetype(m_school.groups.size());
            m_school.groups += groups;
            m_linkGroupCount[li] = count;
        }
    }

    // Returns the group indexes for a teaching link, or an empty list when it has no groups.
    QList<qsizetype> groupsOf(qsizetype link) const
    {
        QList<qsizetype> result;
        const auto it = m_linkGroups.find(link);
        if (it != m_linkGroups.end()) {
            for (qsizetype g = 0; g < m_linkGroupCount.value(link); ++g) {
                result.append(it.value() + g);
            }
        }
        return result;
    }

    bool allowedAt(const QDateTime& when) const
    {
        // Days before today always count; on today only times before timeNow, unless timeNow is
        // invalid.
        return when.date() < m_opt.today || !m_opt.timeNow.isValid() || when.time() < m_opt.timeNow;
    }

    void makeHistory()
    {
        // Each student has a temperament: how often he or she is noticed, and how often for good.
        for (qsizetype i = 0; i < m_school.students.size(); ++i) {
            // Weight in 1..6 for how often the student is picked; 6 is six times as likely as 1.
            m_activity.append(m_history.between(1, 6));
            // Chance in [0.62, 0.95) that a record for this student is praise.
            m_goodness.append(0.62 + 0.33 * m_history.unit());
        }
        // Both ends are included, so today always gets a history day.
        for (QDate day = historyStart(); day <= m_opt.today; day = day.addDays(1)) {
            // Today is always a lesson day, a make-up day when it falls on a weekend or a holiday:
            // whoever tries the demo sees this week's points, even on a Sunday, when the week has
            // only just begun.
            if (!isSchoolDay(day) && day != m_opt.today) {
                continue;
            }
            // A teacher or a class holds at most one lesson per period per day.
            QSet<QString> busyTeacher; // teacher code + period
            QSet<QString> busyClass;   // class key + period
            for (const DemoClass& klass : m_school.classes) {
                // 85% of classes get a morning attendance by their head teacher, between 7:40 and
                // 8:05.
                if (m_history.chance(0.85)) {
                    takeAttendance(klass, klass.headTeacherCode,
                                   QDateTime(day, QTime(7, 40).addSecs(m_history.between(0, 25 * 60))));
                }
            }
            for (qsizetype li = 0; li < m_school.teachings.size(); ++li) {
                const DemoTeaching& link = m_school.teachings[li];
                // A head teacher's link gives a lesson on 85% of days, others on 60%; a quarter of
                // those days have two lessons.
                const int lessons =
                    m_history.chance(link.headTeacher ? 0.85 : 0.6) ? (m_history.chance(0.25) ? 2 : 1) : 0;
                const QString key = classKey(link.inYear, link.gradeCode, link.classCode);
                for (int n = 0; n < lessons; ++n) {
                    // Up to six tries at a free period; if all collide, that lesson is dropped.
                    for (int attempt = 0; attempt < 6; ++attempt) {
                        const int p = m_history.between(0, int(kPeriods.size()) - 1);
                        const QString tp = link.teacherCode + QString::number(p);
                        const QString cp = key + QString::number(p);
                        if (busyTeacher.contains(tp) || busyClass.contains(cp)) {
                            continue;
                        }
                        busyTeacher.insert(tp);
                        busyClass.insert(cp);
                        giveLesson(li, QDateTime(day, QTime(0, 0).addSecs(kPeriods[p] * 60)));
                        break;
                    }
                }
            }
        }
        // Records are appended lesson by lesson, not in time order; the stable sort orders them by
        // time and keeps generation order for equal times.
        std::stable_sort(
            m_school.records.begin(), m_school.records.end(),
            [](const DemoRecord& a, const DemoRecord& b) { return a.createDate < b.createDate; });
        std::stable_sort(
            m_school.attendance.begin(), m_school.attendance.end(),
            [](const DemoKqRecord& a, const DemoKqRecord& b) { return a.createDate < b.createDate; });
    }

    // Adds two to seven records to one lesson (eleven in a lively one), plus a rare attendance.
    void giveLesson(qsizetype li, const QDateTime& start)
    {
        const DemoTeaching& link = m_school.teachings[li];
        const QList<qsizetype>& students =
            m_classStudents[classKey(link.inYear, link.gradeCode, link.classCode)];
        const QList<qsizetype> groups = groupsOf(li);
        // 4% of lessons also take attendance, 30 seconds to 5 minutes after the start.
        if (m_history.chance(0.04)) {
            for (const DemoClass& klass : m_school.classes) {
                if (klass.inYear == link.inYear && klass.gradeCode == link.gradeCode &&
                    klass.classCode == link.classCode) {
                    takeAttendance(klass, link.teacherCode, start.addSecs(m_history.between(30, 300)));
                }
            }
        }
        int count = m_history.between(2, 7);
        if (m_history.chance(0.1)) {
            count += 4; // a lively lesson
        }
        for (int i = 0; i < count; ++i) {
            DemoRecord r;
            r.inYear = link.inYear;
            r.gradeCode = link.gradeCode;
            r.classCode = link.classCode;
            r.teacherCode = link.teacherCode;
            // Inside the 40-minute lesson: 1 minute to 39 minutes 59 seconds after the start.
            r.createDate = start.addSecs(m_history.between(60, 39 * 60 + 59));
            double praise = 0.85;
            // Below 0.05 the whole class, below 0.17 a group when the link has groups, otherwise
            // one student; without groups the 0.05–0.17 range also goes to a student.
            const double kind = m_history.unit();
            if (kind < 0.05) {
                r.objectType = QStringLiteral("C");
                r.objectCode = QStringLiteral("ALL");
            } else if (!groups.isEmpty() && kind < 0.17) {
                r.objectType = QStringLiteral("G");
                r.objectCode = m_school.groups[groups[m_history.between(0, int(groups.size()) - 1)]].id;
            } else {
                // Drawn by activity, so lively students collect most of the records.
                const qsizetype s =
                    students[m_history.weighted(students, [this](qsizetype x) { return m_activity[x]; })];
                r.objectType = QStringLiteral("S");
                r.objectCode = m_school.students[s].code;
                // Class and group records keep the praise chance of 0.85.
                praise = m_goodness[s];
            }
            const bool good = m_history.chance(praise);
            const ItemDef& item = good ? kPraiseItems[m_history.weighted(
                                             kPraiseItems, [](const ItemDef& d) { return d.weight; })]
                                       : kImproveItems[m_history.weighted(
                                             kImproveItems, [](const ItemDef& d) { return d.weight; })];
            r.itemName = text(item.name);
            r.itemType = good ? QStringLiteral("+") : QStringLiteral("-");
            // Improvement records store negative points; makeScores relies on this sign.
            r.itemValue = good ? item.value : -item.value;
            // The record is drawn even when it is later dropped, so timeNow does not shift the
            // draws of later records.
            if (allowedAt(r.createDate)) {
                m_school.records.append(r);
            }
        }
    }

    void takeAttendance(const DemoClass& klass, const QString& teacher, const QDateTime& when)
    {
        DemoKqRecord rec;
        rec.inYear = klass.inYear;
        rec.gradeCode = klass.gradeCode;
        rec.classCode = klass.classCode;
        rec.teacherCode = teacher;
        rec.kqDate = when.date();
        rec.createDate = when;
        // The class's students in class-number order, shared with makeStudents' index map.
        const QList<qsizetype>& students = m_classStudents[classKey(klass)];
        for (const qsizetype s : students) {
            const double r = m_history.unit();
            // Cumulative thresholds: 1.2% late, 0.5% absent, 1.0% leave, the rest present.
            const int state = r < 0.012 ? KqLate : r < 0.017 ? KqAbsent : r < 0.027 ? KqLeave : KqPresent;
            if (state != KqPresent) {
                // Only students not simply present get a detail line, timed 5 to 90 seconds before
                // the record.
                rec.details.append(
                    {m_school.students[s].code, state, when.addSecs(-m_history.between(5, 90))});
            }
        }
        // Attendance is saved only with at least one student who was not simply present.
        if (rec.details.isEmpty()) {
            // A random student marked late, so the record has the one detail line it needs to be
            // saved.
            const qsizetype s = students[m_history.between(0, int(students.size()) - 1)];
            rec.details.append({m_school.students[s].code, KqLate, when.addSecs(-m_history.between(5, 90))});
        }
        // Attendance is drawn in full before this check, as with records, so later draws don't
        // depend on timeNow.
        if (allowedAt(when)) {
            m_school.attendance.append(rec);
        }
    }

    // A parameter for this teacher wins at once; otherwise the last system value, or the built-in
    // default when there is none.
    int groupRule(const QString& teacher) const
    {
        QString system = QString::number(schoolparams::kDefaultGroupRule);
        for (const DemoParam& p : m_school.params) {
            if (p.paramId == schoolparams::kGroupRule) {
                if (p.userCode == teacher) {
                    return p.value.toInt();
                }
                if (p.userCode == schoolparams::kSystemUser) {
                    system = p.value;
                }
            }
        }
        return system.toInt();
    }

    void makeScores()
    {
        // Keyed by teacher code and student code run together.
        QHash<QString, qsizetype> rowOf; // teacher code + student code
        for (const DemoTeaching& link : m_school.teachings) {
            for (const qsizetype s : m_classStudents[classKey(link.inYear, link.gradeCode, link.classCode)]) {
                // One score row per teaching link and student of that class, both starting at
                // zero.
                rowOf.insert(link.teacherCode + m_school.students[s].code, m_school.scores.size());
                m_school.scores.append({link.teacherCode, m_school.students[s].code, 0, 0});
            }
        }
        QHash<QString, qsizetype> groupOf;
        for (qsizetype g = 0; g < m_school.groups.size(); ++g) {
            groupOf.insert(m_school.groups[g].id, g);
        }
        // Praise points add to the first total and improvement points to the second, so the second
        // total is zero or negative.
        auto add = [](int& by, int& pp, const DemoRecord& r) {
            (r.itemType == u"+" ? by : pp) += r.itemValue;
        };
        for (const DemoRecord& r : m_school.records) {
            QList<QString> students;
            if (r.objectType == u"S") {
                students.append(r.objectCode);
            } else if (r.objectType == u"C") {
                // A class record counts once for every student of the class.
                for (const qsizetype s : m_classStudents[classKey(r.inYear, r.gradeCode, r.classCode)]) {
                    students.append(m_school.students[s].code);
                }
            } else {
                DemoGroup& group = m_school.groups[groupOf.value(r.objectCode)];
                // Under group rule 1 the points stay with the group; otherwise each current member
                // gets them, and students left out of every group get none.
                if (groupRule(r.teacherCode) == 1) {
                    add(group.byScore, group.ppScore, r);
                } else {
                    for (const DemoGroupMember& m : group.members) {
                        students.append(m.studentCode);
                    }
                }
            }
            for (const QString& code : students) {
                // Every record's teacher teaches the record's class, so the teacher and student
                // pair has a row.
                DemoScore& row = m_school.scores[rowOf.value(r.teacherCode + code)];
                add(row.byScore, row.ppScore, r);
            }
        }
    }

    // References: Builder must not outlive the options or the school it fills.
    const DemoOptions& m_opt;
    DemoSchool& m_school;
    Dice m_names;
    Dice m_codes;
    Dice m_structure;
    Dice m_history;
    // Filled by makeStudents; read by groups, history and scores.
    QHash<QString, QList<qsizetype>> m_classStudents; // class key -> student indexes, by class number
    // Set only for links that got groups.
    QHash<qsizetype, qsizetype> m_linkGroups;         // teaching index -> first group index
    // Number of groups for a link, used together with m_linkGroups.
    QHash<qsizetype, qsizetype> m_linkGroupCount;
    // Per-student weight, same index as m_school.students.
    QList<int> m_activity;
    // Per-student praise chance, same index as m_school.students.
    QList<double> m_goodness;
};

} // namespace

int demoSchoolYear(const QDate& day)
{
    // September to December belong to the year itself, January to August to the year before: March
    // 2025 gives 2024.
    return day.month() >= 9 ? day.year() : day.year() - 1;
}

// Praise items come first, then improvement items, all with positive values and with their weights
// dropped.
QList<DemoItem> demoDefaultItems()
{
    QList<DemoItem> items;
    for (const ItemDef& d : kPraiseItems) {
        items.append({text(d.name), QStringLiteral("+"), d.value, QString::fromLatin1(d.image)});
    }
    for (const ItemDef& d : kImproveItems) {
        items.append({text(d.name), QStringLiteral("-"), d.value, QString::fromLatin1(d.image)});
    }
    return items;
}

// Every default parameter becomes a system-wide entry under kSystemUser, which groupRule falls
// back to.
QList<DemoParam> demoDefaultParams()
{
    QList<DemoParam> params;
    for (const schoolparams::Param& p : schoolparams::defaults())
        params.append({schoolparams::kSystemUser, p.id, p.value});
    return params;
}

Status checkDemoOptions(const DemoOptions& options)
{
    if (!options.today.isValid()) {
        return Error{QStringLiteral("演示学校需要一个有效的日期")};
    }
    // Exactly 11 characters, each an ASCII letter or digit.
    const bool codeOk = options.schoolCode.size() == 11 &&
                        std::all_of(options.schoolCode.cbegin(), options.schoolCode.cend(),
                                    [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); });
    if (!codeOk) {
        return Error{QStringLiteral("学校代码必须是 11 位字母或数字：") + options.schoolCode};
    }
    if (options.schoolName.trimmed().isEmpty()) {
        return Error{QStringLiteral("学校名称不能为空")};
    }
    // The history may reach back 0 to 26 weeks.
    if (options.weeks < 0 || options.weeks > 26) {
        return Error{QStringLiteral("历史周数必须在 0 到 26 之间")};
    }
    // Non-empty and made only of codes 33–126, so spaces and control characters fail.
    const bool passwordOk = !options.password.isEmpty() &&
                            std::all_of(options.password.cbegin(), options.password.cend(),
                                        [](QChar c) { return c.unicode() > 32 && c.unicode() < 127; });
    if (!passwordOk) {
        return Error{QStringLiteral("演示密码必须由可打印的 ASCII 字符组成")};
    }
    const QSize& s = options.photoSize;
    // Each side must be 16 to 1024 pixels.
    if (s.width() < 16 || s.height() < 16 || s.width() > 1024 || s.height() > 1024) {
        return Error{QStringLiteral("照片尺寸必须在 16 到 1024 像素之间")};
    }
    return Status::success();
}

Result<DemoSchool> generateDemoSchool(const DemoOptions& options)
{
    // Invalid options return the error without building anything.
    if (Status status = checkDemoOptions(options); !status) {
        return Error{status.error()};
    }
    DemoSchool school;
    // A temporary Builder fills the local school, which is then returned in the Result.
    Builder(options, school).run();
    return school;
}
