#pragma once

// Turns the stream session's channels into the frame streams the app consumes: the floor stream of
// one contract ("market" + "symbol/<SYMBOL>" as MarketFrameWire), the account stream ("market" +
// "account" as AccountFrameWire) and the chat room ("chat" as ChatFrameWire). One book per
// channel is shared by every stream that needs it. Floor and account streams send one snapshot
// when their data is first complete, then at most one update per 250 ms while something changed,
// and a heartbeat every 15 s; the chat room forwards each server frame as it comes. Prices on the
// wire are ticks; every price the hub emits is in price units, rounded to 6 decimal places.

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

#include "api/generated/records.h"
#include "core/clock.h"
#include "core/ordered_map.h"
#include "core/stream.h"

namespace pm::api {

class StreamSession;

namespace hub_detail {
class Book;
class MarketBook;
class AccountBook;
class ChatBook;
class SymbolBook;
class LiveStream;
class FloorStream;
class AccountStream;
class ChatStream;
}  // namespace hub_detail

struct LegacyStreamHubOptions {
    StreamSession* session = nullptr;
    // The catalog in language "en"; only the tick sizes and the epoch are used.
    std::function<QCoro::Task<CatalogWire>()> catalogLoader;
    // Time and timers; the system clock when null.
    core::Clock* clock = nullptr;

    std::chrono::milliseconds cadence{250};
    std::chrono::milliseconds heartbeat{15000};
    std::chrono::milliseconds reloadThrottle{3000};
    int updatePrintLimit = 200;
};

class LegacyStreamHub : public QObject {
    Q_OBJECT

  public:
    explicit LegacyStreamHub(LegacyStreamHubOptions options, QObject* parent = nullptr);
    ~LegacyStreamHub() override;

    // Each call gives a new single-listener stream; listening takes the channels, cancelling
    // releases them.
    core::Stream<MarketFrameWire> exchangeFloor(const QString& symbol);
    core::Stream<AccountFrameWire> exchangeAccount();
    core::Stream<ChatFrameWire> chatRoom();

    // The larger of the session's welcome epoch and the market book's epoch (0 when negative).
    std::int64_t catalogEpoch() const;

    // Introspection for tests and diagnostics.
    bool ticksLoaded() const { return ticksLoaded_; }
    std::optional<double> knownTickSize(const QString& symbol) const;
    int catalogLoadsStarted() const { return loadsStarted_; }
    int liveStreamCount() const { return static_cast<int>(liveStreams_.size()); }
    bool hasSymbolBook(const QString& symbol) const { return symbolBooks_.contains(symbol); }
    bool hasMarketBook() const { return marketBook_ != nullptr; }

  private:
    friend class hub_detail::Book;
    friend class hub_detail::MarketBook;
    friend class hub_detail::AccountBook;
    friend class hub_detail::ChatBook;
    friend class hub_detail::SymbolBook;
    friend class hub_detail::LiveStream;
    friend class hub_detail::FloorStream;
    friend class hub_detail::AccountStream;
    friend class hub_detail::ChatStream;

    std::shared_ptr<hub_detail::MarketBook> holdMarket();
    std::shared_ptr<hub_detail::AccountBook> holdAccount();
    std::shared_ptr<hub_detail::ChatBook> holdChat();
    std::shared_ptr<hub_detail::SymbolBook> holdSymbol(const QString& symbol);
    void dropBook(const hub_detail::Book* book);
    void endedBySession(hub_detail::Book* book, std::exception_ptr error);
    void changed(const hub_detail::Book* book, bool epochMoved = false);
    std::optional<double> tick(const QString& symbol);
    // tick() for a caller that keeps the last lookup (`size`, made at tick-size state `stamp`):
    // the kept size while the tick sizes are the same, else a new lookup, kept.
    std::optional<double> rememberedTick(const QString& symbol, std::uint64_t& stamp,
                                         std::optional<double>& size);
    void reloadTicks();
    QCoro::Task<void> runReload(std::uint64_t ticksGeneration);
    void forgetTicks();
    void onConnectionState(bool welcomed);
    std::int64_t nowMs() const;
    std::vector<std::shared_ptr<hub_detail::LiveStream>> liveStreamsCopy() const;
    void addLive(std::shared_ptr<hub_detail::LiveStream> stream);
    void removeLive(const hub_detail::LiveStream* stream);

    LegacyStreamHubOptions options_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<hub_detail::MarketBook> marketBook_;
    std::shared_ptr<hub_detail::AccountBook> accountBook_;
    std::shared_ptr<hub_detail::ChatBook> chatBook_;
    std::unordered_map<QString, std::shared_ptr<hub_detail::SymbolBook>, core::KeyHash>
        symbolBooks_;
    std::unordered_map<QString, double, core::KeyHash> tickSizes_;
    std::int64_t ticksEpoch_ = -1;
    bool ticksLoaded_ = false;
    bool reloadInFlight_ = false;
    std::optional<std::int64_t> lastReloadMs_;
    int welcomes_ = 0;
    std::uint64_t ticksGeneration_ = 0;
    // Increases whenever tickSizes_ changes; 0 is never a state, so a fresh record holds none.
    std::uint64_t ticksStamp_ = 1;
    int loadsStarted_ = 0;
    int failureStreak_ = 0;
    std::vector<std::shared_ptr<hub_detail::LiveStream>> liveStreams_;
};

}  // namespace pm::api
