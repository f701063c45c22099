#pragma once

#include "remoteprotocol.h"

#include <QByteArray>

// Writes a reply's CBOR bytes in one pass: the same bytes as remoteprotocol::toCbor(reply).toCbor().
//
// Building a QCborValue of a reply of many rows costs more than the rows themselves: each
// date-time is formatted by Qt's general date formatter and then parsed back by QCborValue, and
// every cell is copied into the tree before it is written. Here text, integer and local
// date-time cells of data packets are written straight away; any other value goes through the
// general encoder and is written as it would be.
namespace remoteprotocol {

QByteArray replyPayload(const RemoteReply& reply);

} // namespace remoteprotocol
