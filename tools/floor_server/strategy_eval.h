#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "floor_server/minute_series.h"
#include "floor_server/symbol_index.h"
#include "strategy_language/checked_model.h"

namespace pm::floor {

// A strategy value that is not available (before enough bars, a division by zero, ...).
inline constexpr double kNa = std::numeric_limits<double>::quiet_NaN();

// Closed bars of one timeframe, as columns, aligned to multiples of the timeframe since the
// epoch (a day starts at 00:00 UTC), as exchange.history aligns them.
struct BarColumnsOf {
    std::vector<double> time, open, high, low, close, volume;
    std::size_t size() const { return close.size(); }
    // How many had closed by the cursor last asked about (StrategyBars::visible): a backtest
    // asks many times a minute, and its cursor only moves on.
    mutable std::int64_t seenCursorMs = std::numeric_limits<std::int64_t>::min();
    mutable std::size_t seenVisible = 0;
};

// The bars of `tf` built from minute bars opened at or after `sinceMs`, those that closed by
// `untilMs` only.
BarColumnsOf aggregateBars(const MinuteSeries& minutes, strategy_language::StrategyTimeframe tf,
                           std::int64_t untilMs,
                           std::int64_t sinceMs = std::numeric_limits<std::int64_t>::min());

// Every contract's bars on every timeframe a strategy reads; immutable once built, so that a
// worker may read it while the floor moves on.
class StrategyBars {
  public:
    using Resolver =
        std::function<std::vector<QString>(const strategy_language::StrategyUniverse&)>;

    // Only minutes opened at or after `sinceMs` count (a backtest's own warm-up over bars shared
    // with runs that need more).
    StrategyBars(std::map<QString, MinuteSeries> minutes, std::int64_t untilMs, Resolver resolve,
                 std::int64_t sinceMs = std::numeric_limits<std::int64_t>::min());

    const BarColumnsOf* bars(const QString& symbol, strategy_language::StrategyTimeframe tf) const;
    // The same by the contract's place among the bars' contracts (symbolIndex).
    const BarColumnsOf* bars(std::size_t symbol, strategy_language::StrategyTimeframe tf) const;
    std::optional<std::size_t> symbolIndex(const QString& symbol) const {
        return index_.find(symbol);
    }
    std::vector<QString> symbols(const strategy_language::StrategyUniverse& universe) const {
        return resolve_(universe);
    }
    const std::map<QString, MinuteSeries>& minutes() const { return minutes_; }
    std::int64_t untilMs() const { return untilMs_; }

    // The time the evaluators read at: the bars that closed by it (a backtest moves it through
    // the bars built once; live it is `untilMs`).
    std::int64_t cursorMs() const { return cursorMs_; }
    void setCursor(std::int64_t ms) { cursorMs_ = ms; }
    // How many of the bars had closed by the cursor (all of them as of a moment).
    std::size_t visible(const BarColumnsOf& bars, strategy_language::StrategyTimeframe tf) const;

    // These bars as of `momentMs`, a whole minute: of each timeframe the bars that closed by
    // then and, when the moment falls inside one, the bar in progress, made of its minutes
    // opened before the moment, as the newest. A rebalance judges every line on them; the
    // closed bars they are made from must outlive them.
    StrategyBars asOf(std::int64_t momentMs) const;
    // Whether these are bars as of a moment (asOf), their newest bar perhaps in progress.
    bool asOfMoment() const { return source_ != nullptr; }

    // Columns of expressions that read no position, shared by every evaluator of these bars, by
    // expression, contract (its place; the number of contracts for none) and timeframe.
    struct ColumnKey {
        const strategy_language::StrategyExpr* expr;
        std::size_t symbol;
        int timeframe;
    };
    // The column kept for `key`; none before one is kept.
    const std::vector<double>* sharedColumn(const ColumnKey& key) const;
    // Keeps `values` for `key` and returns them where they stay while these bars live.
    const std::vector<double>& keepColumn(const ColumnKey& key, std::vector<double> values) const;

