/*
 * Turns remote requests and replies into CBOR maps and back, checking every key and value on the
 * way in. Encoding writes the version, the names, the session, the argument list and the indices
 * of by-reference arguments. Decoding goes through messageMap for the map's shape, then the
 * required helpers for each key, then valuesFromCbor, which hands each argument to packetcodec
 * with limits shrunk by the rows and cells already used. A reply carries a result and arguments
 * only when ok is true, and an error text otherwise.
 */
#include "remoteprotocol.h"

#include <QCborArray>
#include <QCborMap>
#include <QSet>
#include <QStringBuilder>

namespace {

// These texts are the wire keys: both ends look entries up by exactly these strings, so changing
// one changes the format.
const QString kVersion = QStringLiteral("v");
const QString kObject = QStringLiteral("object");
const QString kMethod = QStringLiteral("method");
const QString kArgs = QStringLiteral("args");
const QString kByRef = QStringLiteral("byref");
const QString kSession = QStringLiteral("session");
const QString kOk = QStringLiteral("ok");
const QString kResult = QStringLiteral("result");
const QString kError = QStringLiteral("error");

// Keys that a peer of another version may add are ignored; every key must still be text and
// appear once, so that no two readers disagree on which entry counts. Error texts name no
// context: the caller says whether a request or a reply was wrong.
Result<QCborMap> messageMap(const QCborValue& value)
{
    if (!value.isMap())
        return Error{QStringLiteral("map expected")};
    const QCborMap map = value.toMap();
    // Duplicates are found by the key's text, so no two readers can disagree on which entry
    // counts. A map whose keys are all distinct text is returned unchanged, unknown keys included.
    QSet<QString> keys;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!it.key().isString())
            return Error{QStringLiteral("keys must be text")};
        const QString key = it.key().toString();
        if (keys.contains(key))
            return Error{QStringLiteral("duplicate key \"") % key % QLatin1Char('"')};
        keys.insert(key);
    }
    return map;
}

Result<QCborValue> required(const QCborMap& map, const QString& key)
{
    if (!map.contains(key))
        return Error{QStringLiteral("missing \"") % key % QLatin1Char('"')};
    return map.value(key);
}

Result<QString> requiredText(const QCborMap& map, const QString& key, int maxLength, bool allowEmpty)
{
    auto v = required(map, key);
    if (!v)
        return Error{v.error()};
    if (!v->isString())
        return Error{QLatin1Char('"') % key % QStringLiteral("\" must be text")};
    QString text = v->toString();
    // Length counts the QString's UTF-16 units: with a limit of 256, a 256-unit name passes and a
    // 257-unit one fails. The empty check comes after, so an empty session passes when allowEmpty
    // is set.
    if (text.size() > maxLength)
        return Error{QLatin1Char('"') % key % QStringLiteral("\" longer than %1 characters").arg(maxLength)};
    if (!allowEmpty && text.isEmpty())
        return Error{QLatin1Char('"') % key % QStringLiteral("\" is empty")};
    return text;
}

Result<QCborArray> requiredArray(const QCborMap& map, const QString& key)
{
    auto v = required(map, key);
    if (!v)
        return Error{v.error()};
    if (!v->isArray())
        return Error{QLatin1Char('"') % key % QStringLiteral("\" must be an array")};
    QCborArray array = v->toArray();
    // Both args and byref are capped at MaxArguments entries, which also bounds how many
    // by-reference indices a request can list.
    if (array.size() > remoteprotocol::MaxArguments)
        return Error{QLatin1Char('"') % key %
                     QStringLiteral("\" holds more than %1 values").arg(remoteprotocol::MaxArguments)};
    return array;
}

// Rows and cells a decoded value holds, as the packet codec counts them against its limits.
std::pair<qint64, qint64> rowsAndCells(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<DataPacket>()) {
        const auto* p = static_cast<const DataPacket*>(v.constData());
        return {p->rows.size(), p->rows.size() * p->fields.size()};
    }
    if (v.metaType() == QMetaType::fromType<Delta>()) {
        const auto* d = static_cast<const Delta*>(v.constData());
        // A modification counts as two rows. Example: 3 inserts, 2 modifications and 1 deletion
        // give 3 + 4 + 1 = 8 rows, and with 4 fields 32 cells.
        const qint64 rows = d->inserts.size() + 2 * d->modifications.size() + d->deletions.size();
        return {rows, rows * d->fields.size()};
    }
    return {0, 0};
}

// The row and cell limits hold for all values of a message together: otherwise every argument
// could carry a packet at the limit.
Result<QVariantList> valuesFromCbor(const QCborArray& array, const packetcodec::Limits& limits)
{
    QVariantList values;
    values.reserve(array.size());
    // left is the budget still open to later arguments. Example: with limits of 1000 rows, a first
    // packet of 600 rows leaves 400, so a second packet of 500 rows fails, although either would
    // fit alone.
    packetcodec::Limits left = limits;
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto v = packetcodec::valueFromCbor(array.at(i), left);
        if (!v) {
            // The note on shared limits is added only when an earlier argument has already used
            // rows or cells. A failure of the first argument, or one after scalar-only arguments,
            // keeps the codec's text alone.
            const bool shared = left.maxRows != limits.maxRows || left.maxCells != limits.maxCells;
            return Error{QStringLiteral("argument %1: ").arg(i + 1) % v.error() %
                         (shared
                              ? QStringLiteral(" (the limits of %1 rows and %2 cells hold for all arguments "
                                               "together)")
                                    .arg(limits.maxRows)
                                    .arg(limits.maxCells)
                              : QString())};
        }
        const auto [rows, cells] = rowsAndCells(*v);
        left.maxRows -= rows;
        left.maxCells -= cells;
        values.append(std::move(v).value());
    }
    return values;
}

