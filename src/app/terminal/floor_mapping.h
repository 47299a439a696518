#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "broker/broker_records.h"
#include "market/bar.h"
#include "market/market_records.h"
#include "market/timeframe.h"

namespace pm::app::terminal {

// The one place where the server's records become the market and broker records the panels
// show, plus the small numeric rules several panels share.

broker::AccountState accountStateOf(const api::AccountStateWire& wire);
market::SymbolInfo symbolInfoOf(const api::ContractWire& wire);
broker::TradeRecord tradeRecordOf(const api::TradeWire& wire);
market::OrderBook orderBookOf(const api::BookWire& wire);
market::Bar barOf(const api::MinuteBarWire& wire);
broker::TrailStatus trailStatusOf(const api::TrailStatusWire& wire);

// The decimals (0 to 8) needed to show multiples of the tick; 8 when none suffices or for NaN.
int pricePrecisionOf(double tickSize);

// Book levels summed into steps of tick × n: asks round up, bids round down, levels on a step
// edge stay put. n ≤ 1, or a step that is not a positive finite number, returns the levels.
std::vector<market::BookLevel> groupLevels(const std::vector<market::BookLevel>& levels, int n,
                                           bool asks, double tickSize);

// The largest order the free margin allows, never negative; none without a usable margin.
struct MaxOrderInput {
    std::optional<double> freeMargin;
    bool buying = true;
    std::optional<std::int64_t> positionLimit;
    std::optional<double> marginPerUnit;
    double positionQty = 0.0;
};
std::optional<std::int64_t> maxOrderQty(const MaxOrderInput& input);

// The time truncated to the interval (aligned to the epoch in UTC); the time itself for an
// interval without a length (ticks, ranges).
std::int64_t bucketStart(std::int64_t timeMs, const market::Timeframe& timeframe);
// The interval in whole minutes, 1 to 1440, when the chart tape can serve it.
std::optional<int> tapeMinutesOf(const market::Timeframe& timeframe);

// The short close series of one symbol, fed by live prices.
class Sparkline {
  public:
    static constexpr int kMaxPoints = 96;

    static Sparkline fromWire(const api::SparklineWire& wire);

    // A price at a time: replaces the last bucket's close, starts a newer bucket, and ignores
    // an older one. Without a positive bucket length it does nothing, so the wire points stay.
    void mark(std::int64_t timeMs, double price);

    std::int64_t bucketMs() const { return bucketMs_; }
    const std::vector<std::int64_t>& times() const { return times_; }
    const std::vector<double>& closes() const { return closes_; }
    // Taken afresh whenever the closes change, unique across lines: a reader that kept the
    // revision of the closes it copied knows they still hold without comparing them.
    std::uint64_t revision() const { return revision_; }

  private:
    void trim();
    void changed();

    std::uint64_t revision_ = 0;
    std::int64_t bucketMs_ = 0;
    std::vector<std::int64_t> times_;
    std::vector<double> closes_;
};

}  // namespace pm::app::terminal