  private:
    // A contract's bars of a timeframe as of the moment: the source's closed ones before the
    // bar in progress, and that bar.
    BarColumnsOf momentBars(std::size_t symbol, strategy_language::StrategyTimeframe tf) const;

    std::map<QString, MinuteSeries> minutes_;
    SymbolIndex index_;                 // minutes_' contracts
    std::vector<MinuteSeries> series_;  // by place
    std::int64_t untilMs_;
    std::int64_t sinceMs_;
    std::int64_t cursorMs_;
    Resolver resolve_;
    const StrategyBars* source_ = nullptr;  // the closed bars these are as of a moment of
    // By place and timeframe, built when first read.
    mutable std::vector<
        std::array<std::optional<BarColumnsOf>, std::size(strategy_language::kAllTimeframes)>>
        built_;
    // The shared columns by contract place (one more for none): a strategy has a few
    // expressions, so a contract's list is short and read many times a minute.
    struct SharedColumn {
        const strategy_language::StrategyExpr* expr;
        int timeframe;
        std::unique_ptr<const std::vector<double>> values;  // stays in place as the list grows
    };
    mutable std::vector<std::vector<SharedColumn>> shared_;
};

// The bot's position in a contract, as position.* reads it.
struct PositionView {
    std::int64_t entryMs = 0;
    double entryPrice = 0;
    double size = 0;  // signed units
    int adds = 0;
};

// Columns of a checked strategy's expressions on one contract: one value per closed bar of the
// line's timeframe, NaN for na. A condition is 1, 0 or na.
class StrategyEvaluator {
  public:
    StrategyEvaluator(const StrategyBars& bars, const QString& symbol,
                      std::optional<PositionView> position = std::nullopt);

    std::vector<double> column(const strategy_language::StrategyExpr& expr,
                               strategy_language::StrategyTimeframe tf);
    // The value at the timeframe's newest bar by the cursor (its last closed one, or as of a
    // moment the bar in progress); none for na or without bars.
    std::optional<double> last(const strategy_language::StrategyLine& line);
    // Whether a condition line holds (only at 1), and the values of its two sides.
    bool holds(const strategy_language::StrategyLine& line);
    // A column's value at the newest bar by the cursor; none for na.
    std::optional<double> atCursor(const std::vector<double>& column,
                                   strategy_language::StrategyTimeframe tf) const;

  private:
    using Series = std::vector<double>;
    const Series& eval(const strategy_language::StrategyExpr& e,
                       strategy_language::StrategyTimeframe tf);
    Series evalUncached(const strategy_language::StrategyExpr& e,
                        strategy_language::StrategyTimeframe tf);
    Series call(const strategy_language::CallOpExpr& e, strategy_language::StrategyTimeframe tf);
    Series field(const BarColumnsOf* bars, strategy_language::BarField f, std::size_t n) const;
    Series alignedTo(strategy_language::StrategyTimeframe fromTf, const Series& values,
                     strategy_language::StrategyTimeframe tf) const;
    Series index(const strategy_language::IndexFieldExpr& e,
                 strategy_language::StrategyTimeframe tf);
    Series position(strategy_language::PositionField f, strategy_language::StrategyTimeframe tf);
    std::size_t sizeOf(strategy_language::StrategyTimeframe tf) const;

    // This contract's bars of a timeframe; none without them.
    const BarColumnsOf* own(strategy_language::StrategyTimeframe tf) const;

    const StrategyBars& bars_;
    std::optional<std::size_t> symbolIndex_;
    std::optional<PositionView> position_;
    std::map<std::pair<const strategy_language::StrategyExpr*, int>, Series> cache_;
};

// One bar-field column of bar columns.
std::vector<double> barField(const BarColumnsOf& bars, strategy_language::BarField f);

// The built-in call `e` over argument columns already evaluated (constants as filled columns),
// on bars `bars` (for the functions that read the bars themselves).
std::vector<double> callBuiltin(const strategy_language::CallOpExpr& e,
                                const std::vector<std::vector<double>>& args,
                                const BarColumnsOf& bars);

}  // namespace pm::floor
