/*
 * Builds a replay of the bot's current UTC day from the live floor state, runs it, and splits the
 * difference between the live and replayed results into causes. prepareReplay goes first and reads
 * everything it needs out of FloorState into a ReplayJob; runReplayJob then works from that job
 * alone, under a time budget, and hands the finished run to compareWithReplay. Both sides are
 * valued at the same start and end prices, taken from the job's bars, so only fills and fees can
 * set them apart.
 */
#include "floor_server/strategy_replay.h"

#include <algorithm>
#include <chrono>

#include "floor_server/floor_ledger.h"
#include "floor_server/floor_shared.h"
#include "floor_server/floor_state.h"
#include "floor_server/strategy_live.h"
#include "floor_server/strategy_report.h"

namespace pm::floor {

namespace strategy_replay {

// Both ends count, so an event stamped exactly at `from` or `to` belongs to the stretch, as in
// botSpan.
bool within(std::int64_t t, std::int64_t from, std::int64_t to) {
    return t >= from && t <= to;
}

// One contract's result over the stretch: what its fills took and gave, the position at the end
// marked at the end's price against the one at the start, after fees.
double resultOf(const FillFlow& flow, std::int64_t startQty, std::int64_t endQty, double startPrice,
                double endPrice) {
    // Starting with 2 at 100, buying 1 for 101, selling all 3 for 306 and paying 3 in fees gives
    // 306 - 101 + 0 - 200 - 3 = 2.
    return flow.soldValue - flow.boughtValue + static_cast<double>(endQty) * endPrice -
           static_cast<double>(startQty) * startPrice - flow.fees;
}

// The 0 for no quantity only avoids the division: the slippage sum multiplies it by the smaller
// quantity, which is then 0 too.
double averageOf(double value, std::int64_t qty) {
    return qty > 0 ? value / static_cast<double>(qty) : 0;
}

// The merged bars of every version the stretch replays, shared with the snapshots they came
// from.
void mergeBars(BacktestSnapshot& into, const BacktestSnapshot& other) {
    // insert keeps the entry already there when both snapshots have a key. The fields not merged
    // here, fromMs and toMs among them, stay those of the first snapshot.
    into.minutes.insert(other.minutes.begin(), other.minutes.end());
    into.terms.insert(other.terms.begin(), other.terms.end());
    into.universes.insert(other.universes.begin(), other.universes.end());
    into.warmupMs = std::max(into.warmupMs, other.warmupMs);
}

}  // namespace strategy_replay

std::optional<ReplayJob> prepareReplay(const FloorState& state, const QUuid& trader,
                                       std::int64_t fromMs, std::int64_t toMs) {
    using namespace strategy_replay;
    const TraderBot* bot = state.strategy.find(trader);
    const std::int64_t now = state.clock.nowMilliseconds();
    // The opening holdings and equity come from dayStart, so a record left from an earlier UTC day
    // cannot seed today's replay.
    if (bot == nullptr || !bot->dayStart || utcDayStart(bot->dayStart->atMs) != utcDayStart(now)) {
        return std::nullopt;
    }
    const std::int64_t from = std::max(fromMs, bot->dayStart->atMs);
    const std::int64_t to = std::min(toMs, now);
    if (to <= from) {
        return std::nullopt;
    }
    ReplayJob job;
    job.trader = trader;
    job.budgetMs = state.options.backtestBudgetMs;
    std::optional<BacktestSnapshot> bars;
    for (const TraderBot::Run& run : bot->runs) {
        // Each run is cut to the stretch, and one without an end is still going and lasts until
        // `to`. With a stretch of 09:00 to 12:00, a run from 08:30 to 10:00 becomes 09:00 to
        // 10:00.
        const std::int64_t spanFrom = std::max(run.fromMs, from);
        const std::int64_t spanTo = std::min(run.toMs.value_or(to), to);
        const TraderBot::Version* version = bot->find(run.version);
        const auto compiled =
            version ? compileStrategy(state, version->version, version->text) : nullptr;
        if (spanTo <= spanFrom || compiled == nullptr) {
            continue;
        }
        // Asked for over the whole stretch, not just this run's span, with the warmup this version
        // needs; mergeBars then keeps the longest warmup.
        const BacktestSnapshot taken =
            backtestSnapshot(state, compiled, to, warmupOf(*compiled), from);
        if (bars) {
            mergeBars(*bars, taken);
        } else {
            bars = taken;
        }
        job.snapshot.spans.push_back(ReplaySpan{compiled, spanFrom, spanTo});
        api::StrategyReplaySpanWire wire;
        wire.version = run.version;
        wire.fromMs = spanFrom;
        wire.toMs = spanTo;
        job.spans.push_back(std::move(wire));
    }
    if (!bars) {
        return std::nullopt;  // the bot did not run today
    }
    job.snapshot.bars = std::move(*bars);
    const TraderBot::DayStart& start = *bot->dayStart;
    job.snapshot.start.holdings = start.holdings;
    job.snapshot.start.waitLeft = start.waitLeft;
    job.snapshot.start.peakEquity = start.peakEquity;
    job.snapshot.start.startEquity = bot->startEquity;
    job.snapshot.start.startedAtMs = bot->startedAtMs;
    // The account as the stretch began: its equity, in cash and the bot's positions.
    double unrealized = 0;
    for (const auto& [symbol, h] : start.holdings) {
        job.snapshot.positions[symbol] = {h.qty, h.entryPrice};
        job.startQty[symbol] = h.qty;
        // Without an earlier close the entry price stands in, which makes the position's
        // unrealized part 0.
        const double price =
            closeBefore(job.snapshot.bars, symbol, job.snapshot.bars.fromMs).value_or(h.entryPrice);
        unrealized += static_cast<double>(h.qty) * (price - h.entryPrice);
    }
    // Equity of 10,000 with 2 held from 100 and now at 105 has 10 unrealized, so 9,990 goes in
    // here and the positions carry the rest.
    job.snapshot.bars.startEquity = start.equity - unrealized;
    for (const api::StrategyEventWire& e : bot->events) {
        if (!within(e.atMs, from, to)) {
            continue;
        }
        const core::Json detail = core::parseJson(e.detail.toUtf8());
        if (e.kind == u"rebalance" && detail.value("manual", false)) {
            job.snapshot.manualRebalances.push_back(e.atMs);
        }
        // Each refusal counts, but its contract enters the set once: two refusals of one contract
        // give a count of 2 and one symbol.
        if (e.kind == u"refusal" && detail.value("code", std::string()) == "insufficientMargin") {
            job.refusedSymbols.insert(
                QString::fromStdString(detail.value("symbol", std::string())));
            ++job.refusalCount;
        }
    }
    for (const TraderBot::Rebalance& r : bot->rebalances) {
        for (const TraderBot::Candidate& c : r.candidates) {
            if (within(r.atMs, from, to) && c.skip == u"trader") {
                job.skippedSymbols.insert(c.symbol);
            }
        }
    }
    job.live = botSpan(state, trader, from, to).flows;
    return job;
}

api::StrategyReplayWire compareWithReplay(const ReplayJob& job, const ReplayRun& run) {
    using namespace strategy_replay;
    const BacktestSnapshot& bars = job.snapshot.bars;
    // Contracts held from the start are added even when neither side filled them, since their
    // price change belongs in both totals.
    std::set<QString> symbols(job.skippedSymbols);
    for (const auto& [symbol, flow] : job.live)
        symbols.insert(symbol);
    for (const auto& [symbol, flow] : run.flows)
        symbols.insert(symbol);
    for (const auto& [symbol, qty] : job.startQty)
        symbols.insert(symbol);
    api::StrategyReplayWire wire;
    wire.spans = job.spans;
    double live = 0, replay = 0, slippage = 0, partial = 0, skipped = 0, refusals = 0;
    for (const QString& symbol : symbols) {
        const auto flowOf = [&](const std::map<QString, FillFlow>& flows) {
            const auto it = flows.find(symbol);
            return it == flows.end() ? FillFlow{} : it->second;
        };
        const FillFlow l = flowOf(job.live), r = flowOf(run.flows);
        const auto startIt = job.startQty.find(symbol);
        const std::int64_t startQty = startIt == job.startQty.end() ? 0 : startIt->second;
        const auto endIt = run.endQty.find(symbol);
        const std::int64_t replayEnd = endIt == run.endQty.end() ? 0 : endIt->second;
        // The live end position is derived from the fills: 5 at the start, 2 bought and 3 sold
        // leave 4.
        const std::int64_t liveEnd = startQty + l.bought - l.sold;
        const double startPrice = closeBefore(bars, symbol, bars.fromMs).value_or(0);
        const double endPrice = closeBefore(bars, symbol, bars.toMs).value_or(startPrice);
        const double liveResult = resultOf(l, startQty, liveEnd, startPrice, endPrice);
        const double replayResult = resultOf(r, startQty, replayEnd, startPrice, endPrice);
        live += liveResult;
        replay += replayResult;
        wire.liveFees += l.fees;
        wire.replayFees += r.fees;
        wire.liveTrades += l.closed;
        wire.replayTrades += r.closed;
        const double difference = liveResult - replayResult;
        // The order of these branches matters: a contract both skipped and refused goes to
        // `skipped` alone, so no difference is counted twice.
        if (job.skippedSymbols.contains(symbol)) {
            skipped += difference;
            wire.skippedSymbols.push_back(symbol);
        } else if (job.refusedSymbols.contains(symbol)) {
            refusals += difference;
        } else if (!run.ordered.contains(symbol)) {
            // The replay never traded it while the live bot did: the two decided differently, a
            // difference none of the four parts stands for. It stays in the gap.
        } else {
            // The same decisions at other prices: what both bought, and both sold.
            const double slip =
                static_cast<double>(std::min(l.bought, r.bought)) *
                    (averageOf(r.boughtValue, r.bought) - averageOf(l.boughtValue, l.bought)) +
                static_cast<double>(std::min(l.sold, r.sold)) *
                    (averageOf(l.soldValue, l.sold) - averageOf(r.soldValue, r.sold));
            // Positive when live had the better price. Live buying 3 at 101 against a replay
            // buying 5 at 100 gives 3 * (100 - 101) = -3.
            slippage += slip;
            // With that example, an end price of 110 and no fees, live makes 27 and the replay 50.
            // Of the -23 between them, -3 is slippage and -20 is the 2 that live did not buy, at
            // 10 each.
            partial += difference - slip;
        }
    }
    wire.livePnl = roundMoney(live);
    wire.replayPnl = roundMoney(replay);
    wire.liveFees = roundMoney(wire.liveFees);
    wire.replayFees = roundMoney(wire.replayFees);
    // Taken from the unrounded sums, so it can differ by a rounding step from livePnl minus
    // replayPnl.
    wire.gap = roundMoney(live - replay);
    wire.slippage = roundMoney(slippage);
    wire.partialFills = roundMoney(partial);
    wire.skipped = roundMoney(skipped);
    wire.refusals = roundMoney(refusals);
    wire.refusalCount = job.refusalCount;
    return wire;
}

std::variant<api::StrategyReplayWire, api::StrategyRefusal> runReplayJob(const ReplayJob& job) {
    if (job.budgetMs <= 0) {
        return api::StrategyRefusal::tooLong;
    }
    // The budget starts when the job runs, not when it was prepared, and the steady clock keeps
    // wall clock changes from moving the deadline.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(job.budgetMs);
    const ReplayRun run = runReplay(job.snapshot, deadline);
    // A run that failed is not compared, because its missing fills would show up as a gap.
    if (run.failure) {
        return api::StrategyRefusal::tooLong;
    }
    return compareWithReplay(job, run);
}

}  // namespace pm::floor
