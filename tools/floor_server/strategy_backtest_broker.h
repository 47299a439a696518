#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "floor_server/strategy_backtest.h"
#include "floor_server/symbol_index.h"

namespace pm::floor {

// Reads a contract's minute bars forward in time without searching them again: what a backtest
// asks for moves on with its minutes.
class MinuteCursor {
  public:
    explicit MinuteCursor(const MinuteSeries* series = nullptr) : series_(series) {}
    // The last bar opened at or before `t`; none before the first.
    const MinuteBar* lastOpenedBy(std::int64_t t);
    // The bar opened at `t`; none without one.
    const MinuteBar* at(std::int64_t t) {
        const MinuteBar* bar = lastOpenedBy(t);
        return bar != nullptr && bar->timeMs == t ? bar : nullptr;
    }

  private:
    void enter(std::size_t chunk);
    void seek(std::int64_t t);

    const MinuteSeries* series_ = nullptr;
    std::size_t chunk_ = 0;
    const MinuteBar* first_ = nullptr;  // the chunk's bars
    const MinuteBar* end_ = nullptr;
    const MinuteBar* bar_ = nullptr;  // opened at or before the last time asked; none before
};

// The simulated account of backtests and replays: orders fill at the next minute's open, at most
// kBacktestFillVolumePercent of its volume, the rest in the minutes after; every fill pays the
// contract's fee per side; a stop is checked within each minute's range in whole ticks (at the
// stop, or the open past it); a trail moves the stop by the floor's trail rules.
class BacktestBroker final : public StrategyBroker {
  public:
    struct Period {
        double fees = 0, turnover = 0;
        std::int64_t trades = 0;
    };

    explicit BacktestBroker(const BacktestSnapshot& s);

    void setNow(std::int64_t nowMs);
    // A position held as the run begins (a replay's), with the bot's stop on it.
    void hold(const QString& symbol, std::int64_t qty, double avg, std::optional<double> stop);
    // The minute bar opening at `t`: working orders fill at its open, up to the volume share;
    // then a stop within its range closes the position; then the trails move at its close.
    void processBar(std::int64_t t);

    std::map<QString, FillFlow> flows() const;
    // The contracts it placed an order in, filled or not.
    std::set<QString> ordered() const;
    std::int64_t positionOf(const QString& symbol) const { return held(symbol); }
    const Period& earlier() const { return earlier_; }
    const Period& heldBack() const { return heldBack_; }

    double equity() const override;
    std::optional<double> price(const QString& symbol) const override;
    double tickSize(const QString& symbol) const override;
    std::int64_t held(const QString& symbol) const override;
    double entryPrice(const QString& symbol) const override;
    std::int64_t working(const QString& symbol) const override;
    void cancelWorking(const QString& symbol) override;
    bool traderHolds(const QString&) const override { return false; }
    std::optional<Terms> terms(const QString& symbol) const override;
    double accountEquity() const override { return equity(); }
    double marginInUse() const override;
    std::optional<Closed> closedWithoutBot(const QString& symbol,
                                           std::int64_t sinceMs) const override;
    std::optional<QString> order(const QString& symbol, std::int64_t signedQty, int) override;
    void setStop(const QString& symbol, std::optional<double> level) override;
    void setEntryStop(const QString& symbol, double distance) override;
    void setTrail(const QString& symbol, const broker::TrailPlan& plan) override;

  private:
    struct Trail {
        broker::TrailPlan plan;
        std::optional<double> best;
        std::optional<std::int64_t> barStartMs;  // the plan's bar the trail last looked in
    };
    // One contract of the snapshot: its bars, terms, the bot's position and its protection.
    struct Slot {
        QString symbol;
        const MinuteSeries* minutes = nullptr;
        BacktestTerms terms;
        MinuteCursor cursor;
        std::int64_t qty = 0;
        double avg = 0;
        std::int64_t working = 0;  // signed, what its orders have left to fill
        std::optional<double> stop;
        std::optional<Trail> trail;
        std::optional<Closed> stopped;  // its last stop fill
        std::map<strategy_language::StrategyTimeframe, BarColumnsOf> trailBars;  // for ATRs
        FillFlow flow;
        bool ordered = false;
    };
    struct Pending {
        std::size_t slot = 0;
        std::int64_t qty = 0;  // signed, what is left to fill
        // An entry's protection: its stop's distance from the average of its fills, and the
        // trail that starts with its first fill.
        std::optional<double> stopDistance;
        std::optional<broker::TrailPlan> trail;
    };

    std::optional<std::size_t> indexOf(const QString& symbol) const;
    Slot* slotOf(const QString& symbol);
    const Slot* slotOf(const QString& symbol) const;
    Pending* lastPending(std::size_t slot);
    // The last bar that closed by the time now.
    const MinuteBar* lastClosed(const Slot& slot) const;
    void fill(Slot& slot, std::int64_t signedQty, double price, std::int64_t t);
    void fillWorking(std::int64_t t);
    void fillStops(std::int64_t t);
    void moveTrails(std::int64_t t);
    std::optional<double> trailAtr(Slot& slot, const Trail& trail, std::int64_t barEndMs);

    const BacktestSnapshot& s_;
    std::int64_t now_ = 0;
    // The slots are only read through the cursors, which move: mutable for the const reads.
    mutable std::vector<Slot> slots_;
    SymbolIndex index_;  // the slots
    std::deque<Pending> pending_;
    double realized_ = 0, fees_ = 0;
    mutable std::optional<double> equity_;  // as of now, until a fill or the clock moves
    Period earlier_, heldBack_;
};

// A backtest's minutes: at each the bot's rules over the bars closed by then, then that minute's
// bar fills what they ordered, checks the stops and moves the trails.
class BacktestRun {
  public:
    // Over a snapshot whose history is made up (no stretch left to simulate).
    explicit BacktestRun(const BacktestSnapshot& s);

    // The minute that opens at `t`.
    void minute(std::int64_t t);
    const TraderBot& bot() const { return bot_; }
    BacktestBroker& broker() { return broker_; }
    // When the kill switch paused the bot.
    std::optional<std::int64_t> killedAtMs() const { return killedAtMs_; }

  private:
    const BacktestSnapshot& s_;
    StrategyBars bars_;
    BacktestBroker broker_;
    StrategyEngine engine_;
    TraderBot bot_;
    std::optional<std::int64_t> killedAtMs_;
};

// The snapshot's bars as the engine reads them, from the start of its warm-up, up to `untilMs`
// (its end unless told).
StrategyBars snapshotBars(const BacktestSnapshot& s, std::optional<std::int64_t> untilMs = {});

}  // namespace pm::floor
