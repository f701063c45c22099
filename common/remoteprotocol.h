#pragma once

#include "datapacket.h"
#include "result.h"

#include <QCborValue>
#include <QList>
#include <QString>
#include <QVariant>

// The late-bound remote call as it travels in one frame each way (docs/protocol.md).

struct RemoteRequest
{
    QString object;    // "QuorixDPQuery.DPQuery", "QuorixDPUpdate.DPUpdate", ...
    QString method;    // "QDPItems", ...
    QVariantList args; // positional arguments: see packetcodec::valueToCbor for the kinds
    QList<bool> byRef; // one flag per argument: the server returns its final value
    QString session;   // session token from sign-in; empty before sign-in
};

struct RemoteReply
{
    bool ok = false;
    QVariant result;   // null when the method returns nothing (or a null packet)
    QVariantList args; // final value of every argument (by-reference ones may have changed)
    QString error;     // the failure's own text when !ok
};

namespace remoteprotocol {

inline constexpr qint64 Version = 1;
// Bounds on what a request or reply may carry beyond packetcodec::Limits.
inline constexpr int MaxArguments = 256;
inline constexpr int MaxNameLength = 256;     // object and method names
inline constexpr int MaxSessionLength = 1024; // session token

// Decoding validates every key and value; the error text says what is wrong and where
// ("argument 2: unsupported value: map"), the caller adds whether a request or a reply was wrong.
QCborValue toCbor(const RemoteRequest& request);
Result<RemoteRequest> requestFromCbor(const QCborValue& value, const packetcodec::Limits& limits = {});

QCborValue toCbor(const RemoteReply& reply);
Result<RemoteReply> replyFromCbor(const QCborValue& value, const packetcodec::Limits& limits = {});

} // namespace remoteprotocol
