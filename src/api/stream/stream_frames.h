#pragma once

// The stream session's and hub's view of the live-stream records: the client frames it sends,
// and the questions it asks of a server frame.

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "api/generated/records.h"

namespace pm::api {

QByteArray encodeHello(const QString& token, const QString& clientName);
QByteArray encodeSubscribe(const QString& channel);
QByteArray encodeUnsubscribe(const QString& channel);
QByteArray encodeRefresh(const QString& token);
QByteArray encodePing(std::int64_t clientTimeMs);

// A market, symbol or account snapshot, or a chat frame of kind "snapshot"; the sequence rule
// applies to every other data frame.
bool isSnapshotFrame(const PbServerFrame& frame);

// The member name of a refusal ("unknownSymbol"), as the refusal error's text carries it.
QString subscribeRefusalName(PbSubscribeRefusal reason);

// The chat frame a server frame carries, or null.
const ChatFrameWire* chatFrameOf(const PbServerFrame& frame);

// The account of a snapshot: every field at its default when the snapshot carries none.
AccountStateWire accountOfSnapshot(const PbAccountSnapshot& snapshot);

}  // namespace pm::api
