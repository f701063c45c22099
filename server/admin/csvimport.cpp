/*
 * Imports the students of one school from a UTF-8 CSV file with eight columns, plus optional photo
 * files named relative to that file. parse splits the text into records, keeping quoted commas and
 * line breaks and each record's starting line. importStudents then checks every row and collects
 * all problems before it touches the database. Only a fully valid file is written: inside one
 * transaction it creates missing grades and classes, inserts or updates students by code, and
 * copies photos into the photo store, and any DbError thrown there is reported as no student
 * imported.
 */
#include "csvimport.h"

#include "admin.h"
#include "photostore.h"
#include "storage/database.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

namespace csvimport {

// Reads one character at a time. Outside quotes, commas end a field, newlines end a record and
// carriage returns are dropped. Inside quotes every character is literal, and a doubled quote
// stands for one quote. A quote opens a quoted field only when nothing but spaces precedes it in
// the field; later quotes stay as text.
Result<QList<Record>> parse(const QString& text)
{
    QList<Record> out;
    Record current;
    QString fieldText;
    bool quoted = false;
    bool fieldStarted = false;
    // Counts newlines consumed so far, including those inside quoted fields, so each record's line
    // is where it begins; a record after a field spanning two lines is numbered two higher.
    int line = 1;
    current.line = 1;
    auto endField = [&] {
        current.fields.append(fieldText);
        fieldText.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        endField();
        // A record with one blank field, meaning an empty or all-space line, is dropped. A line of
        // only commas is kept because it has several fields.
        const bool blank = current.fields.size() == 1 && current.fields.first().trimmed().isEmpty();
        if (!blank)
            out.append(current);
        current = Record{};
        current.line = line;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    fieldText += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                fieldText += c;
            }
            continue;
        }
        // Clearing the text discards any spaces before the opening quote.
        if (c == u'"' && !fieldStarted && fieldText.trimmed().isEmpty()) {
            quoted = true;
            fieldStarted = true;
            fieldText.clear();
        } else if (c == u',') {
            endField();
        } else if (c == u'\r') {
            continue;
        } else if (c == u'\n') {
            ++line;
            endRecord();
        } else {
            fieldText += c;
            if (!c.isSpace())
                fieldStarted = true;
        }
    }
    // An unclosed quote fails the whole parse, naming the line where that record began.
    if (quoted)
        return Error{QStringLiteral("第 %1 行：引号没有结束").arg(current.line)};
    // Keeps a last record that lacks a final newline. Text that ends in a newline has nothing
    // pending here and adds no empty record.
    if (!fieldText.isEmpty() || !current.fields.isEmpty())
        endRecord();
    return out;
}

namespace {

struct StudentRow
{
    int line = 0;
    QString code;
    QString name;
    QString sex;
    int classNo = 0;
    QString photoSource;
    QString imgfile;
    qint64 year = 0;
    QString grade;
    QString cls;
};

// Accepts the two Chinese characters or F/M in any case and maps them to the Chinese form. Empty
// input is valid and gives an empty string; anything else sets ok to false.
QString normalisedSex(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t == u"女" || t.compare(u"F", Qt::CaseInsensitive) == 0)
        return QStringLiteral("女");
    if (t == u"男" || t.compare(u"M", Qt::CaseInsensitive) == 0)
        return QStringLiteral("男");
    if (t.isEmpty())
        return {};
    *ok = false;
    return {};
}

// Treats a record as a header when it has at least six fields and its sixth, the year column, is
// not a number. A row of column titles is therefore skipped, while a data row is kept.
bool isHeader(const Record& r)
{
    if (r.fields.size() < 6)
        return false;
    bool yearIsNumber = false;
    r.fields.at(5).trimmed().toLongLong(&yearIsNumber);
    return !yearIsNumber;
}

} // namespace

