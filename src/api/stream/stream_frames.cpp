/*
 * Builds the client's outgoing frames and reads parts of incoming ones. Each encode function sets
 * one member of a fresh PbClientFrame and serializes it, while the other helpers inspect a decoded
 * PbServerFrame without changing it.
 */
#include "api/stream/stream_frames.h"

#include "api/runtime/pb_enum.h"

namespace pm::api {

QByteArray encodeHello(const QString& token, const QString& clientName) {
    PbClientFrame frame;
    frame.hello = PbHello{.token = token, .clientName = clientName};
    return frame.writeToBuffer();
}

QByteArray encodeSubscribe(const QString& channel) {
    PbClientFrame frame;
    frame.subscribe = PbSubscribe{.channel = channel};
    return frame.writeToBuffer();
}

QByteArray encodeUnsubscribe(const QString& channel) {
    PbClientFrame frame;
    frame.unsubscribe = PbUnsubscribe{.channel = channel};
    return frame.writeToBuffer();
}

QByteArray encodeRefresh(const QString& token) {
    PbClientFrame frame;
    frame.refresh = PbRefresh{.token = token};
    return frame.writeToBuffer();
}

QByteArray encodePing(std::int64_t clientTimeMs) {
    PbClientFrame frame;
    frame.ping = PbPing{.clientTimeMs = clientTimeMs};
    return frame.writeToBuffer();
}

bool isSnapshotFrame(const PbServerFrame& frame) {
    if (frame.marketSnapshot || frame.symbolSnapshot || frame.accountSnapshot) {
        return true;
    }
    const ChatFrameWire* chat = chatFrameOf(frame);
    return chat != nullptr && chat->kind == QStringLiteral("snapshot");
}

QString subscribeRefusalName(PbSubscribeRefusal reason) {
    // The length is passed explicitly, so the conversion does not depend on a terminating null
    // after the name.
    return QString::fromUtf8(enumName(reason).data(), static_cast<int>(enumName(reason).size()));
}

// Both the chat member and the frame inside it may be absent. The returned pointer refers into the
// argument, so it must not be used after that server frame is gone.
const ChatFrameWire* chatFrameOf(const PbServerFrame& frame) {
    if (!frame.chat || !frame.chat->frame) {
        return nullptr;
    }
    return &*frame.chat->frame;
}

AccountStateWire accountOfSnapshot(const PbAccountSnapshot& snapshot) {
    return snapshot.account.value_or(AccountStateWire{});
}

}  // namespace pm::api
