/*
 * Copies wire records into broker and market records, converting as it goes: flat positions are
 * dropped, an absent price becomes 0, and parallel price and size arrays are paired into levels.
 * The mapping functions keep no state. groupLevels and maxOrderQty take their doubles to 64-bit
 * counts through saturatingFloor, because casting an out-of-range double is undefined behaviour.
 * Sparkline holds state: fromWire fills two parallel vectors and mark extends them, and both trim
 * before changed issues the new revision.
 */
#include "app/terminal/floor_mapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace pm::app::terminal {

namespace {

broker::Position positionOf(const api::PositionWire& wire) {
    return {.symbol = wire.symbol,
            .qty = wire.netQty,
            .avgPrice = wire.avgPrice,
            .unrealizedPnl = wire.unrealizedPnl,
            .takeProfit = wire.takeProfit,
            .stopLoss = wire.stopLoss};
}

broker::WorkingOrder orderOf(const api::WorkingOrderWire& wire) {
    // The status is set here, not read from the wire. A missing price becomes 0 and can no longer
    // be told from a real 0; a role of any value makes the order a bracket.
    return {.id = wire.id,
            .symbol = wire.symbol,
            .side = broker::orderSideFromServer(wire.side),
            .type = broker::orderTypeFromServer(wire.kind),
            .qty = wire.qty,
            .price = wire.price.value_or(0.0),
            .status = broker::OrderStatus::working,
            .bracket = wire.role.has_value()};
}

std::vector<market::BookLevel> levelsOf(const std::vector<double>& prices,
                                        const std::vector<std::int64_t>& sizes) {
    // Arrays of unequal length are cut to the shorter: 3 prices with 2 sizes give 2 levels.
    const std::size_t count = std::min(prices.size(), sizes.size());
    std::vector<market::BookLevel> levels;
    levels.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        levels.push_back({.price = prices[i], .size = static_cast<double>(sizes[i])});
    }
    return levels;
}

// floor() of a finite or infinite double as a 64-bit count, saturating instead of overflowing.
std::int64_t saturatingFloor(double value) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // NaN fails both range checks below and would reach the cast, so it is caught first.
    if (std::isnan(value)) {
        return 0;
    }
    const double floored = std::floor(value);
    // The literal is 2^63, one above kMax. kMax has no exact double and would round up to this
    // value, so equality must saturate too.
    if (floored >= 9.2233720368547758e18) {
        return kMax;
    }
    if (floored <= -9.2233720368547758e18) {
        return kMin;
    }
    return static_cast<std::int64_t>(floored);
}

}  // namespace

broker::AccountState accountStateOf(const api::AccountStateWire& wire) {
    broker::AccountState state;
    state.positions.reserve(wire.positions.size());
    for (const auto& position : wire.positions) {
        // A closed position may still come with quantity 0; only open ones, long or short, are
        // kept.
        if (position.netQty != 0.0) {
            state.positions.push_back(positionOf(position));
        }
    }
    state.orders.reserve(wire.orders.size());
    for (const auto& order : wire.orders) {
        state.orders.push_back(orderOf(order));
    }
    state.cash = wire.cash;
    // Equity 10000 with 2500 of margin used leaves 7500. The result is negative once the margin
    // used exceeds the equity.
    state.freeMargin = wire.equity - wire.marginUsed;
    state.dayRealized = wire.dayRealized;
    state.dayFees = wire.dayFees;
    state.equity = wire.equity;
    state.marginUsed = wire.marginUsed;
    return state;
}

market::SymbolInfo symbolInfoOf(const api::ContractWire& wire) {
    // Currency and multiplier are the same for every contract; the decimals are derived from the
    // tick size.
    return {.symbol = wire.symbol,
            .name = wire.name,
            .currency = QStringLiteral("ZLD"),
            .tickSize = wire.tickSize,
            .decimals = pricePrecisionOf(wire.tickSize),
            .multiplier = 1.0,
            .initialMargin = wire.initialMargin,
            .feePerSide = wire.feePerSide,
            .positionLimit = wire.positionLimit,
            .category = wire.category};
}