Result<Summary> importStudents(Database& db, const QString& school, const QString& csvPath,
                               const QString& photoRoot)
{
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("cannot read %1: %2").arg(csvPath, file.errorString())};
    // The 64 MB limit is checked before reading, so oversized files are never loaded.
    if (file.size() > 64 << 20)
        return Error{QStringLiteral("%1 is larger than 64 MB").arg(csvPath)};
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return Error{QStringLiteral("%1 is not UTF-8 text").arg(csvPath)};
    // A leading byte order mark is removed so it does not become part of the first code.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    auto records = parse(text);
    if (!records)
        return Error{records.error()};
    if (!records->isEmpty() && isHeader(records->first()))
        records->removeFirst();
    if (records->isEmpty())
        return Error{QStringLiteral("%1 holds no students").arg(csvPath)};

    const QDir csvDir = QFileInfo(csvPath).absoluteDir();
    QStringList errors;
    QList<StudentRow> rows;
    QSet<QString> codes;
    // Every row is checked and all problems are collected, so a single run reports them all.
    for (const Record& r : std::as_const(*records)) {
        auto bad = [&](const QString& what) {
            errors << QStringLiteral("第 %1 行：%2").arg(r.line).arg(what);
        };
        if (r.fields.size() != 8) {
            bad(QStringLiteral(
                    "应有 8 列（学号,姓名,性别,班内序号,照片文件,入学年份,年级代码,班级代码），实有 %1 列")
                    .arg(r.fields.size()));
            continue;
        }
        StudentRow s;
        s.line = r.line;
        s.code = r.fields.at(0).trimmed();
        s.name = r.fields.at(1).trimmed();
        bool ok = true;
        s.sex = normalisedSex(r.fields.at(2), &ok);
        // The code also becomes the photo file name, hence the plain-file-name and no-space rules
        // and the 30-character limit.
        if (s.code.isEmpty() || s.code.size() > 30 || !photostore::isPlainFileName(s.code) ||
            s.code.contains(u' '))
            bad(QStringLiteral("学号“%1”无效").arg(s.code));
        else if (codes.contains(s.code))
            bad(QStringLiteral("学号“%1”在文件中重复").arg(s.code));
        // Codes are inserted even when invalid, so the first valid occurrence passes and every
        // later one is reported as a duplicate.
        codes.insert(s.code);
        if (s.name.isEmpty() || s.name.size() > 50)
            bad(QStringLiteral("姓名不能为空，且不能超过 50 个字"));
        if (!ok)
            bad(QStringLiteral("性别“%1”无效（男、女或留空）").arg(r.fields.at(2).trimmed()));
        // ok is reused here because the sex check has already been consumed.
        s.classNo = r.fields.at(3).trimmed().toInt(&ok);
        if (!ok || s.classNo < 1 || s.classNo > 999)
            bad(QStringLiteral("班内序号“%1”无效").arg(r.fields.at(3).trimmed()));
        s.year = r.fields.at(5).trimmed().toLongLong(&ok);
        if (!ok || !admin::validYear(s.year))
            bad(QStringLiteral("入学年份“%1”无效").arg(r.fields.at(5).trimmed()));
        s.grade = r.fields.at(6).trimmed();
        if (!admin::validGradeCode(s.grade))
            bad(QStringLiteral("年级代码“%1”无效（1 到 4 位字母或数字）").arg(s.grade));
        s.cls = r.fields.at(7).trimmed();
        if (!admin::validClassCode(s.cls))
            bad(QStringLiteral("班级代码“%1”无效（1 到 3 位字母或数字）").arg(s.cls));
        // A photo path is resolved against the CSV's folder unless it is absolute. The stored name
        // is the student code plus the lower-cased suffix, so code 2023001 with Photo.JPG becomes
        // 2023001.jpg.
        const QString photo = r.fields.at(4).trimmed();
        if (!photo.isEmpty()) {
            const QFileInfo info(csvDir, photo);
            const QString suffix = info.suffix().toLower();
            static const QStringList kinds{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                           QStringLiteral("png"), QStringLiteral("gif"),
                                           QStringLiteral("bmp")};
            if (!info.isFile())
                bad(QStringLiteral("照片文件“%1”不存在").arg(photo));
            else if (!kinds.contains(suffix))
                bad(QStringLiteral("照片文件“%1”不是 JPEG、PNG、GIF 或 BMP 图片").arg(photo));
            else if (info.size() > 8 << 20)
                bad(QStringLiteral("照片文件“%1”超过 8 MB").arg(photo));
            else {
                s.photoSource = info.absoluteFilePath();
                s.imgfile = s.code + u'.' + suffix;
            }
        }
        rows.append(s);
    }
    if (!errors.isEmpty()) {
        // With more than 50 errors, the first 50 are kept and the rest are counted; 73 errors show
        // 50 lines and a note of 23 more.
        if (errors.size() > 50) {
            const int more = int(errors.size()) - 50;
            errors = errors.mid(0, 50);
            errors << QStringLiteral("……另有 %1 处错误").arg(more);
        }
        return Error{QStringLiteral("没有导入任何学生：\n") + errors.join(u'\n')};
    }

    Summary summary;
    try {
        inTransaction(db, true, [&] {
            // A missing school aborts the transaction before any row is written.
            if (db.scalar(QStringLiteral("SELECT 1 FROM schools WHERE code = ?"), {school}).isNull())
                throw DbError(QStringLiteral("no school with code \"%1\"").arg(school));
            for (const StudentRow& s : std::as_const(rows)) {
                // A class missing for the row's year, grade and class code is created together
                // with its grade. The grade insert ignores an existing grade, so several new
                // classes of one grade work, and each new class is counted only once.
                if (db.scalar(QStringLiteral("SELECT 1 FROM classes WHERE school_code = ? AND in_year = ?"
                                             " AND grade_code = ? AND class_code = ?"),
                              {school, s.year, s.grade, s.cls})
                        .isNull()) {
                    db.exec(QStringLiteral(
                                "INSERT INTO grades (school_code, grade_code, in_year) VALUES (?, ?, ?)"
                                " ON CONFLICT (school_code, grade_code, in_year) DO NOTHING"),
                            {school, s.grade, s.year});
                    db.exec(
                        QStringLiteral("INSERT INTO classes (school_code, in_year, grade_code, class_code)"
                                       " VALUES (?, ?, ?, ?)"),
                        {school, s.year, s.grade, s.cls});
                    ++summary.classesCreated;
                }
                // Students are matched by school and code: an existing student is updated,
                // otherwise a new one is inserted.
                const bool exists =
                    !db.scalar(QStringLiteral("SELECT 1 FROM students WHERE school_code = ? AND code = ?"),
                               {school, s.code})
                         .isNull();
                // The in-class number is zero-padded to two digits: 7 becomes 07, while 123 stays
                // 123.
                const QString sNo = QStringLiteral("%1").arg(s.classNo, 2, 10, QLatin1Char('0'));
                if (exists) {
                    // An empty imgfile, from a row without a photo, keeps the stored photo name.
                    // The value is bound twice because the CASE has two placeholders.
                    db.exec(
                        QStringLiteral("UPDATE students SET name = ?, sex = ?, class_no = ?, s_no = ?,"
                                       " imgfile = CASE WHEN ? = '' THEN imgfile ELSE ? END, in_year = ?,"
                                       " grade_code = ?, class_code = ? WHERE school_code = ? AND code = ?"),
                        {s.name, s.sex, s.classNo, sNo, s.imgfile, s.imgfile, s.year, s.grade, s.cls, school,
                         s.code});
                    ++summary.updated;
                } else {
                    db.exec(
                        QStringLiteral(
                            "INSERT INTO students (school_code, code, name, sex, class_no, s_no, imgfile,"
                            " in_year, grade_code, class_code) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {school, s.code, s.name, s.sex, s.classNo, sNo, s.imgfile, s.year, s.grade, s.cls});
                    ++summary.added;
                }
            }
            // Photos are copied inside the transaction: a failed copy refuses the whole file.
            for (const StudentRow& s : std::as_const(rows)) {
                if (s.photoSource.isEmpty())
                    continue;
                // The school's photo folder is created as needed.
                const QString target = photostore::filePath(photoRoot, school, s.imgfile);
                QDir().mkpath(QFileInfo(target).absolutePath());
                QFile in(s.photoSource);
                // A failed open leaves an empty array and an error on the file, which is then
                // reported with the row's line.
                const QByteArray photo = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
                if (in.error() != QFileDevice::NoError)
                    throw DbError(QStringLiteral("第 %1 行：照片无法读取：%2（%3）")
                                      .arg(s.line)
                                      .arg(s.photoSource, in.errorString()));
                if (const Status written = wholefile::write(target, photo); !written)
                    throw DbError(QStringLiteral("第 %1 行：照片无法写入照片库：%2（%3）")
                                      .arg(s.line)
                                      .arg(target, written.error()));
                ++summary.photos;
            }
        });
    } catch (const DbError& e) {
        // Every database or file failure inside the transaction arrives here as one message.
        return Error{QStringLiteral("没有导入任何学生：") + e.message()};
    }
    return summary;
}

} // namespace csvimport
