#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "api/generated/records.h"
#include "core/json.h"
#include "floor_server/auth_store.h"
#include "floor_server/catalog_store.h"
#include "floor_server/floor_accounts.h"
#include "floor_server/floor_market.h"
#include "floor_server/floor_state_file.h"

namespace pm::floor {

// What a simulated trader can truthfully say of itself, as the floor's records have it.
struct SimulatedTrader {
    struct Holding {
        QString symbol;
        bool isLong = true;
        double entryPrice = 0;  // price units
        std::int64_t openedAtMs = 0;
    };
    struct Closed {
        QString symbol;
        bool won = false;  // its result after fees was above 0
        std::int64_t closedAtMs = 0;
    };
    std::optional<Holding> holding;
    std::optional<Closed> lastClosed;
};

// The floor chat: one public room of plain-text messages and of items the floor posts about
// what happens on it (joins, listings, delistings, the fills of traders who share their trades).
// Everything that changes the room is queued as a chat frame for the "chat" channel; the stream
// takes the frames and sends them to every socket that holds the channel. A few simulated
// traders talk now and then, on the server's clock and from the seed.
class FloorChat final : public StateSection {
  public:
    static constexpr int kMaxLength = 500;                  // characters (code points)
    static constexpr std::size_t kKeptItems = 200;          // older items leave the room
    static constexpr std::size_t kSnapshotItems = 50;       // what a new subscriber gets
    static constexpr int kBurstMessages = 5;                // at most this many ...
    static constexpr std::int64_t kBurstWindowMs = 10'000;  // ... in this long, per trader
    static constexpr std::size_t kMaxHandles = 8;
    // A simulated trader says something about once in this long, at speed 1.
    static constexpr std::int64_t kSimulatedChatterMs = 45'000;

    struct Options {
        std::uint32_t seed = 1;
        double speed = 1.0;
    };
    FloorChat(const AuthStore& auth, const CatalogStore& catalog, const FloorMarket& market,
              Options options);

    // Throws ChatRefusedException (length, tooFast, objectionable, unknown) when refused.
    api::ChatItemWire send(const Trader& writer, const QString& text, std::int64_t nowMs);
    // Throws ChatRefusedException (unknownMessage, notYours).
    void remove(const Trader& trader, std::int64_t id);
    // Throws ChatRefusedException (unknownMessage, ownMessage); a second report is a no-op.
    void report(const Trader& trader, std::int64_t id);
    // The handles that start with `prefix` (case-insensitive), simulated traders included.
    std::vector<QString> handles(const QString& prefix) const;
    bool sharesTrades(const QUuid& trader) const { return sharing_.contains(trader); }
    void setShareTrades(const QUuid& trader, bool share);
    // Reports of an item, for the floor's moderators.
    int reportsOf(std::int64_t id) const;

    // An item the floor posts (its id and time are set here). Trade kinds of a trader who does
    // not share trades are dropped; gives whether it was posted.
    bool post(api::ChatItemWire item, std::int64_t nowMs);
    // The room's item for an order a trader filled, when the trader shares trades.
    void postFill(const FillNotice& fill);
    // The simulated traders' chatter of one market step.
    void step(std::int64_t nowMs);

    // The newest items, oldest first, as a snapshot gives them.
    std::vector<api::ChatItemWire> recent() const;
    // The frames queued since the last call, oldest first (their online count is the stream's).
    std::vector<api::ChatFrameWire> takeFrames();
    // A simulated trader of the floor, who says something now and then: about the floor, or
    // about what it holds and did, as `doing` tells.
    void addSimulated(const QUuid& id, const QString& handle);
    using SimulatedDoing = std::function<SimulatedTrader(const QUuid& trader)>;
    void setSimulatedDoing(SimulatedDoing doing) { doing_ = std::move(doing); }
    void forget(const QUuid& trader);

    core::Json save() const override;
    // Throws core::JsonFormatError when `state` is not of the form save() writes.
    void restore(const core::Json& state) override;

  private:
    struct Item {
        api::ChatItemWire wire;
        std::set<QUuid> reporters;
    };

    Item* find(std::int64_t id);
    void append(api::ChatItemWire item, std::int64_t nowMs);
    QString chatter(const QUuid& trader, const QString& symbol, std::int64_t nowMs);

    const AuthStore& auth_;
    const CatalogStore& catalog_;
    const FloorMarket& market_;
    Options options_;
    std::mt19937_64 random_;
    std::deque<Item> items_;  // oldest first
    std::int64_t nextId_ = 1;
    std::set<QUuid> sharing_;
    QHash<QUuid, std::deque<std::int64_t>> recentSends_;
    std::vector<api::ChatFrameWire> pending_;
    std::vector<std::pair<QUuid, QString>> simulated_;
    SimulatedDoing doing_;
};

// The auth user id as items carry it.
QString chatUserId(const QUuid& trader);

}  // namespace pm::floor