// The side is matched exactly and case-sensitively; any text other than "long" makes the trade a
// short.
broker::TradeRecord tradeRecordOf(const api::TradeWire& wire) {
    return {.symbol = wire.symbol,
            .long_ = wire.side == QStringLiteral("long"),
            .qty = wire.qty,
            .entryPrice = wire.entryPrice,
            .closedAtMs = wire.closedAtMs,
            .exitPrice = wire.exitPrice,
            .pnl = wire.pnl,
            .fees = wire.fees,
            .tag = wire.tag,
            .liquidation = wire.liquidation};
}

market::OrderBook orderBookOf(const api::BookWire& wire) {
    return {.bids = levelsOf(wire.bidPrices, wire.bidSizes),
            .asks = levelsOf(wire.askPrices, wire.askSizes)};
}

market::Bar barOf(const api::MinuteBarWire& wire) {
    return {.timeMs = wire.timeMs,
            .open = wire.open,
            .high = wire.high,
            .low = wire.low,
            .close = wire.close,
            .volume = static_cast<double>(wire.volume)};
}

broker::TrailStatus trailStatusOf(const api::TrailStatusWire& wire) {
    broker::TrailStatus status;
    status.plan = broker::TrailStatus::planFromServer(wire.plan);
    status.phase = broker::trailPhaseFromServer(wire.phase);
    status.best = wire.best;
    status.atr = wire.atr;
    // Only the code and the side of the rejection are filled in. Without a refusal the status
    // keeps its default rejection.
    if (wire.refusal) {
        api::OrderRejectedException rejection;
        rejection.code = *wire.refusal;
        rejection.long_ = wire.long_;
        status.rejection = std::move(rejection);
    }
    return status;
}

int pricePrecisionOf(double tickSize) {
    double scale = 1.0;
    for (int i = 0; i <= 8; ++i, scale *= 10.0) {
        // Looks for the first power of ten that makes the tick whole: 0.25 gives 0.25, 2.5, then
        // 25, so 2 decimals. The tolerance absorbs binary rounding in the product.
        const double scaled = scale * tickSize;
        // std::round rounds halves away from zero.
        if (std::abs(scaled - std::round(scaled)) < 1e-9) {
            return i;
        }
    }
    return 8;
}

std::vector<market::BookLevel> groupLevels(const std::vector<market::BookLevel>& levels, int n,
                                           bool asks, double tickSize) {
    const double width = tickSize * n;
    if (n <= 1 || !std::isfinite(width) || width <= 0.0) {
        return levels;
    }
    // Keyed by whole step number, not by price, so levels of one step merge exactly and come out
    // in ascending order.
    std::map<std::int64_t, double> sizes;
    for (const auto& level : levels) {
        const double b = level.price / width;
        // With tick 0.25 and n 4 a step is 1.0: an ask at 100.25 goes to 101, a bid at 100.75 to
        // 100. The 1e-9 keeps a price on an edge from slipping a step when its quotient is
        // slightly off.
        const double key = asks ? std::ceil(b - 1e-9) : std::floor(b + 1e-9);
        sizes[saturatingFloor(key)] += level.size;
    }
    std::vector<market::BookLevel> grouped;
    grouped.reserve(sizes.size());
    for (const auto& [key, size] : sizes) {
        grouped.push_back({.price = tickSize * n * static_cast<double>(key), .size = size});
    }
    // Ascending order already puts the best ask first; bids need the highest price first.
    if (!asks) {
        std::reverse(grouped.begin(), grouped.end());
    }
    return grouped;
}

std::optional<std::int64_t> maxOrderQty(const MaxOrderInput& input) {
    if (!input.freeMargin || !input.marginPerUnit || !std::isfinite(*input.marginPerUnit) ||
        !(*input.marginPerUnit > 0.0)) {
        return std::nullopt;
    }
    // The position seen from the order's side: positive adds to it, negative means the order first
    // closes what is held.
    const double p = input.buying ? input.positionQty : -input.positionQty;
    const double opposite = p < 0 ? -p : 0.0;
    const double free = *input.freeMargin > 0.0 ? *input.freeMargin : 0.0;
    // Closing units need no free margin. Selling against a long of 3 with 1000 free and 400 per
    // unit gives 3 + 2.5, so 5.
    std::int64_t qty = saturatingFloor(opposite + free / *input.marginPerUnit);
    if (input.positionLimit) {
        // The limit applies to the position after the order: with a limit of 4, buying on a long
        // of 3 leaves 1, while selling leaves 7.
        qty = std::min(qty, saturatingFloor(static_cast<double>(*input.positionLimit) - p));
    }
    // A position already past its limit makes the room negative, which becomes 0.
    return std::max<std::int64_t>(qty, 0);
}

