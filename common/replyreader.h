#pragma once

#include "datapacket.h"
#include "remoteprotocol.h"

#include <QByteArray>

#include <optional>

// Reads a successful reply straight from its CBOR bytes into values and rows.
//
// The general decoder builds a QCborValue of the whole payload first. For a reply of many rows
// that costs more than the rows themselves: Qt's CBOR parser turns every date-time text into a
// QDateTime and back into text, and every cell becomes a value twice. This reader takes the
// usual reply apart in one pass: "ok" true, a result and the arguments of the value kinds of
// docs/protocol.md, date-times in the writer's own form "yyyy-MM-ddTHH:mm:ss.zzz".
//
// Anything else (a failed call, another date-time form, unknown keys, a limit reached, a value
// the general decoder would refuse) gives no reply, and the caller takes the general decoder,
// which reads what it can and names what it refuses. What this reader returns is exactly what
// the general decoder returns for the same bytes.
namespace remoteprotocol {

// payload has passed frame::checkPayload.
std::optional<RemoteReply> usualReplyFromPayload(const QByteArray& payload,
                                                 const packetcodec::Limits& limits = {});

// The reply of a checked payload: the reader above, else the general decoder.
Result<RemoteReply> replyFromPayload(const QByteArray& payload, const packetcodec::Limits& limits = {});
// The same, taking the payload: a result that is one large byte string (a file's chunk) is handed
// out in the payload's own memory instead of being copied out of it.
Result<RemoteReply> replyFromPayload(QByteArray&& payload, const packetcodec::Limits& limits = {});

} // namespace remoteprotocol
