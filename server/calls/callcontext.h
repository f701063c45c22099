#pragma once

#include "datapacket.h"
#include "storage/storedtime.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>

class Database;

// What a remote call may be refused with. Thrown anywhere inside a handler; the dispatcher rolls
// the call's transaction back and sends the text to the client, which shows it after its own
// prefix ("保存数据发生错误：" + text). A handler is a long sequence of statements that can each
// fail, so throwing keeps every step's error path identical: nothing of the call is kept.
class CallError : public std::exception
{
public:
    explicit CallError(QString message)
        : m_message(std::move(message))
    {
    }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return "call refused"; }

private:
    QString m_message;
};

// The signed-in user behind a call.
struct UserInfo
{
    qint64 id = 0;
    QString code;  // teacher code (braced GUID text)
    QString login; // the name the user signs in with (the client's user identifier)
    QString name;
    int type = 0; // 1 = sees and writes the whole school
    QString schoolCode;
    QString schoolName;
    bool disabled = false;
};

struct ServiceSettings
{
    QString photoRoot; // folder holding the photo store (school/0/file)
    qint64 sessionIdleSeconds = 8 * 3600;
    qint64 maxPhotoBytes = 8 << 20;
    // Methods answered with an error without running (fault tests: a call that fails between
    // two steps of an operation).
    QStringList failCalls;
    // Methods that run and commit, but whose caller is answered with an error, as when the reply
    // is lost on its way (fault tests: a resend after a lost reply).
    QStringList loseReplies;
    // Methods answered as a server answers a method it does not have (tests of clients that fall
    // back to older calls).
    QStringList withoutMethods;
};

// One call being served: the database (inside the call's transaction), the caller and the
// arguments, which by-reference handlers may change.
class CallContext
{
public:
    CallContext(Database& database, const ServiceSettings& serviceSettings, QVariantList& args,
                QString method)
        : db(database)
        , settings(serviceSettings)
        , m_args(args)
        , m_method(std::move(method))
    {
    }

    Database& db;
    const ServiceSettings& settings;
    UserInfo user;
    QString sessionToken;

    const QString& method() const { return m_method; }
    int argCount() const { return int(m_args.size()); }

    // Typed access to argument i (0-based); a wrong kind is refused with a clear text.
    QString text(int i) const;
    qint64 integer(int i) const;
    Delta delta(int i) const;
    void setArg(int i, QVariant value) { m_args[checkedIndex(i)] = std::move(value); }

private:
    // A handler that reads past its method's argument count is refused rather than read beyond
    // the list: the count is the table's, the reads are the handler's.
    int checkedIndex(int i) const;

    QVariantList& m_args;
    QString m_method;
};

// Field definition shorthand for the packets the server builds.
inline FieldDef field(const QString& name, FieldType type, int size = 0)
{
    return FieldDef{name, type, size};
}

// A date argument "yyyy-MM-dd" (or empty); anything else is refused.
QString dateArgument(const QString& text, const QString& what);

// Builds a packet from query rows: column i fills field i, converted to the field's type.
DataPacket packetFromRows(QList<FieldDef> fields, const QList<QVariantList>& rows);

// Reading a row of a delta by field name.
class DeltaFields
{
public:
    explicit DeltaFields(const Delta& delta)
        : m_delta(delta)
    {
    }
    bool has(QStringView name) const { return m_delta.fieldIndex(name) >= 0; }
    QVariant value(const Row& row, QStringView name) const;
    QString text(const Row& row, QStringView name) const;
    // A null or missing integer reads as 0, as the client reads it; a non-number is refused.
    qint64 integer(const Row& row, QStringView name) const;
    QDateTime dateTime(const Row& row, QStringView name) const;

private:
    const Delta& m_delta;
};
