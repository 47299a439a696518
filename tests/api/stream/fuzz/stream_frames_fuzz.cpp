// The input is a run of server messages, each a 2-byte little-endian length and that many bytes.
// They go, after a welcome, through a stream session (on an in-memory socket) into a hub with a
// floor, an account and a chat stream, while the fake clock ticks the cadence. A message that
// decodes as a frame, written again, decodes as the same frame; the account the hub hands out is
// one the server sent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "../memory_stream_connection.h"
#include "api/stream/legacy_stream_hub.h"
#include "api/stream/stream_frames.h"
#include "api/stream/stream_session.h"
#include "core/clock.h"
#include "core/random.h"
#include "support/fuzz_check.h"

namespace {

using namespace pm::api;
using namespace std::chrono_literals;
using pm::test::MemoryStreamConnection;

QCoro::Task<std::optional<QString>> someToken() {
    co_return std::optional<QString>(QStringLiteral("t"));
}

QCoro::Task<bool> stillSignedIn() {
    co_return true;
}

QCoro::Task<CatalogWire> oneContract() {
    CatalogWire catalog;
    ContractWire contract;
    contract.symbol = QStringLiteral("CLD");
    contract.tickSize = 0.25;
    catalog.contracts.push_back(contract);
    co_return CatalogWire(catalog);
}

QCoro::Task<std::unique_ptr<StreamConnection>> openMemory(MemoryStreamConnection** out) {
    auto c = std::make_unique<MemoryStreamConnection>();
    *out = c.get();
    co_return std::unique_ptr<StreamConnection>(std::move(c));
}

// The frame a message decodes as, which written again decodes as the same frame; none when it
// does not decode. The forms are compared as bytes, where a NaN equals itself.
std::optional<PbServerFrame> decoded(const QByteArray& message) {
    PbServerFrame frame;
    try {
        frame = PbServerFrame::fromBuffer(message);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const QByteArray written = frame.writeToBuffer();
    try {
        pm::test::fuzzCheck(PbServerFrame::fromBuffer(written).writeToBuffer() == written,
                            "a frame decoded and written again decodes as the same frame");
    } catch (const std::exception&) {
        pm::test::fuzzCheckFailed("a frame decoded and written again decodes");
    }
    return frame;
}

void runInput(const uint8_t* data, size_t size) {
    pm::core::FakeClock clock;
    auto random = pm::core::RandomSource::seeded(7);
    MemoryStreamConnection* connection = nullptr;
    StreamSessionOptions options;
    options.url = QUrl(QStringLiteral("ws://127.0.0.1/v2/stream"));
    options.tokenProvider = someToken;
    options.refresher = stillSignedIn;
    options.connector = [&connection](QUrl) { return openMemory(&connection); };
    options.clock = &clock;
    options.random = random.get();
    StreamSession session(std::move(options));
    LegacyStreamHubOptions hubOptions;
    hubOptions.session = &session;
    hubOptions.clock = &clock;
    hubOptions.catalogLoader = oneContract;
    {
        LegacyStreamHub hub(std::move(hubOptions));
        auto floor = hub.exchangeFloor(QStringLiteral("CLD")).listen([](const MarketFrameWire&) {});
        // The accounts the server sent, in their written form.
        std::vector<QByteArray> sent;
        auto account = hub.exchangeAccount().listen([&sent](const AccountFrameWire& frame) {
            if (!frame.account) {
                return;  // a heartbeat
            }
            const QByteArray handed = frame.account->writeToBuffer();
            pm::test::fuzzCheck(std::find(sent.begin(), sent.end(), handed) != sent.end(),
                                "the account the hub hands out is one the server sent");
        });
        auto chat = hub.chatRoom().listen([](const ChatFrameWire&) {});
        clock.settle();
        if (connection != nullptr) {
            connection->deliver(QByteArray::fromHex("52020802"));  // welcome, epoch 2
        }
        size_t at = 0;
        while (at + 2 <= size) {
            const size_t length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
            at += 2;
            const size_t take = std::min(length, size - at);
            const QByteArray message(reinterpret_cast<const char*>(data + at),
                                     static_cast<qsizetype>(take));
            at += take;
            if (const auto frame = decoded(message); frame && frame->accountSnapshot) {
                sent.push_back(accountOfSnapshot(*frame->accountSnapshot).writeToBuffer());
            }
            // The session may have reconnected onto a new socket meanwhile.
            if (connection != nullptr && session.connected()) {
                connection->deliver(message);
            }
            clock.advance(250ms);
        }
        clock.advance(20s);
    }
    session.closeAll();
    clock.settle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runInput(data, size);
    return 0;
}
