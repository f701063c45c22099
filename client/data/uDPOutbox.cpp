/*
 * Keeps evaluation records in a SQLite file until the server accepts them. Each instance registers
 * its own uniquely named Qt SQL connection. open() sets up that connection and the table on first
 * use, every other method calls it first, and m_open makes later calls skip the setup. add inserts
 * a row; pending and pendingCount read the rows whose set_aside is still NULL; remove deletes
 * acknowledged keys in one transaction; setAside marks refused rows so they stay in the file but
 * are no longer returned. Failures come back as Status errors that carry the file path through
 * fail.
 */
#include "uDPOutbox.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// add writes dates in this format and pending parses them back with the same one. A row written in
// any other format comes back as an invalid QDateTime.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

} // namespace

TDPOutbox::TDPOutbox(QString path)
    : m_path(std::move(path))
    , m_connection(QStringLiteral("dpoutbox-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

TDPOutbox::~TDPOutbox()
{
    // The name is only registered once open() has called addDatabase. An outbox that was never
    // opened has nothing to close or remove.
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        // The handle from the previous line was a temporary and is already gone, so no copy here
        // keeps the connection in use while it is removed.
        QSqlDatabase::removeDatabase(m_connection);
    }
}

Status TDPOutbox::fail(const QString& what) const
{
    // The path is appended in native separators inside full-width parentheses. For example,
    // message "X" with path C:/a/b.db gives "X（C:\a\b.db）" on Windows.
    return Error{QStringLiteral("%1（%2）").arg(what, QDir::toNativeSeparators(m_path))};
}

Status TDPOutbox::open()
{
    // Nothing resets m_open. After one successful setup, the connection stays open for the life of
    // the object.
    if (m_open)
        return {};
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // stops here.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return fail(QStringLiteral("无法创建待上传点评的文件夹"));
    // A failed earlier attempt leaves the name registered. It is reused here instead of calling
    // addDatabase twice with the same name.
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
                          ? QSqlDatabase::database(m_connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open())
        return fail(QStringLiteral("无法打开待上传点评：") + db.lastError().text());
    QSqlQuery q(db);
    // A record counts as kept only once it is on the disk.
    for (const QString& sql :
         {QStringLiteral("PRAGMA synchronous = FULL"),
          QStringLiteral(
              "CREATE TABLE IF NOT EXISTS outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
              " record_key TEXT NOT NULL UNIQUE, school_code TEXT, in_year INTEGER, grade_code TEXT,"
              " class_code TEXT, item_name TEXT, item_type TEXT, item_value INTEGER,"
              " object_type TEXT, object_code TEXT, teacher_code TEXT, create_date TEXT,"
              " set_aside TEXT)")}) {
        // If either statement fails, the database is closed and m_open stays false, so the next
        // call runs the whole setup again.
        if (!q.exec(sql)) {
            const QString reason = q.lastError().text();
            db.close();
            return fail(QStringLiteral("待上传点评文件无法使用：") + reason);
        }
    }
    m_open = true;
    return {};
}

Status TDPOutbox::add(const TPendingRecord& r)
{
    // Opening here means the folder, the file and the table are first created when a record is
    // given.
    if (Status s = open(); !s)
        return s;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO outbox (record_key, school_code, in_year, grade_code, class_code,"
                             " item_name, item_type, item_value, object_type, object_code, teacher_code,"
                             " create_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The bind order must match the column list of the INSERT. set_aside is not bound, so a new
    // row starts as NULL and counts as pending.
    for (const QVariant& v :
         QVariantList{r.key, r.schoolCode, r.year, r.gradeCode, r.classCode, r.itemName, r.itemType, r.value,
                      r.objectType, r.objectCode, r.teacherCode, r.createDate.toString(kDateFormat)})
        q.addBindValue(v);
    // record_key is UNIQUE. Adding a key that is already stored fails with a constraint error and
    // leaves the stored row unchanged.
    if (!q.exec())
        return fail(QStringLiteral("点评无法记入待上传点评：") + q.lastError().text());
    return {};
}

Result<QList<TPendingRecord>> TDPOutbox::pending()
{
    // With no file and no earlier open, an empty list is returned. Calling open() here would
    // create the folder and an empty database just to read nothing.
    if (!m_open && !QFileInfo::exists(m_path))
        return QList<TPendingRecord>{}; // nothing was ever given on this computer
    if (Status s = open(); !s)
        return Error{s.error()};
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // seq is an AUTOINCREMENT key, so ordering by it returns rows in the order add stored them,
    // oldest first.
    if (!q.exec(QStringLiteral("SELECT record_key, school_code, in_year, grade_code, class_code, item_name,"
                               " item_type, item_value, object_type, object_code, teacher_code, create_date"
                               " FROM outbox WHERE set_aside IS NULL ORDER BY seq")))
        return Error{fail(QStringLiteral("待上传点评无法读取：") + q.lastError().text()).error()};
    QList<TPendingRecord> records;
    while (q.next()) {
        TPendingRecord r;
        r.key = q.value(0).toString();
        r.schoolCode = q.value(1).toString();
        r.year = q.value(2).toInt();
        r.gradeCode = q.value(3).toString();
        r.classCode = q.value(4).toString();
        r.itemName = q.value(5).toString();
        r.itemType = q.value(6).toString();
        r.value = q.value(7).toInt();
        r.objectType = q.value(8).toString();
        r.objectCode = q.value(9).toString();
        r.teacherCode = q.value(10).toString();
        // A stored date that does not match kDateFormat yields an invalid QDateTime, not an error.
        r.createDate = QDateTime::fromString(q.value(11).toString(), kDateFormat);
        records.append(r);
    }
    return records;
}

int TDPOutbox::pendingCount()
{
    // This uses the same no-file shortcut as pending. Here a failed open or query also returns 0,
    // so zero does not tell an empty outbox from an unreadable one.
    if (!QFileInfo::exists(m_path) && !m_open)
        return 0; // nothing was ever given on this computer: no file to make
    if (!open())
        return 0;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM outbox WHERE set_aside IS NULL")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

Status TDPOutbox::remove(const QStringList& keys)
{
    // An empty list succeeds without opening, so no file is created.
    if (keys.isEmpty())
        return {};
    if (Status s = open(); !s)
        return s;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // All deletes run in one transaction. If a statement fails, the rollback keeps every row. A
    // key with no matching row deletes nothing and is not an error.
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM outbox WHERE record_key = ?"));
    for (const QString& key : keys) {
        q.addBindValue(key);
        if (!q.exec()) {
            const QString reason = q.lastError().text();
            db.rollback();
            return fail(QStringLiteral("待上传点评无法更新：") + reason);
        }
    }
    if (!db.commit())
        return fail(QStringLiteral("待上传点评无法更新：") + db.lastError().text());
    return {};
}

Status TDPOutbox::setAside(const QString& key, const QString& reason)
{
    if (Status s = open(); !s)
        return s;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE outbox SET set_aside = ? WHERE record_key = ?"));
    // A non-NULL set_aside is what drops a row from pending. An empty reason is stored as "?" so
    // the kept reason is never blank.
    q.addBindValue(reason.isEmpty() ? QStringLiteral("?") : reason);
    q.addBindValue(key);
    // A key that matches no row updates nothing and still returns success.
    if (!q.exec())
        return fail(QStringLiteral("待上传点评无法更新：") + q.lastError().text());
    return {};
}