QCborArray valuesToCbor(const QVariantList& values)
{
    QCborArray out;
    for (const QVariant& v : values)
        out.append(packetcodec::valueToCbor(v));
    return out;
}

} // namespace

namespace remoteprotocol {

QCborValue toCbor(const RemoteRequest& request)
{
    QCborArray byRef;
    // Bounded by both lists: flags beyond the arguments add nothing. Only true flags travel, as
    // argument indices: flags {false, true, true} give [1, 2].
    for (qsizetype i = 0; i < request.args.size() && i < request.byRef.size(); ++i) {
        if (request.byRef.at(i))
            byRef.append(qint64(i));
    }
    QCborMap map;
    map.insert(kVersion, Version);
    map.insert(kObject, request.object);
    map.insert(kMethod, request.method);
    map.insert(kArgs, valuesToCbor(request.args));
    map.insert(kByRef, byRef);
    map.insert(kSession, request.session);
    return map;
}

Result<RemoteRequest> requestFromCbor(const QCborValue& value, const packetcodec::Limits& limits)
{
    auto map = messageMap(value);
    if (!map)
        return Error{map.error()};
    auto version = required(*map, kVersion);
    if (!version)
        return Error{version.error()};
    // The version must be an integer equal to Version: 2, 1.0 or the text 1 is refused and shown
    // in diagnostic notation.
    if (!version->isInteger() || version->toInteger() != Version)
        return Error{QStringLiteral("unsupported protocol version ") % version->toDiagnosticNotation()};

    RemoteRequest request;
    auto object = requiredText(*map, kObject, MaxNameLength, false);
    if (!object)
        return Error{object.error()};
    request.object = std::move(object).value();
    auto method = requiredText(*map, kMethod, MaxNameLength, false);
    if (!method)
        return Error{method.error()};
    request.method = std::move(method).value();
    // Unlike the object and method names, the session may be empty, as it is before sign-in. Its
    // bound is MaxSessionLength rather than MaxNameLength.
    auto session = requiredText(*map, kSession, MaxSessionLength, true);
    if (!session)
        return Error{session.error()};
    request.session = std::move(session).value();

    auto args = requiredArray(*map, kArgs);
    if (!args)
        return Error{args.error()};
    auto values = valuesFromCbor(*args, limits);
    if (!values)
        return Error{values.error()};
    request.args = std::move(values).value();

    // byref is read after args because its indices are checked against the decoded argument count.
    auto byRef = requiredArray(*map, kByRef);
    if (!byRef)
        return Error{byRef.error()};
    // Each index must name an argument and appear only once. Example: with 3 arguments, [0, 2]
    // gives flags {true, false, true}; [3] or [-1] is out of range, and [1, 1] is refused as given
    // twice.
    request.byRef = QList<bool>(request.args.size(), false);
    for (const QCborValue& index : *byRef) {
        if (!index.isInteger() || index.toInteger() < 0 || index.toInteger() >= request.args.size())
            return Error{QStringLiteral("by-reference index ") % index.toDiagnosticNotation() %
                         QStringLiteral(" does not name one of the %1 arguments").arg(request.args.size())};
        bool& flag = request.byRef[qsizetype(index.toInteger())];
        if (flag)
            return Error{QStringLiteral("by-reference index %1 given twice").arg(index.toInteger())};
        flag = true;
    }
    return request;
}

QCborValue toCbor(const RemoteReply& reply)
{
    QCborMap map;
    map.insert(kOk, reply.ok);
    // A failed reply carries only ok and error. result and args are written only on success, which
    // is what replyFromCbor reads.
    if (reply.ok) {
        map.insert(kResult, packetcodec::valueToCbor(reply.result));
        map.insert(kArgs, valuesToCbor(reply.args));
    } else {
        map.insert(kError, reply.error);
    }
    return map;
}

Result<RemoteReply> replyFromCbor(const QCborValue& value, const packetcodec::Limits& limits)
{
    auto map = messageMap(value);
    if (!map)
        return Error{map.error()};
    auto ok = required(*map, kOk);
    if (!ok)
        return Error{ok.error()};
    if (!ok->isBool())
        return Error{QStringLiteral("\"ok\" must be a boolean")};

    RemoteReply reply;
    reply.ok = ok->toBool();
    // On failure only error is read: result and args, if present, are ignored, and the reply's
    // args stay empty. The error may be empty but no longer than the packet text limit.
    if (!reply.ok) {
        auto error = requiredText(*map, kError, limits.maxTextLength, true);
        if (!error)
            return Error{error.error()};
        reply.error = std::move(error).value();
        return reply;
    }

    auto result = required(*map, kResult);
    if (!result)
        return Error{result.error()};
    auto resultValue = packetcodec::valueFromCbor(*result, limits);
    if (!resultValue)
        return Error{QStringLiteral("result: ") % resultValue.error()};
    reply.result = std::move(resultValue).value();

    auto args = requiredArray(*map, kArgs);
    if (!args)
        return Error{args.error()};
    auto values = valuesFromCbor(*args, limits);
    if (!values)
        return Error{values.error()};
    reply.args = std::move(values).value();
    return reply;
}

} // namespace remoteprotocol