std::int64_t bucketStart(std::int64_t timeMs, const market::Timeframe& timeframe) {
    const std::int64_t seconds = timeframe.seconds();
    // The upper bound keeps the multiplication by 1000 below from overflowing.
    if (seconds <= 0 || seconds > std::numeric_limits<std::int64_t>::max() / 1000) {
        return timeMs;
    }
    const std::int64_t length = seconds * 1000;
    // Floor towards minus infinity, so times before the epoch align too.
    std::int64_t start = timeMs / length * length;
    // Integer division truncates towards zero: -1 with a length of 60000 gives 0, which is later
    // than the time, so one length is taken off.
    if (start > timeMs) {
        start -= length;
    }
    return start;
}

std::optional<int> tapeMinutesOf(const market::Timeframe& timeframe) {
    // Other units are refused even when their length would be a whole number of minutes.
    switch (timeframe.unit) {
        case market::IntervalUnit::minute:
        case market::IntervalUnit::day:
            break;
        default:
            return std::nullopt;
    }
    const std::int64_t seconds = timeframe.seconds();
    if (seconds < 60 || seconds > 86400 || seconds % 60 != 0) {
        return std::nullopt;
    }
    return static_cast<int>(seconds / 60);
}

Sparkline Sparkline::fromWire(const api::SparklineWire& wire) {
    Sparkline line;
    // 64 bits: an absurd interval must not overflow into a usable-looking length.
    constexpr std::int64_t kMaxMinutes = std::numeric_limits<std::int64_t>::max() / 60000;
    // A length of 0 makes mark return early, which also keeps it from dividing by zero.
    line.bucketMs_ = wire.intervalMinutes > 0 && wire.intervalMinutes <= kMaxMinutes
                         ? wire.intervalMinutes * 60000
                         : 0;
    const std::size_t count = std::min(wire.times.size(), wire.closes.size());
    line.times_.assign(wire.times.begin(), wire.times.begin() + static_cast<std::ptrdiff_t>(count));
    line.closes_.assign(wire.closes.begin(),
                        wire.closes.begin() + static_cast<std::ptrdiff_t>(count));
    line.trim();
    line.changed();
    return line;
}

void Sparkline::changed() {
    // Incremented before use, so an issued revision is never 0, the value a new line starts with.
    static std::uint64_t last = 0;  // main thread only, like the feed that owns the lines
    revision_ = ++last;
}

void Sparkline::mark(std::int64_t timeMs, double price) {
    if (bucketMs_ <= 0) {
        return;
    }
    // Rounds down to the bucket start: with 300000 ms buckets, 1000000 becomes 900000.
    const std::int64_t bucket = timeMs / bucketMs_ * bucketMs_;
    if (!times_.empty()) {
        if (bucket < times_.back()) {
            return;
        }
        if (bucket == times_.back()) {
            // An unchanged price keeps the revision, so readers need not copy the closes again.
            if (!(closes_.back() == price)) {
                closes_.back() = price;
                changed();
            }
            return;
        }
    }
    times_.push_back(bucket);
    closes_.push_back(price);
    trim();
    changed();
}

void Sparkline::trim() {
    if (times_.size() > static_cast<std::size_t>(kMaxPoints)) {
        // Drops the oldest points, the same number from both vectors, so an index still names one
        // point in each.
        const auto drop = static_cast<std::ptrdiff_t>(times_.size() - kMaxPoints);
        times_.erase(times_.begin(), times_.begin() + drop);
        closes_.erase(closes_.begin(), closes_.begin() + drop);
    }
}

}  // namespace pm::app::terminal
