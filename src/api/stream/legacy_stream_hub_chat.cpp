// The chat room ("chat"): a snapshot of the room's items once it is known, then every server
// frame forwarded as it comes, as ChatFrameWire frames.

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/stream/legacy_stream_hub_internal.h"
#include "api/stream/stream_frames.h"

namespace pm::api::hub_detail {

namespace {

constexpr std::size_t kChatItemsKept = 200;

}  // namespace

// Starts no timers, so it has neither cadence nor heartbeat: the snapshot comes from the shared
// book, and ChatBook::onFrame() passes on the frames after it.
class ChatStream final : public LiveStream {
  public:
    using LiveStream::LiveStream;

    Output<ChatFrameWire> output;

    // The room may be known already through another stream; then the snapshot need not wait for a
    // frame.
    void start() override {
        hub_->addLive(shared_from_this());
        book_ = hub_->holdChat();
        onChange();
    }

    bool uses(const Book* book) const override { return book == book_.get(); }
    bool ready() override { return book_->isReady(); }
    const ChatBook* book() const { return book_.get(); }

    void forward(const ChatFrameWire& frame) {
        if (!stopped_) {
            output.add(frame);
        }
    }

  protected:
    void releaseBooks() override { release(book_); }

    void sendSnapshot() override {
        ChatFrameWire frame;
        frame.kind = QStringLiteral("snapshot");
        for (const ChatItemWire& item : book_->items) {
            frame.items.push_back(item);
        }
        frame.online = book_->online;
        output.add(std::move(frame));
    }

    void closeOutput(std::exception_ptr error) override { output.close(std::move(error)); }
    void releaseOutput() override { output.release(); }

  private:
    std::shared_ptr<ChatBook> book_;
};

// The book takes in the frame before the streams hear of it. A stream still without its snapshot
// then gets one that includes this frame, and the frame itself is not forwarded to it, which would
// show an item twice.
void ChatBook::onFrame(const PbServerFrame& frame) {
    const ChatFrameWire* chat = chatFrameOf(frame);
    if (chat == nullptr) {
        return;
    }
    const QString& kind = chat->kind;
    // Replaces all that was held, so items from before a reconnect do not linger.
    if (kind == QStringLiteral("snapshot")) {
        items.assign(chat->items.begin(), chat->items.end());
        online = chat->online;
        setReady(true);
    } else if (kind == QStringLiteral("item")) {
        for (const ChatItemWire& item : chat->items) {
            // An item sent again is not stored twice, but its frame is still forwarded.
            const bool held = std::any_of(items.begin(), items.end(),
                                          [&](const ChatItemWire& h) { return h.id == item.id; });
            if (!held) {
                items.push_back(item);
            }
        }
    } else if (kind == QStringLiteral("deleted")) {
        if (chat->deletedId) {
            const std::int64_t id = *chat->deletedId;
            std::erase_if(items, [id](const ChatItemWire& item) { return item.id == id; });
        }
    } else if (kind == QStringLiteral("online")) {
        online = chat->online;
    }
    // Drops from the front, so the most recently added stay: 203 items lose their first 3.
    if (items.size() > kChatItemsKept) {
        items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(kChatItemsKept));
    }
    for (const auto& stream : hub_->liveStreamsCopy()) {
        auto* chatStream = dynamic_cast<ChatStream*>(stream.get());
        if (chatStream == nullptr || chatStream->book() != this || chatStream->stopped()) {
            continue;
        }
        // Later frames go out as they are; before the snapshot, onChange() gives the stream the
        // chance to send it.
        if (chatStream->snapshotSent()) {
            chatStream->forward(*chat);
        } else {
            chatStream->onChange();
        }
    }
}

}  // namespace pm::api::hub_detail

namespace pm::api {

core::Stream<ChatFrameWire> LegacyStreamHub::chatRoom() {
    return hub_detail::makeStream<ChatFrameWire, hub_detail::ChatStream>(this, alive_);
}

}  // namespace pm::api
