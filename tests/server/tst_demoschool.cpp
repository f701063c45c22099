/*
 * Checks the demo school generator from many sides. options() builds DemoOptions from a seed, a
 * day and an optional time, with photos off. make() runs generateDemoSchool and ends the whole run
 * if it fails. Each slot then checks one property of the school it gets back. structure and
 * history share the rows from addSchoolRows, so the same six seed and date pairs test both the
 * layout and the record history. The other slots cover: equal output for equal options, groups,
 * score totals rebuilt from the records, headless JPEG photos, and refusal of bad options, where
 * checkDemoOptions and generateDemoSchool must report the same error.
 */
#include "demophotos.h"
#include "demoschool.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QtTest>
#include <QUuid>

// Runs without a GUI application on purpose: the server paints the photos headless.
class TestDemoSchool : public QObject
{
    Q_OBJECT

private:
    // Photos are switched off here, and only the slots that set withPhotos paint them. A default
    // QTime is null, and history then treats the whole of today as already past.
    static DemoOptions options(quint32 seed, QDate today, QTime now = {})
    {
        DemoOptions o;
        o.seed = seed;
        o.today = today;
        o.timeNow = now;
        o.withPhotos = false;
        return o;
    }

    // qFatal stops the whole test process, not just the current slot, so every caller can assume
    // it got a school. Moving the Result lets value() be taken from an rvalue.
    static DemoSchool make(const DemoOptions& o)
    {
        Result<DemoSchool> school = generateDemoSchool(o);
        if (!school) {
            qFatal("generateDemoSchool failed: %s", qPrintable(school.error()));
        }
        return std::move(school).value();
    }

    // Joins year, grade code and class code with commas into one lookup key, e.g. 2026, "0701",
    // "001" gives "2026,0701,001". The same key matches classes, teachings, students, records and
    // groups against each other.
    static QString key(int inYear, const QString& grade, const QString& klass)
    {
        return QString::number(inYear) + u',' + grade + u',' + klass;
    }

    // Accepts only the 38-character braced form that QUuid parses to a non-null id. The length
    // check rejects the 36-character unbraced form, and the brace checks reject other 38-character
    // strings.
    static bool isBracedGuid(const QString& s)
    {
        return s.size() == 38 && s.startsWith(u'{') && s.endsWith(u'}') && !QUuid::fromString(s).isNull();
    }

    // Each row pairs a date with the school year it must fall in. Dates from September on belong
    // to that calendar year, and earlier dates belong to the year before, e.g. 17 March 2027 gives
    // 2026 and 9 October 2025 gives 2025.
    static void addSchoolRows()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("schoolYear");
        // A null time: the whole of 12 December counts as past.
        QTest::newRow("December Saturday") << 1u << QDate(2026, 12, 12) << QTime() << 2026;
        QTest::newRow("spring Wednesday at ten") << 7u << QDate(2027, 3, 17) << QTime(10, 0) << 2026;
        // The day after 1 September, so history has only one earlier lesson day plus today.
        QTest::newRow("second day of the year") << 42u << QDate(2026, 9, 2) << QTime(15, 0) << 2026;
        // Falls inside 1 to 7 October, which history does not count as lesson days. Only today
        // itself may hold records that week.
        QTest::newRow("National Day week") << 99u << QDate(2025, 10, 9) << QTime() << 2025;
        // A week has only just begun on a Sunday; the demo's today still has its lessons.
        QTest::newRow("Sunday at ten") << 11u << QDate(2027, 1, 3) << QTime(10, 0) << 2026;
        // The day after 29 February in a leap year, still in school year 2027.
        QTest::newRow("leap 1 March") << 12u << QDate(2028, 3, 1) << QTime(9, 30) << 2027;
    }

