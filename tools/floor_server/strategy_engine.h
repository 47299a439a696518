#pragma once

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "broker/trail_plan.h"
#include "floor_server/floor_strategy.h"
#include "floor_server/strategy_eval.h"
#include "strategy_language/checked_model.h"

namespace pm::floor {

// The settings the checked strategy does not repeat, read from the program's statements.
struct StrategySettings {
    std::optional<double> cap;
    std::optional<double> sizeRiskPercent;
    std::optional<double> resizePercent;
    std::optional<double> killPercent;
    bool ascending = false;
    bool moveStopToEntry = false;
    std::vector<std::optional<double>> targetSells;  // per target, in order
    strategy_language::ExitAfterUnit exitAfterUnit = strategy_language::ExitAfterUnit::bars;
    std::optional<strategy_language::StrategyTimeframe> exitAfterTimeframe;
    double addPercent = 100;
    // The trail: it moves the stop from the entry on (the plan the floor's trailing stops run).
    std::optional<broker::TrailPlan> trail;
    strategy_language::StrategyTimeframe trailTimeframe = strategy_language::StrategyTimeframe::h1;

    static StrategySettings of(const strategy_language::StrategyProgram& program);
};

// The largest count the engine makes a whole number of (2^53, where doubles stop being whole
// numbers apart): quantities and ticks beyond it are clamped to it first, since converting a
// double past a 64-bit integer's range is undefined. Nothing on the floor holds that much.
inline constexpr double kMaxWhole = 9007199254740992.0;
// `value` rounded to the nearest whole number within ±kMaxWhole, halves away from zero; NaN
// reads 0. Worked out inline (a stop is checked in ticks every minute of a backtest): the part
// past the whole number toward zero is exact, so this rounds every double as llround does.
inline std::int64_t clampedRound(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double clamped = std::clamp(value, -kMaxWhole, kMaxWhole);
    const auto whole = static_cast<std::int64_t>(clamped);
    const double rest = clamped - static_cast<double>(whole);
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

// Levels and prices are compared in whole ticks of the contract: a price of 2,038.1 read from
// 20,381 ticks of 0.1 touches a stop at 2,038.1, whatever the doubles' last digits say.
inline std::int64_t ticksOf(double price, double tick) {
    return tick > 0 ? clampedRound(price / tick) : clampedRound(price * 1e6);
}
// Whether `price` has reached `level` on the side a long (`side` 1) or short (-1) position gains
// from: at or above it for a long's target, at or below for a short's.
inline bool reaches(double price, double level, int side, double tick) {
    const std::int64_t p = ticksOf(price, tick), l = ticksOf(level, tick);
    return side > 0 ? p >= l : p <= l;
}
// A distance a stop or target line gives: more than 0, and finite (an infinite one is no level).
inline bool isDistance(const std::optional<double>& distance) {
    return distance && *distance > 0 && std::isfinite(*distance);
}

// The level `offset` from `entry` (negative below it), on the nearest whole tick.
double levelFrom(double entry, double offset, double tick);

// One pick's size at a rebalance before the margin is shared out: what its share buys by the
// sizing formula (contracts), the most the contract's position limit leaves, what one contract
// takes of the margin room (its margin and its fee, as the order check counts them) and the
// pick's weight (its part of the room is its weight over the picks' total).
struct SizeAsk {
    double formula = 0;
    double limit = kMaxWhole;
    double cost = 0;
    double weight = 1;
};
// The picks' sizes within `room`: the room is shared by the weights, and each pick takes what
// its part pays for, never more than its formula or its limit gives, in whole contracts rounded
// down. What a pick at its formula or limit leaves of its part goes to the others by their
// weights, and so does the part of a pick that cannot pay for one contract (left at 0, the one
// furthest from a contract first), so that a cheap contract, whose flat margin is dear for its
// price, takes no more than its part and every pick whose part pays for a contract gets one.
std::vector<std::int64_t> fitSizes(const std::vector<SizeAsk>& asks, double room);

// The share of the account's equity that a rebalance leaves out of the margin it shares among
// its picks: what entering costs past the fees (the spread, the depth of the book an order
// takes), so that orders placed one after another on the floor, each after the one before has
// filled, still pass the order check as in a backtest, where they all fill a minute later.
inline constexpr double kMarginKeptFree = 0.005;

// A saved version, checked and ready to run.
struct CompiledStrategy {
    int version = 0;
    strategy_language::Strategy strategy;
    StrategySettings settings;
    std::vector<QString> universe;  // the contracts it ranks, in code-unit order
};

// Where the engine trades: the trader's account on the floor, or a backtest's simulated one.
class StrategyBroker {
  public:
    virtual ~StrategyBroker() = default;
    virtual double equity() const = 0;
    virtual std::optional<double> price(const QString& symbol) const = 0;
    virtual double tickSize(const QString& symbol) const = 0;
    // The bot's filled position (signed contracts) and the average price of its fills (0 without
    // one).
    virtual std::int64_t held(const QString& symbol) const = 0;
    virtual double entryPrice(const QString& symbol) const = 0;
    // What the bot's orders in the contract have still to fill (signed), and cancelling that
    // rest. The floor fills the bot's market orders at once; a backtest's fill minute by minute.
    virtual std::int64_t working(const QString& /*symbol*/) const { return 0; }
    virtual void cancelWorking(const QString& /*symbol*/) {}
    // Whether the trader trades the contract by hand (a position or a working order of their
    // own): the bot leaves it alone.
    virtual bool traderHolds(const QString& symbol) const = 0;
    // The bot's position in the symbol that went without the bot since `sinceMs` (its stop leg,
    // a liquidation, a delisting's settlement): when, at what price and how much of it closed;
    // none when the broker cannot tell.
    struct Closed {
        std::int64_t atMs = 0;
        double price = 0;
        std::int64_t qty = 0;
        bool delisted = false;  // settled because the contract left the floor
    };
    virtual std::optional<Closed> closedWithoutBot(const QString& /*symbol*/,
                                                   std::int64_t /*sinceMs*/) const {
        return std::nullopt;
    }
    // What the order check weighs for an order that adds to a position in the contract: its
    // margin and fee per contract and its position limit (0: none); none for a contract it does
    // not know.
    struct Terms {
        double margin = 0;
        double fee = 0;
        std::int64_t limit = 0;
    };
    virtual std::optional<Terms> terms(const QString& symbol) const = 0;
    // The account's equity, which the order check measures the margin against (the trader's
    // whole account on the floor, not only the bot's part), and the margin it counts as in use:
    // every position of the account, and what the bot's orders still have to fill.
    virtual double accountEquity() const = 0;
    virtual double marginInUse() const = 0;
    // A market order of the bot; the refusal code ("insufficientMargin", ...) when refused.
    virtual std::optional<QString> order(const QString& symbol, std::int64_t signedQty,
                                         int version) = 0;
    virtual void setStop(const QString& symbol, std::optional<double> level) = 0;
    // The stop of an entry just ordered: `distance` from the average price of its fills, on the
    // nearest tick (levelFrom), set as it fills and moved with the average while it fills.
    virtual void setEntryStop(const QString& symbol, double distance) = 0;
    // Arms the trail of the bot's position: it moves the stop by the plan.
    virtual void setTrail(const QString& symbol, const broker::TrailPlan& plan) = 0;
};

// Drops the holdings whose positions went without the bot (its stop leg, a liquidation, a
// delisting), stamped with the closing fill: a "stop" event, or an "exit" with reason "delisted"
// for a delisting's settlement; the contract then sits out `waitRebalances` rebalances, and its
// held or exiting pick goes. Holdings still there, or whose entry still fills, stay as they are.
void dropGoneHoldings(TraderBot& bot, const StrategyBroker& broker, std::int64_t nowMs,
                      std::optional<int> waitRebalances);

// The bot's rules, one engine for the floor and for backtests: every minute the exits, targets,
// adds, the kill switch and the waiting picks; at the rebalance minutes the ranking and the
// picks with their sizes.
class StrategyEngine {
  public:
    StrategyEngine(const CompiledStrategy& strategy, StrategyBroker& broker,
                   const StrategyBars& bars);

    // One minute of the bot at `nowMs`; `rebalance` when the schedule is due or one is asked
    // for (`manual`). May pause the bot (the kill switch).
    void minute(TraderBot& bot, std::int64_t nowMs, bool rebalance, bool manual);
    // Closes every position of the bot at market.
    void closeAll(TraderBot& bot, std::int64_t nowMs, const QString& reason);
    // The exit rules of every held pick as they stand at `nowMs`, for the status: the values the
    // bot's last check saw. Only the live bot tells them.
    void describePicks(TraderBot& bot, std::int64_t nowMs);

  private:
    // One pick as the sizing formula gives it: its share of the budget (its weight over the
    // weights of the picks that share it) in ZLD of contract value at the last price, and what
    // one contract costs of that; with size risk, its risk in ZLD and one contract's loss at its
    // stop. Its size is ⌊value / perContract⌋.
    struct Sized {
        std::int64_t qty = 0;
        // Why it takes no contract: "noPrice", "noStop", "belowContract" (its share buys less
        // than one), "riskBelowContract" (one contract loses more at its stop than its risk),
        // "noRoom" (the margin left for it pays for none); "held" for a holding that keeps its
        // size.
        std::optional<QString> refusal;
        double share = 0;
        double value = 0;
        double perContract = 0;
    };
    // A refused pick's reason, a pick reason's JSON form: the kind, and for a share or a risk
    // that buys less than one contract, that amount (`left`) beside one contract's (`right`).
    static core::Json refusalReason(const Sized& sized);
    // The contracts an order adding to the bot's position in `symbol` may take now, as the order
    // check allows them: within the position limit, and the margin of everything in use with
    // them within the account's equity less their fees.
    std::int64_t room(const QString& symbol) const;
    // The picks' sizes at a rebalance: the formula's, within their limits and, all of them
    // together with everything else in use, within the margin, shared by their weights
    // (fitSizes). The margin of a held pick sized afresh, or sold for holding nothing, is the
    // picks' to share again; a held pick that keeps its size keeps its margin.
    std::map<QString, std::int64_t> fitted(const TraderBot& bot,
                                           const std::map<QString, Sized>& sized) const;
    // A rebalance as it trades: the picks it wants and their ranks, the picks as they stood
    // before it and as it makes them, what it bought and sold, and why a pick it holds is not at
    // its share (a pick reason's JSON form), which its event tells.
    struct Rebalancing {
        std::int64_t nowMs = 0;
        std::map<QString, int> wanted;  // symbol -> side
        std::map<QString, int> rankOf;
        bool scored = false;  // something was ranked
        std::map<QString, TraderBot::Pick> before;
        std::vector<TraderBot::Pick> picks;
        std::vector<QString> buys, sells;
        std::map<QString, core::Json> offShare;
    };
    // The picks' sizes at a rebalance: each pick's formula, the held picks that are resized
    // (their margin theirs to share again) and the sizes fitted to the room.
    struct Sizing {
        std::map<QString, Sized> sized;
        std::set<QString> held, resized;
        std::map<QString, std::int64_t> targets;
        std::int64_t targetOf(const QString& symbol) const {
            const auto it = targets.find(symbol);
            return it != targets.end() ? it->second : 0;
        }
    };
    // The picks traded: the holdings that go sold, the weights weighed, the sizes fitted, then
    // the trims placed before the buys (the held picks grown, then the new picks entered).
    void tradePicks(TraderBot& bot, Rebalancing& r);
    // The picks' weights; a pick left out by its weight is skipped, and what the bot holds of it
    // sold.
    std::map<QString, double> weigh(TraderBot& bot, Rebalancing& r);
    Sizing sizePicks(TraderBot& bot, Rebalancing& r, const std::map<QString, double>& weights);
    // The picks' formulas and fitted sizes, the budget shared by the weights among the picks that
    // can hold something: a pick whose share buys less than one contract, a new one without a
    // price, and one the margin left for it pays for no contract of, gives its share to the
    // others, the one furthest from a contract first. No order is placed.
    void shareOut(const TraderBot& bot, const std::map<QString, double>& weights, Sizing& z);
    void trimHeld(TraderBot& bot, Rebalancing& r, const Sizing& z);
    void growHeld(TraderBot& bot, Rebalancing& r, const Sizing& z);
    void enterPicks(TraderBot& bot, Rebalancing& r, const std::map<QString, double>& weights,
                    const Sizing& z);
    // Sells the bot's position at a rebalance; true when it is gone, else its pick is
    // "exiting".
    bool sellAtRebalance(TraderBot& bot, const QString& symbol, Rebalancing& r);
    // Sells a holding the rebalance leaves out (`why`, a pick reason: "weight", "noRoom",
    // "belowContract", ...): its pick is skipped with that reason once the position is gone.
    void sellLeftOut(TraderBot& bot, const QString& symbol, const core::Json& why, Rebalancing& r);
    // An order that resizes a holding; the refusal code (told by a "refusal" event) when refused.
    std::optional<QString> resizeOrder(TraderBot& bot, const QString& symbol,
                                       std::int64_t signedQty, std::int64_t nowMs);
    // Whether a holding of `have` contracts is resized to its target of `want`: with a resize
    // line, only when further off its target than the line's percentage of the target.
    bool offTarget(std::int64_t want, std::int64_t have) const;
    // Whether the contract's position limit holds the bot's position below the formula's size.
    bool atLimit(const QString& symbol, const Sized& formula) const;
    // Says why a pick sized at this rebalance holds less than its share, where nothing has said
    // so yet: its position limit ("positionLimit"), or the margin left for it ("margin", with the
    // percentage of its share its position comes to as `left` and one contract's margin as
    // `right`).
    void sayBelowShare(const QString& symbol, const Sized& formula, Rebalancing& r) const;
    // The bot's position once what its orders still have to fill has filled (signed).
    std::int64_t netOf(const QString& symbol) const;
    TraderBot::Pick pickOf(const QString& symbol, const Rebalancing& r);
    bool killed(TraderBot& bot, std::int64_t nowMs);
    void holdingRules(TraderBot& bot, std::int64_t nowMs);
    void waitingPicks(TraderBot& bot, std::int64_t nowMs);
    void rebalance(TraderBot& bot, std::int64_t nowMs, bool manual);
    // Closes the bot's position; true when it is gone. Otherwise its pick is "exiting" with
    // `why` (a pick reason) until it goes.
    bool exit(TraderBot& bot, const QString& symbol, std::int64_t nowMs, const QString& kind,
              core::Json detail, const core::Json& why);
    // Enters a pick; the refusal code when the floor refused the order, or "taken" when the
    // trader trades the contract by hand now (the bot never joins the trader's own position).
    std::optional<QString> enter(TraderBot& bot, const QString& symbol, std::int64_t signedQty,
                                 std::int64_t nowMs, std::optional<std::int64_t> rebalanceAtMs);
    // The holding as its fills stand: the position, the entry price of what it bought, and,
    // while the entry fills, its stop and targets measured from the average of its fills.
    void settle(const QString& symbol, TraderBot::Holding& h);
    // Takes profit at the targets the price has reached, nearest first, each selling its own
    // line's share of the entry; true when the position is gone.
    bool targets(TraderBot& bot, const QString& symbol, TraderBot::Holding& h, std::int64_t nowMs);
    // The pick's state and reason after an entry: held once the position is there, else still
    // waiting with its order working; skipped as the refusal says.
    void afterEntry(TraderBot::Pick& pick, const std::optional<QString>& refused,
                    std::optional<core::Json> entered);
    // When a held position exits by its exit after: the time of the first check that lets it go.
    std::int64_t exitAfterAtMs(const TraderBot::Holding& h) const;
    // The moment the lines are judged at this check: its minute, and the last rebalance's (this
    // one's when it rebalances now).
    void judgeAt(const TraderBot& bot, std::int64_t nowMs, bool rebalanceNow);
    // The bars a line is judged on: as of the last rebalance's minute while the bar of the
    // line's timeframe that moment fell inside has not closed (a rebalance and the checks after
    // it read the same bars until a new one closes), else the bars closed by now.
    const StrategyBars& barsFor(const strategy_language::StrategyLine& line);
    Sized size(const QString& symbol, double share, double budget);
    std::optional<double> lineValue(const QString& symbol,
                                    const strategy_language::StrategyLine& line,
                                    const TraderBot::Holding* holding = nullptr);
    core::Json conditionReason(const QString& kind, const QString& symbol,
                               const strategy_language::StrategyLine& line,
                               const TraderBot::Holding* holding = nullptr);

    const CompiledStrategy& strategy_;
    StrategyBroker& broker_;
    const StrategyBars& bars_;
    std::int64_t minuteMs_ = 0;             // the check's minute
    std::optional<std::int64_t> momentMs_;  // the last rebalance's minute
    std::optional<StrategyBars> moment_;    // bars_ as of `momentMs_`, made when first read
};

}  // namespace pm::floor