private Q_SLOTS:
    // Two runs with the same seed and day must compare equal, photos included. Changing only the
    // seed must change the first teacher's code and at least one student name.
    void sameSeedAndDayGiveTheSameSchool()
    {
        DemoOptions o = options(5, QDate(2026, 12, 10), QTime(11, 0));
        o.withPhotos = true;
        const DemoSchool a = make(o);
        const DemoSchool b = make(o);
        QVERIFY(a == b);
        // The first student has photo bytes, so the equality above also covers painted photos.
        QVERIFY(!a.students.first().photo.isEmpty());

        o.seed = 6;
        const DemoSchool c = make(o);
        QVERIFY(c.teachers.first().code != a.teachers.first().code);
        // One end of the roster may match by chance, so only one of the two names has to differ.
        QVERIFY(c.students.first().name != a.students.first().name ||
                c.students.last().name != a.students.last().name);
    }

    void structure_data() { addSchoolRows(); }
    void structure()
    {
        QFETCH(quint32, seed);
        QFETCH(QDate, today);
        QFETCH(QTime, now);
        QFETCH(int, schoolYear);
        const DemoSchool s = make(options(seed, today, now));

        // The school code has 11 characters; badOptionsAreRefused refuses 10 and 12 as too short
        // and too long.
        QCOMPARE(s.code.size(), 11);
        QCOMPARE(demoSchoolYear(today), schoolYear);

        // Teachers: 8 to 12 who teach, then the head of school.
        QVERIFY(s.teachers.size() >= 9 && s.teachers.size() <= 13);
        // The sets catch duplicates: their sizes must equal the teacher count.
        QSet<QString> teacherCodes;
        QSet<QString> logins;
        for (const DemoTeacher& t : s.teachers) {
            QVERIFY2(isBracedGuid(t.code), qPrintable(t.code));
            QVERIFY(!t.name.isEmpty());
            QVERIFY(!t.password.isEmpty());
            QVERIFY(!t.login.isEmpty());
            // unicode() < 128 rules out letters and digits from other scripts that
            // isLetterOrNumber would accept, so logins stay plain ASCII letters and digits.
            for (const QChar c : t.login) {
                QVERIFY2(c.unicode() < 128 && c.isLetterOrNumber(), qPrintable(t.login));
            }
            teacherCodes.insert(t.code);
            logins.insert(t.login);
        }
        QCOMPARE(teacherCodes.size(), s.teachers.size());
        QCOMPARE(logins.size(), s.teachers.size());
        // The head of school is always the last entry, with login admin and userType 1. The loop
        // below gives every earlier teacher userType 0.
        QCOMPARE(s.teachers.last().login, QStringLiteral("admin"));
        QCOMPARE(s.teachers.last().userType, 1);
        for (qsizetype i = 0; i + 1 < s.teachers.size(); ++i) {
            QCOMPARE(s.teachers[i].userType, 0);
        }

        // Grades: three, the current school year's entries, a leader and a deputy from the grade.
        QCOMPARE(s.grades.size(), 3);
        // gradeNames runs parallel to grades: the same index has the same grade code.
        QCOMPARE(s.gradeNames.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const DemoGrade& g = s.grades[i];
            QCOMPARE(g.gradeCode.size(), 4);
            // Index 0 is the newest intake, e.g. school year 2026 gives in-years 2026, 2025 and
            // 2024.
            QCOMPARE(g.inYear, schoolYear - i);
            QVERIFY(g.current);
            QCOMPARE(s.gradeNames[i].gradeCode, g.gradeCode);
            // The leader and the deputy are different people. Each must have a teaching row in
            // that grade and year.
            QVERIFY(g.teacherCode != g.subTeacherCode);
            for (const QString& leader : {g.teacherCode, g.subTeacherCode}) {
                QVERIFY(std::any_of(s.teachings.cbegin(), s.teachings.cend(), [&](const DemoTeaching& l) {
                    return l.teacherCode == leader && l.gradeCode == g.gradeCode && l.inYear == g.inYear;
                }));
            }
        }

        // Classes: three or four a grade, each with its own head teacher.
        QHash<QString, int> perGrade;
        // heads collects distinct head teachers. If its size equals the class count, no teacher
        // heads two classes.
        QSet<QString> heads;
        QSet<QString> classes;
        for (const DemoClass& c : s.classes) {
            // Class codes have three characters, so student codes below can be cut into year,
            // grade and class.
            QCOMPARE(c.classCode.size(), 3);
            ++perGrade[c.gradeCode];
            heads.insert(c.headTeacherCode);
            classes.insert(key(c.inYear, c.gradeCode, c.classCode));
            QVERIFY(std::any_of(s.classNames.cbegin(), s.classNames.cend(),
                                [&](const DemoClassName& n) { return n.classCode == c.classCode; }));
            // Each class's head teacher must have a teaching row for that very class with the
            // headTeacher flag set.
            QVERIFY(std::any_of(s.teachings.cbegin(), s.teachings.cend(), [&](const DemoTeaching& l) {
                return l.headTeacher && l.teacherCode == c.headTeacherCode && l.classCode == c.classCode &&
                       l.gradeCode == c.gradeCode && l.inYear == c.inYear;
            }));
        }
        for (const int n : perGrade) {
            QVERIFY(n == 3 || n == 4);
        }
        QCOMPARE(heads.size(), s.classes.size());
        const auto aliases = std::count_if(s.classes.cbegin(), s.classes.cend(),
                                           [](const DemoClass& c) { return !c.aliasName.isEmpty(); });
        // At least one class has an alias, but fewer than half do. With 9 classes, 9 / 2 is 4 in
        // integer division, so 1 to 3 aliases pass.
        QVERIFY(aliases >= 1 && aliases < s.classes.size() / 2);

        // Every teacher teaches two to four classes that exist.
        for (qsizetype i = 0; i + 1 < s.teachers.size(); ++i) {
            // The loop stops before the last teacher, the head of school, who is not held to two
            // to four classes.
            const auto n =
                std::count_if(s.teachings.cbegin(), s.teachings.cend(),
                              [&](const DemoTeaching& l) { return l.teacherCode == s.teachers[i].code; });
            QVERIFY2(n >= 2 && n <= 4, qPrintable(s.teachers[i].name));
        }
        // Each teaching must name a class key collected above, so no lesson refers to a missing
        // class.
        for (const DemoTeaching& l : s.teachings) {
            QVERIFY(classes.contains(key(l.inYear, l.gradeCode, l.classCode)));
        }

        // Students: 40 to 50 a class, unique codes, class numbers 1..n, names unique in the class.
        QHash<QString, QList<const DemoStudent*>> byClass;
        QSet<QString> codes;
        for (const DemoStudent& st : s.students) {
            // The pointers point into s.students. s is const and outlives the hash, so they stay
            // valid. They are appended in list order, which the class-number check below relies
            // on.
            byClass[key(st.inYear, st.gradeCode, st.classCode)].append(&st);
            codes.insert(st.code);
            // These two strings are the only sex values allowed; the girl count below uses the
            // second one.
            QVERIFY(st.sex == u"男" || st.sex == u"女");
            QVERIFY(st.name.size() >= 2 && st.name.size() <= 4);
            // no is classNo padded to two digits, e.g. 7 becomes "07" and 41 stays "41".
            QCOMPARE(st.no, QStringLiteral("%1").arg(st.classNo, 2, 10, QLatin1Char('0')));
            // Student codes start with year, grade and class, e.g. "2026" + "0701" + "001".
            QVERIFY(st.code.startsWith(QString::number(st.inYear) + st.gradeCode + st.classCode));
            // A student has either no image file, or one named after the code with ".jpg" added.
            QVERIFY(st.imgfile.isEmpty() || st.imgfile == st.code + u".jpg");
            QVERIFY(st.photo.isEmpty()); // withPhotos is off
        }
        QCOMPARE(codes.size(), s.students.size());
        // There is one roster for each class.
        QCOMPARE(byClass.size(), s.classes.size());
        for (const auto& roster : byClass) {
            QVERIFY(roster.size() >= 40 && roster.size() <= 50);
            QSet<QString> names;
            for (qsizetype i = 0; i < roster.size(); ++i) {
                // Within a class, list order is class-number order: the i-th student of the roster
                // has classNo i + 1, so numbers run 1..n with no gaps.
                QCOMPARE(roster[i]->classNo, int(i + 1));
                names.insert(roster[i]->name);
            }
            QCOMPARE(names.size(), roster.size());
        }
        const auto girls = std::count_if(s.students.cbegin(), s.students.cend(),
                                         [](const DemoStudent& st) { return st.sex == u"女"; });
        // Girls must be strictly between a third and two thirds of all students, e.g. 400 students
        // need 134 to 266 girls.
        QVERIFY(girls > s.students.size() / 3 && girls < s.students.size() * 2 / 3);
        // At least one student has no image file, so clients also meet students without photos.
        QVERIFY(std::any_of(s.students.cbegin(), s.students.cend(),
                            [](const DemoStudent& st) { return st.imgfile.isEmpty(); }));

        // Items and parameters.
        QCOMPARE(s.items.size(), 30);
        // The first 22 items are praise, with images BY001..BY022. The last 8 are criticism, with
        // PP001..PP008. E.g. index 22 gives 22 - 21 = 1, so PP001.
        for (qsizetype i = 0; i < s.items.size(); ++i) {
            const DemoItem& item = s.items[i];
            const bool praise = i < 22;
            QCOMPARE(item.type, praise ? QStringLiteral("+") : QStringLiteral("-"));
            QCOMPARE(item.image, (praise ? QStringLiteral("BY%1") : QStringLiteral("PP%1"))
                                     .arg(praise ? i + 1 : i - 21, 3, 10, QLatin1Char('0')));
            QVERIFY(item.value >= 1 && item.value <= 5);
            // An item name is non-empty and at most 16 characters long.
            QVERIFY(!item.name.isEmpty() && item.name.size() <= 16);
        }
        // The parameters are exactly the defaults, so a demo school starts with the same settings
        // as a new one.
        QCOMPARE(s.params, demoDefaultParams());
    }

    void history_data() { addSchoolRows(); }
    void history()
    {
        QFETCH(quint32, seed);
        QFETCH(QDate, today);
        QFETCH(QTime, now);
        QFETCH(int, schoolYear);
        const DemoSchool s = make(options(seed, today, now));

        // taught holds teacher code plus class key for each teaching. A record or attendance sheet
        // passes only if its teacher teaches its class.
        QSet<QString> taught; // teacher + class key
        for (const DemoTeaching& l : s.teachings) {
            taught.insert(l.teacherCode + key(l.inYear, l.gradeCode, l.classCode));
        }
        QHash<QString, const DemoStudent*> students;
        for (const DemoStudent& st : s.students) {
            students.insert(st.code, &st);
        }
        QHash<QString, const DemoGroup*> groups;
        for (const DemoGroup& g : s.groups) {
            groups.insert(g.id, &g);
        }
        const QDate yearStart(schoolYear, 9, 1);
        // A time is valid if all of these hold: it is between 1 September of the school year and
        // today; it is on a lesson day; and, if it is today, it is before now. Lesson days are
        // weekdays outside 1 to 7 October, but today always counts, even on a Sunday. A null now
        // lets any time today pass.
        auto inHistory = [&](const QDateTime& t) {
            const bool lessonDay = t.date() == today || (t.date().dayOfWeek() <= 5 &&
                                                         !(t.date().month() == 10 && t.date().day() <= 7));
            return t.date() >= yearStart && t.date() <= today && lessonDay &&
                   (t.date() < today || !now.isValid() || t.time() < now);
        };
        // Whatever the weekday, the current week (from Sunday) already holds praise.
        const QDate weekStart = today.addDays(-(today.dayOfWeek() % 7));
        QVERIFY(std::any_of(s.records.cbegin(), s.records.cend(), [&](const DemoRecord& r) {
            return r.createDate.date() >= weekStart && r.itemType == u"+";
        }));

        // The history must not be empty, otherwise every check in the loop would pass without
        // checking anything.
        QVERIFY(!s.records.isEmpty());
        int praise = 0;
        QSet<QString> kinds;
        for (qsizetype i = 0; i < s.records.size(); ++i) {
            const DemoRecord& r = s.records[i];
            QVERIFY2(inHistory(r.createDate), qPrintable(r.createDate.toString(Qt::ISODate)));
            // Records are in time order; equal times are allowed.
            QVERIFY(i == 0 || s.records[i - 1].createDate <= r.createDate);
            const QString klass = key(r.inYear, r.gradeCode, r.classCode);
            QVERIFY(taught.contains(r.teacherCode + klass));
            // Praise must have a positive value and criticism a negative one. The ternary makes
            // any other itemType fail.
            QVERIFY(r.itemType == u"+" ? r.itemValue > 0 : r.itemType == u"-" && r.itemValue < 0);
            // The record must copy an existing item: same name, same type, and the item's value
            // with the record's sign taken off.
            QVERIFY(std::any_of(s.items.cbegin(), s.items.cend(), [&](const DemoItem& item) {
                return item.name == r.itemName && item.type == r.itemType && item.value == qAbs(r.itemValue);
            }));
            kinds.insert(r.objectType);
            praise += r.itemType == u"+" ? 1 : 0;
            // A student record must target a student of the record's own class.
            if (r.objectType == u"S") {
                const DemoStudent* st = students.value(r.objectCode);
                QVERIFY(st && key(st->inYear, st->gradeCode, st->classCode) == klass);
            } else if (r.objectType == u"G") {
                const DemoGroup* g = groups.value(r.objectCode);
                QVERIFY(g && g->teacherCode == r.teacherCode &&
                        key(g->inYear, g->gradeCode, g->classCode) == klass);
                // A group can only be scored at or after the time it was created.
                QVERIFY(g->createDate <= r.createDate);
            } else {
                QCOMPARE(r.objectType, QStringLiteral("C"));
                QCOMPARE(r.objectCode, QStringLiteral("ALL"));
            }
        }
        // More than two thirds of the records must be praise, e.g. 600 records need more than 400.
        QVERIFY(praise > s.records.size() * 2 / 3);
        // Only histories over 300 records must contain both whole-class and group records.
        if (s.records.size() > 300) {
            QVERIFY(kinds.contains(QStringLiteral("C")) && kinds.contains(QStringLiteral("G")));
        }

        // Attendance: details only for students of the class who were not simply present.
        QVERIFY(!s.attendance.isEmpty());
        for (const DemoKqRecord& k : s.attendance) {
            QVERIFY(inHistory(k.createDate));
            // The attendance date is the day the sheet was created.
            QCOMPARE(k.kqDate, k.createDate.date());
            const QString klass = key(k.inYear, k.gradeCode, k.classCode);
            QVERIFY(taught.contains(k.teacherCode + klass));
            // A sheet with no details is not allowed, because details list only the students who
            // were not simply present.
            QVERIFY(!k.details.isEmpty());
            QSet<QString> seen;
            for (const DemoKqDetail& d : k.details) {
                QVERIFY(d.state >= KqLate && d.state <= KqLeave);
                const DemoStudent* st = students.value(d.studentCode);
                QVERIFY(st && key(st->inYear, st->gradeCode, st->classCode) == klass);
                // Each student appears at most once on a sheet.
                QVERIFY(!seen.contains(d.studentCode));
                seen.insert(d.studentCode);
            }
        }
    }

    void groupsHoldStudentsOfTheirClassOnce()
    {
        const DemoSchool s = make(options(3, QDate(2026, 11, 20)));
        QHash<QString, const DemoStudent*> students;
        for (const DemoStudent& st : s.students) {
            students.insert(st.code, &st);
        }
        // Groups are bucketed by teacher code plus class key; each bucket is one teacher's
        // grouping of one class.
        QHash<QString, QList<const DemoGroup*>> sets; // teacher + class key
        QSet<QString> ids;
        for (const DemoGroup& g : s.groups) {
            QVERIFY(isBracedGuid(g.id));
            // Group ids must be unique across the whole school, not just within a class.
            QVERIFY(!ids.contains(g.id));
            ids.insert(g.id);
            QCOMPARE(g.image, QStringLiteral("group"));
            // A group name is non-empty and at most 30 characters long.
            QVERIFY(!g.name.isEmpty() && g.name.size() <= 30);
            sets[g.teacherCode + key(g.inYear, g.gradeCode, g.classCode)].append(&g);
        }
        QVERIFY(!sets.isEmpty());
        // Fewer buckets than teachings means some teacher and class pairs have no groups.
        QVERIFY(sets.size() < s.teachings.size()); // only some classes work in groups
        for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
            // A class that works in groups has four to six groups with that teacher.
            QVERIFY(it->size() >= 4 && it->size() <= 6);
            // placed makes sure a student is in at most one group of the bucket. Students outside
            // every group are allowed.
            QSet<QString> placed;
            for (const DemoGroup* g : *it) {
                QVERIFY(!g->members.isEmpty());
                for (const DemoGroupMember& m : g->members) {
                    const DemoStudent* st = students.value(m.studentCode);
                    QVERIFY(st);
                    QCOMPARE(g->teacherCode + key(st->inYear, st->gradeCode, st->classCode), it.key());
                    QVERIFY2(!placed.contains(m.studentCode), qPrintable(m.studentCode));
                    placed.insert(m.studentCode);
                }
            }
        }
    }

    // The totals must be what the server would get by applying the records one by one: a student
    // record to the student, a whole-class record to every student of the class, a group record
    // (group rule 0) to every member.
    void scoresFollowFromTheRecords()
    {
        // Seed 11 at noon on a Friday, so today's afternoon has no records yet.
        const DemoSchool s = make(options(11, QDate(2026, 12, 4), QTime(12, 0)));
        // Every teacher and student pair of a teaching starts at zero. The scores must therefore
        // list exactly these pairs, including students who were never scored.
        QHash<QString, QPair<int, int>> expected; // teacher + student
        for (const DemoTeaching& l : s.teachings) {
            for (const DemoStudent& st : s.students) {
                if (st.inYear == l.inYear && st.gradeCode == l.gradeCode && st.classCode == l.classCode) {
                    expected.insert(l.teacherCode + st.code, {0, 0});
                }
            }
        }
        // A praise value is added to first and a criticism value (negative) to second. A record
        // that reaches a pair outside every teaching fails the test.
        auto credit = [&](const QString& teacher, const QString& student, const DemoRecord& r) {
            QVERIFY(expected.contains(teacher + student));
            auto& e = expected[teacher + student];
            (r.itemType == u"+" ? e.first : e.second) += r.itemValue;
        };
        int wholeClass = 0;
        int group = 0;
        for (const DemoRecord& r : s.records) {
            if (r.objectType == u"S") {
                credit(r.teacherCode, r.objectCode, r);
            } else if (r.objectType == u"C") {
                ++wholeClass;
                for (const DemoStudent& st : s.students) {
                    if (st.inYear == r.inYear && st.gradeCode == r.gradeCode && st.classCode == r.classCode) {
                        credit(r.teacherCode, st.code, r);
                    }
                }
            } else {
                // Any other object type is taken as a group record and credited to each member of
                // the group with that id.
                ++group;
                for (const DemoGroup& g : s.groups) {
                    if (g.id == r.objectCode) {
                        for (const DemoGroupMember& m : g.members) {
                            credit(r.teacherCode, m.studentCode, r);
                        }
                    }
                }
            }
        }
        // Both whole-class and group records must occur, so the two crediting paths above are
        // really tested.
        QVERIFY(wholeClass > 0 && group > 0);
        QCOMPARE(s.scores.size(), expected.size());
        for (const DemoScore& score : s.scores) {
            // A missing pair gets {-1, 1}. No real total can equal that, because byScore is never
            // below 0 and ppScore never above 0, so the comparisons fail.
            const auto e = expected.value(score.teacherCode + score.studentCode, {-1, 1});
            QCOMPARE(score.byScore, e.first);
            QCOMPARE(score.ppScore, e.second);
            QVERIFY(score.byScore >= 0 && score.ppScore <= 0);
        }
        for (const DemoGroup& g : s.groups) {
            QCOMPARE(g.byScore, 0); // group rule 0: the members carry the points
            QCOMPARE(g.ppScore, 0);
        }
    }

    void photosAreDistinctJpegsOfTheRequestedSize_data()
    {
        // The sizes include 55 by 56, where neither side is a multiple of 8 and the sides differ.
        QTest::addColumn<QSize>("size");
        QTest::newRow("tile") << QSize(120, 150);
        QTest::newRow("small") << QSize(55, 56);
        QTest::newRow("large") << QSize(300, 375);
    }
    // Four seed and sex pairs must give four different JPEGs of exactly the requested size. The
    // same seed with the other sex also counts as different.
    void photosAreDistinctJpegsOfTheRequestedSize()
    {
        QFETCH(QSize, size);
        QList<QByteArray> photos;
        for (const auto& [seed, girl] : {std::pair{1u, false}, {2u, false}, {1u, true}, {77u, true}}) {
            const QByteArray jpeg = makeStudentPhoto(seed, girl, size);
            // Every JPEG file begins with the start-of-image marker FF D8, followed by the FF that
            // opens the next marker.
            QVERIFY(jpeg.startsWith("\xFF\xD8\xFF"));
            QBuffer buffer;
            buffer.setData(jpeg);
            QImageReader reader(&buffer);
            // QImageReader detects the format from the bytes in the buffer, since there is no file
            // name.
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            const QImage image = reader.read();
            QCOMPARE(image.size(), size);
            QVERIFY(!photos.contains(jpeg));
            photos.append(jpeg);
        }
        // Calling again with seed 2 and a boy must give exactly the same bytes as the second photo
        // above.
        QCOMPARE(makeStudentPhoto(2, false, size), photos[1]);
        // A size with zero width gives an empty result instead of an image.
        QVERIFY(makeStudentPhoto(2, false, QSize(0, 10)).isEmpty());
    }

    // With weeks at 0 and photos on, the school is built with photos. The checks here look only at
    // the students.
    void schoolPhotosDecodeAndDiffer()
    {
        DemoOptions o = options(8, QDate(2026, 10, 20));
        o.weeks = 0;
        o.withPhotos = true;
        const DemoSchool s = make(o);
        QSet<QByteArray> distinct;
        int withPhoto = 0;
        for (const DemoStudent& st : s.students) {
            // A student has photo bytes exactly when it has an image file name.
            QCOMPARE(st.photo.isEmpty(), st.imgfile.isEmpty());
            if (st.photo.isEmpty()) {
                continue;
            }
            ++withPhoto;
            distinct.insert(st.photo);
        }
        // Every photo must differ from every other: the set is as large as the number of students
        // with photos.
        QCOMPARE(distinct.size(), withPhoto);
        QImage first;
        QVERIFY(first.loadFromData(s.students.first().photo, "JPEG"));
        // photoSize is left at its default, and the photos come out 120 by 150, the same size as
        // the "tile" row above.
        QCOMPARE(first.size(), QSize(120, 150));
    }

    void badOptionsAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("no day") << "today"
                                << "";
        QTest::newRow("short school code") << "schoolCode"
                                           << "4403050000";
        QTest::newRow("long school code") << "schoolCode"
                                          << "440305000011";
        // An 11-character code that contains a backslash is refused even though its length is
        // right.
        QTest::newRow("code with a backslash") << "schoolCode"
                                               << "4403050\\001";
        QTest::newRow("blank name") << "schoolName"
                                    << "  ";
        QTest::newRow("negative weeks") << "weeks"
                                        << "-1";
        // 53 weeks is refused, as is any negative count.
        QTest::newRow("a year of weeks") << "weeks"
                                         << "53";
        QTest::newRow("password with a space") << "password"
                                               << "demo 1234";
        QTest::newRow("empty password") << "password"
                                        << "";
        // photoSize is handled by the final else branch and becomes 8 by 8.
        QTest::newRow("tiny photo") << "photoSize"
                                    << "8";
    }
    // Starts from options that pass and changes one field. checkDemoOptions must then refuse with
    // a message, and generateDemoSchool must fail with the same message.
    void badOptionsAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        DemoOptions o = options(1, QDate(2026, 12, 12));
        // The options pass before the change, so any refusal comes from the one field changed.
        QVERIFY(checkDemoOptions(o).ok());
        if (field == u"today") {
            // The value column is ignored for this row: today becomes a null date.
            o.today = QDate();
        } else if (field == u"schoolCode") {
            o.schoolCode = value;
        } else if (field == u"schoolName") {
            o.schoolName = value;
        } else if (field == u"weeks") {
            o.weeks = value.toInt();
        } else if (field == u"password") {
            o.password = value;
        } else {
            o.photoSize = QSize(value.toInt(), value.toInt());
        }
        const Status status = checkDemoOptions(o);
        QVERIFY(!status.ok());
        QVERIFY(!status.error().isEmpty());
        const Result<DemoSchool> school = generateDemoSchool(o);
        QVERIFY(!school.ok());
        QCOMPARE(school.error(), status.error());
    }
};

// Runs on QCoreApplication, with no GUI application, as the comment above the class asks.
QTEST_GUILESS_MAIN(TestDemoSchool)
#include "tst_demoschool.moc"
