/*
 * Turns a compiled strategy into orders, check by check, through a broker interface. A check first
 * brings the bot's holdings in line with the broker's fills, drops those that are gone and tests
 * the kill limit; then come the rules for holdings, the waiting picks and, when due, the
 * rebalance. judgeAt() and barsFor() choose the bars, so the lines of one check are judged at one
 * moment. An entry starts with distances, which settle() turns into price levels as it fills. The
 * bot carries the holdings, picks and events from check to check.
 */
#include "floor_server/strategy_engine.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "api/stream/price_of_ticks.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace sl = strategy_language;

namespace {

// Zero counts as long. Callers pass the entry's quantity, which keeps its sign while the position
// shrinks.
int sideOf(std::int64_t qty) {
    return qty < 0 ? -1 : 1;
}

}  // namespace

// The offset is signed, and the result is rounded to a whole tick: 100 - 2.1 at a tick of 0.25 is
// 391.6 ticks, so 392 and a level of 98. Without a tick size the plain sum is returned.
double levelFrom(double entry, double offset, double tick) {
    return tick > 0 ? api::priceOfTicks(clampedRound((entry + offset) / tick), tick)
                    : entry + offset;
}

// If a statement is repeated the last one wins, except for targets, which are collected in source
// order.
StrategySettings StrategySettings::of(const sl::StrategyProgram& program) {
    StrategySettings s;
    for (const sl::StatementPtr& statement : program.statements) {
        switch (statement->kind) {
            case sl::StatementKind::cap:
                s.cap = sl::as<sl::CapStatement>(*statement).value->value;
                break;
            case sl::StatementKind::sizeRisk:
                s.sizeRiskPercent = sl::as<sl::SizeRiskStatement>(*statement).percent->value;
                break;
            case sl::StatementKind::resize:
                s.resizePercent = sl::as<sl::ResizeStatement>(*statement).percent->value;
                break;
            case sl::StatementKind::kill:
                s.killPercent = sl::as<sl::KillStatement>(*statement).percent->value;
                break;
            case sl::StatementKind::score:
                s.ascending = sl::as<sl::ScoreStatement>(*statement).ascending;
                break;
            case sl::StatementKind::moveStop:
                s.moveStopToEntry = true;
                break;
            case sl::StatementKind::target: {
                const auto& t = sl::as<sl::TargetStatement>(*statement);
                // One entry per target statement, none standing for a target that sells all that
                // is left. The position in this list is the number kept in a holding's
                // targetLines, so no target may be left out.
                s.targetSells.push_back(t.sell ? std::optional(t.sell->value) : std::nullopt);
                break;
            }
            case sl::StatementKind::exitAfter: {
                const auto& e = sl::as<sl::ExitAfterStatement>(*statement);
                s.exitAfterUnit = e.unit;
                s.exitAfterTimeframe = e.timeframe;
                break;
            }
            case sl::StatementKind::add:
                s.addPercent = sl::as<sl::AddStatement>(*statement).percent->value;
                break;
            case sl::StatementKind::trail: {
                const auto& t = sl::as<sl::TrailStatement>(*statement);
                broker::TrailPlan plan;
                plan.breakEven = t.breakeven;
                plan.stepTicks = 1;
                s.trailTimeframe = t.timeframe.value_or(sl::StrategyTimeframe::h1);
                if (t.unit == sl::TrailUnit::atr) {
                    plan.distance = broker::TrailDistance::atr;
                    plan.startAfterAtr = t.after->value;
                    plan.atrMultiple = t.by->value;
                    plan.update = broker::TrailUpdate::barClose;
                    const int minutes = sl::timeframeMinutes(s.trailTimeframe);
                    // Whole days are written in days: 1440 minutes become 1D, while 240 stay 240.
                    plan.interval = minutes % 1440 == 0 ? QStringLiteral("%1D").arg(minutes / 1440)
                                                        : QString::number(minutes);
                } else {
                    plan.distance = broker::TrailDistance::ticks;
                    // The plan counts in whole ticks, so a fraction in the strategy is rounded
                    // here. `update` is left at the plan's default, where the ATR branch asks for
                    // bar closes.
                    plan.startAfterTicks = clampedRound(t.after->value);
                    plan.trailByTicks = clampedRound(t.by->value);
                }
                s.trail = plan;
                break;
            }
            default:
                break;
        }
    }
    return s;
}

StrategyEngine::StrategyEngine(const CompiledStrategy& strategy, StrategyBroker& broker,
                               const StrategyBars& bars)
    : strategy_(strategy), broker_(broker), bars_(bars) {}

namespace {

// The position a line reads; none for a line that reads no position, which is the same column
// for every holding: shared, and cached.
std::optional<PositionView> positionFor(const sl::StrategyLine& line,
                                        const TraderBot::Holding* holding) {
    if (holding == nullptr || !line.usesPosition) {
        return std::nullopt;
    }
    return PositionView{.entryMs = holding->enteredAtMs,
                        .entryPrice = holding->entryPrice,
                        .size = static_cast<double>(holding->qty),
                        .adds = holding->adds};
}

}  // namespace

// Fixes the time that barsFor() judges at, so it has to run before any line is read. A rebalance
// is judged at its own minute, other checks at the last rebalance. A bot that has not rebalanced
// yet has no moment and reads the bars as of now.
void StrategyEngine::judgeAt(const TraderBot& bot, std::int64_t nowMs, bool rebalanceNow) {
    minuteMs_ = floorTo(nowMs, kMinuteMs);
    if (rebalanceNow) {
        momentMs_ = minuteMs_;
    } else if (bot.lastRebalanceMs) {
        momentMs_ = floorTo(*bot.lastRebalanceMs, kMinuteMs);
    } else {
        momentMs_.reset();
    }
}

// With a timeframe of 4 hours and a rebalance at 10:30, a check at 11:45 is still in the bar from
// 08:00 and reads the bars as of 10:30. At 12:00 that bar is over, and the current bars are read
// again.
const StrategyBars& StrategyEngine::barsFor(const sl::StrategyLine& line) {
    const std::int64_t span =
        static_cast<std::int64_t>(sl::timeframeMinutes(line.timeframe)) * kMinuteMs;
    // A moment on a bar's boundary reads what closed by then: the bars closed by now, until
    // the next bar closes.
    if (!momentMs_ || floorTo(*momentMs_, span) == *momentMs_ ||
        floorTo(*momentMs_, span) != floorTo(minuteMs_, span)) {
        return bars_;
    }
    // Built once per moment and shared by the lines and symbols judged at it. The next moment
    // replaces it, so the reference returned is not to be kept across checks.
    if (!moment_ || moment_->untilMs() != *momentMs_) {
        moment_.emplace(bars_.asOf(*momentMs_));
    }
    return *moment_;
}

// None if the line has no value. A condition that holds gives 1, and the rules test for exactly
// that, so a missing value triggers nothing.
std::optional<double> StrategyEngine::lineValue(const QString& symbol, const sl::StrategyLine& line,
                                                const TraderBot::Holding* holding) {
    StrategyEvaluator evaluator(barsFor(line), symbol, positionFor(line, holding));
    return evaluator.last(line);
}

// A pick reason for a condition line: its text, the two sides and their values at the check.
core::Json StrategyEngine::conditionReason(const QString& kind, const QString& symbol,
                                           const sl::StrategyLine& line,
                                           const TraderBot::Holding* holding) {
    // One evaluator gives the verdict and both sides, so the values shown are read from the bars
    // the verdict was reached on.
    StrategyEvaluator evaluator(barsFor(line), symbol, positionFor(line, holding));
    core::Json reason{{"kind", text(kind)}, {"expression", text(line.text)}};
    const std::optional<double> value = evaluator.last(line);
    reason["holds"] = value && *value == 1;
    if (line.expr->kind == sl::StrategyExprKind::binary) {
        const auto& b = sl::as<sl::BinaryOpExpr>(*line.expr);
        // A line whose outermost operator does not compare gets just its text and verdict. A side
        // without a value is left out as well.
        if (sl::binaryOpCompares(b.op)) {
            reason["op"] = text(sl::binaryOpText(b.op));
            const auto side = [&](const sl::StrategyExpr& e) -> std::optional<double> {
                return evaluator.atCursor(evaluator.column(e, line.timeframe), line.timeframe);
            };
            if (line.left)
                reason["leftText"] = text(*line.left);
            if (line.right)
                reason["rightText"] = text(*line.right);
            if (const auto l = side(*b.left))
                reason["left"] = *l;
            if (const auto r = side(*b.right))
                reason["right"] = *r;
        }
    }
    return reason;
}

// An entry at 10:17 with 3 bars of one hour is due at 13:00, its own bar counting as the first;
// with 3 hours it is due at 13:17. Callers test that the strategy has a limit first, as without
// one the count is 0.
std::int64_t StrategyEngine::exitAfterAtMs(const TraderBot::Holding& h) const {
    const std::int64_t n = strategy_.strategy.exitAfter.value_or(0);
    switch (strategy_.settings.exitAfterUnit) {
        case sl::ExitAfterUnit::bars: {
            // The n-th bar of the timeframe since the one the entry fell in has closed.
            const sl::StrategyTimeframe tf =
                strategy_.settings.exitAfterTimeframe.value_or(sl::StrategyTimeframe::h1);
            const std::int64_t span =
                static_cast<std::int64_t>(sl::timeframeMinutes(tf)) * kMinuteMs;
            return h.enteredAtMs / span * span + n * span;
        }
        case sl::ExitAfterUnit::hours:
            return h.enteredAtMs + n * 3600 * 1000;
        default:
            return h.enteredAtMs + n * kDayMs;
    }
}

// The order of the steps matters. Settling comes first, so that the rules see the present
// quantities and averages. The kill test comes before the rules, and nothing else runs once it
// fires, so no new entry follows the closing orders.
void StrategyEngine::minute(TraderBot& bot, std::int64_t nowMs, bool rebalanceNow, bool manual) {
    // The exits, the waiting picks and the rebalance of this check judge their lines on the same
    // bars.
    judgeAt(bot, nowMs, rebalanceNow);
    // The holdings as their fills stand: still there (or their entry still filling), or gone
    // without the bot.
    for (auto& [symbol, h] : bot.holdings) {
        // A holding with neither a position nor an order is left as it was, so that
        // dropGoneHoldings() can still report its last stop.
        if (broker_.held(symbol) != 0 || broker_.working(symbol) != 0) {
            settle(symbol, h);
        }
    }
    dropGoneHoldings(bot, broker_, nowMs, strategy_.strategy.waitRebalances);
    if (killed(bot, nowMs)) {
        bot.lastCheckMs = nowMs;
        return;
    }
    holdingRules(bot, nowMs);
    waitingPicks(bot, nowMs);
    if (rebalanceNow) {
        rebalance(bot, nowMs, manual);
    }
    bot.lastCheckMs = nowMs;
}

// A holding is gone once nothing is held and nothing is on order; an entry still waiting for its
// first fill stays. Events carry the version the holding was entered with, which may differ from
// the strategy's present one.
void dropGoneHoldings(TraderBot& bot, const StrategyBroker& broker, std::int64_t nowMs,
                      std::optional<int> waitRebalances) {
    for (auto it = bot.holdings.begin(); it != bot.holdings.end();) {
        if (broker.held(it->first) != 0 || broker.working(it->first) != 0) {
            ++it;
            continue;
        }
        // The event says when the position went, not when the bot saw it go.
        core::Json detail{{"symbol", text(it->first)}};
        std::int64_t atMs = nowMs;
        QString kind = QStringLiteral("stop");
        // Asking from the entry on keeps an earlier close in the same contract out. If the broker
        // has no record, the holding's own stop is given as the price.
        if (const auto closed = broker.closedWithoutBot(it->first, it->second.enteredAtMs)) {
            atMs = std::min(nowMs, closed->atMs);
            if (closed->delisted) {
                kind = QStringLiteral("exit");
                detail["reason"] = "delisted";
                detail["qty"] = closed->qty;
            }
            detail["price"] = closed->price;
        } else if (it->second.stop) {
            detail["price"] = *it->second.stop;
        }
        FloorStrategy::addEvent(bot, atMs, it->second.version, kind, detail);
        // The wait starts here as it does in exit(), so a contract that was stopped out waits as
        // long as one sold by a rule.
        if (waitRebalances) {
            bot.waitLeft[it->first] = *waitRebalances;
        }
        it = bot.holdings.erase(it);
    }
    // Asked every minute of every held pick: a pick's symbol and its holding's key are mostly
    // one shared string, known at once by where its text is, before the map is searched.
    const auto holds = [&bot](const QString& symbol) {
        // Pointers are compared without reading any text. A miss proves nothing, as equal text may
        // lie in two places, so the map has the last word.
        for (const auto& [key, h] : bot.holdings) {
            if (key.constData() == symbol.constData() && key.size() == symbol.size()) {
                return true;
            }
        }
        return bot.holdings.contains(symbol);
    };
    std::erase_if(bot.picks, [&](const TraderBot::Pick& p) {
        return (p.state == u"held" || p.state == u"exiting") && !holds(p.symbol);
    });
}

bool StrategyEngine::killed(TraderBot& bot, std::int64_t nowMs) {
    const double equity = broker_.equity();
    // The peak is raised before the test, and also when there is no limit. With a limit of 20
    // percent and a peak of 10000, the switch fires at an equity of 8000 or less.
    bot.peakEquity = std::max(bot.peakEquity.value_or(equity), equity);
    const std::optional<double> kill = strategy_.settings.killPercent;
    if (!kill || equity > *bot.peakEquity * (1 - *kill / 100)) {
        return false;
    }
    const double drawdown = (1 - equity / *bot.peakEquity) * 100;
    FloorStrategy::addEvent(
        bot, nowMs, strategy_.version, QStringLiteral("kill"),
        core::Json{{"drawdownPercent", drawdown}, {"limitPercent", *kill}, {"equity", equity}});
    closeAll(bot, nowMs, QStringLiteral("kill"));
    bot.state = QStringLiteral("paused");
    FloorStrategy::addEvent(bot, nowMs, strategy_.version, QStringLiteral("state"),
                            core::Json{{"state", "paused"}, {"reason", "kill"}});
    return true;
}

// The symbols are copied first, since exit() erases from the map this would otherwise be walking.
void StrategyEngine::closeAll(TraderBot& bot, std::int64_t nowMs, const QString& reason) {
    std::vector<QString> symbols;
    for (const auto& [symbol, h] : bot.holdings) {
        symbols.push_back(symbol);
    }
    for (const QString& symbol : symbols) {
        exit(bot, symbol, nowMs, QStringLiteral("exit"),
             core::Json{{"symbol", text(symbol)}, {"reason", text(reason)}},
             core::Json{{"kind", text(reason)}});
    }
    // What could not be closed stays, exiting.
    std::erase_if(bot.picks, [&](const TraderBot::Pick& p) { return p.state != u"exiting"; });
}

// Returns whether the holding is gone, which is also true if there was none. `symbol` is still
// read after the holding is erased and while picks are removed, so it must not refer to a key of
// bot.holdings or to a pick's own symbol.
bool StrategyEngine::exit(TraderBot& bot, const QString& symbol, std::int64_t nowMs,
                          const QString& kind, core::Json detail, const core::Json& why) {
    const auto it = bot.holdings.find(symbol);
    if (it == bot.holdings.end()) {
        return true;
    }
    // What the entry has not filled yet is not bought first to be sold after: the exit cancels
    // it and sells what filled.
    broker_.cancelWorking(symbol);
    // Read after the cancel. An entry with no fill at all needs no order, but is still reported
    // and erased.
    const std::int64_t qty = broker_.held(symbol);
    if (qty != 0) {
        if (const std::optional<QString> refused =
                broker_.order(symbol, -qty, it->second.version)) {
            FloorStrategy::addEvent(bot, nowMs, it->second.version, QStringLiteral("refusal"),
                                    core::Json{{"symbol", text(symbol)}, {"code", text(*refused)}});
            // A refused exit leaves the holding in place and marks its pick as exiting, adding one
            // if there is none. The entry's unfilled rest stays cancelled all the same.
            auto pick = std::find_if(bot.picks.begin(), bot.picks.end(),
                                     [&](const TraderBot::Pick& p) { return p.symbol == symbol; });
            if (pick == bot.picks.end()) {
                bot.picks.push_back(TraderBot::Pick{.symbol = symbol});
                pick = bot.picks.end() - 1;
            }
            pick->state = QStringLiteral("exiting");
            pick->reason = why;
            pick->exits.clear();
            return false;
        }
    }
    detail["qty"] = std::llabs(qty);
    // The last known price, not that of the fill: in the backtest the order has only been queued.
    if (const auto p = broker_.price(symbol)) {
        detail["price"] = *p;
    }
    FloorStrategy::addEvent(bot, nowMs, it->second.version, kind, detail);
    bot.holdings.erase(it);
    if (strategy_.strategy.waitRebalances) {
        bot.waitLeft[symbol] = *strategy_.strategy.waitRebalances;
    }
    std::erase_if(bot.picks, [&](const TraderBot::Pick& p) { return p.symbol == symbol; });
    return true;
}

// Exit conditions come first, then the time limit, the targets and last the adds. Once one of them
// has closed the holding, `h` refers to an erased entry, so the loop has to move on at once.
void StrategyEngine::holdingRules(TraderBot& bot, std::int64_t nowMs) {
    const sl::Strategy& s = strategy_.strategy;
    // An exit erases only its own holding, and no rule here adds one: the next holding is taken
    // before the rules run, and the symbol is copied (shared, not allocated) to outlive its entry.
    for (auto next = bot.holdings.begin(); next != bot.holdings.end();) {
        const QString symbol = next->first;
        TraderBot::Holding& h = next->second;
        ++next;
        bool gone = false;
        for (const sl::StrategyLine& line : s.exits) {
            const std::optional<double> value = lineValue(symbol, line, &h);
            if (value && *value == 1) {
                // The first condition that holds decides; the others are not tried, even if its
                // order is refused.
                gone = exit(
                    bot, symbol, nowMs, QStringLiteral("exit"),
                    core::Json{
                        {"symbol", text(symbol)}, {"reason", "exitIf"}, {"rule", text(line.text)}},
                    conditionReason(QStringLiteral("exitIf"), symbol, line, &h));
                break;
            }
        }
        // An exit that was refused leaves the holding, and `h` with it, in place.
        if (gone) {
            continue;
        }
        // exit() runs only once the time has come. If it is refused, the holding goes on to its
        // targets.
        if (s.exitAfter && nowMs >= exitAfterAtMs(h) &&
            exit(bot, symbol, nowMs, QStringLiteral("exit"),
                 core::Json{{"symbol", text(symbol)}, {"reason", "exitAfter"}},
                 core::Json{{"kind", "exitAfter"}, {"atMs", exitAfterAtMs(h)}})) {
            continue;
        }
        if (targets(bot, symbol, h, nowMs)) {
            continue;
        }
        // An add waits for the entry to have filled.
        if (!s.add || h.filling || h.adds >= s.add->times) {
            continue;
        }
        // An add is sized by the first entry, not by the grown position: an entry of 7 at 50
        // percent adds floor(3.5) = 3 at a time, or less where room is short.
        const int side = sideOf(h.entryQty);
        const std::optional<double> add = lineValue(symbol, s.add->line, &h);
        // Within the limit and the margin, as every order of the bot.
        const std::int64_t qty =
            std::min(static_cast<std::int64_t>(
                         std::floor(std::llabs(h.entryQty) * strategy_.settings.addPercent / 100)),
                     room(symbol));
        // order() answers with a refusal code, so no answer means accepted. The add is counted
        // when ordered, not when filled, so slow fills cannot lead to more adds than `times`.
        if (add && *add == 1 && qty > 0 && !broker_.order(symbol, side * qty, h.version)) {
            ++h.adds;
            h.qty = broker_.held(symbol);
            h.entryPrice = broker_.entryPrice(symbol);
            FloorStrategy::addEvent(bot, nowMs, h.version, QStringLiteral("add"),
                                    core::Json{{"symbol", text(symbol)}, {"qty", qty}});
        }
    }
}

// Levels are tested against the last price, not a minute's high or low. True means the holding is
// gone and the caller must not touch `h` again.
bool StrategyEngine::targets(TraderBot& bot, const QString& symbol, TraderBot::Holding& h,
                             std::int64_t nowMs) {
    if (h.targets.empty() || h.qty == 0) {
        return false;
    }
    const std::optional<double> price = broker_.price(symbol);
    if (!price) {
        return false;
    }
    const int side = sideOf(h.entryQty);
    const double tick = broker_.tickSize(symbol);
    // The levels reached, nearest first.
    std::vector<std::size_t> reached;
    for (std::size_t i = 0; i < h.targets.size(); ++i) {
        if (reaches(*price, h.targets[i], side, tick)) {
            reached.push_back(i);
        }
    }
    // A long meets its lowest target first, a short its highest. Equal levels keep their order,
    // which the search by value below relies on to take out the right one.
    std::stable_sort(reached.begin(), reached.end(), [&](std::size_t a, std::size_t b) {
        return side > 0 ? h.targets[a] < h.targets[b] : h.targets[a] > h.targets[b];
    });
    // Copies, because the loop erases from the holding's lists while the indices in `reached`
    // count from the lists as they were.
    const std::vector<double> levels = h.targets;
    const std::vector<int> lines = h.targetLines;
    const std::vector<std::optional<double>>& sells = strategy_.settings.targetSells;
    for (std::size_t n = 0; n < reached.size(); ++n) {
        const std::size_t i = reached[n];
        const double level = levels[i];
        // A level kept from before the levels knew their lines takes the share the old order
        // gave it: the lines sold in source order, nearest level first.
        const int known = i < lines.size() ? lines[i] : -1;
        // With 3 target lines and 2 levels left, the nearest one takes index 3 - 2 = 1, the second
        // line, as the first is taken to have sold already.
        const std::size_t line = known >= 0
                                     ? static_cast<std::size_t>(known)
                                     : sells.size() - std::min(sells.size(), h.targets.size());
        std::int64_t qty = std::llabs(h.qty);
        // A share is a percentage of the entry, capped by what is still held: an entry of 10 with
        // a share of 30 sells 3. A target without a share sells everything.
        if (line < sells.size() && sells[line]) {
            qty = std::min<std::int64_t>(
                qty,
                static_cast<std::int64_t>(std::floor(std::llabs(h.entryQty) * *sells[line] / 100)));
        }
        const auto at = std::find(h.targets.begin(), h.targets.end(), level);
        const auto index = static_cast<std::ptrdiff_t>(at - h.targets.begin());
        h.targets.erase(at);
        // The line number goes with its level, so that the two lists stay in step. Levels without
        // a line number have nothing to erase here.
        if (index < static_cast<std::ptrdiff_t>(h.targetLines.size())) {
            h.targetLines.erase(h.targetLines.begin() + index);
        }
        // A share can round down to nothing: half of an entry of 1 is 0, and no order is placed.
        if (qty <= 0) {
            continue;
        }
        // Selling all that is left goes through exit(), which also ends the holding, starts the
        // wait and removes the pick.
        if (qty >= std::llabs(h.qty)) {
            return exit(bot, symbol, nowMs, QStringLiteral("target"),
                        core::Json{{"symbol", text(symbol)}, {"level", level}},
                        core::Json{{"kind", "target"}});
        }
        // A target reached ends the entry: its rest is not bought any more.
        broker_.cancelWorking(symbol);
        // While this is on, settle() rebuilds the targets from their distances and would bring
        // back the level just reached.
        h.filling = false;
        if (!broker_.order(symbol, -side * qty, h.version)) {
            h.qty = broker_.held(symbol);
            core::Json detail{{"symbol", text(symbol)}, {"level", level}, {"qty", qty}};
            detail["price"] = *price;
            FloorStrategy::addEvent(bot, nowMs, h.version, QStringLiteral("target"), detail);
            // The stop moves to the average entry price, rounded to a tick, and the broker is told
            // because it is the one that watches the stop. A holding without a stop does not get
            // one.
            if (strategy_.settings.moveStopToEntry && h.stop) {
                h.stop = levelFrom(h.entryPrice, 0, tick);
                broker_.setStop(symbol, h.stop);
            }
        }
    }
    return false;
}

// Copies the broker's fills into the holding. While the entry fills, the stop and the targets are
// worked out anew from the average so far; once nothing is working any more they are left alone.
void StrategyEngine::settle(const QString& symbol, TraderBot::Holding& h) {
    const std::int64_t held = broker_.held(symbol);
    // A grown position has a new average. A partial sale does not change the entry price, so it is
    // not read again.
    if (std::llabs(held) > std::llabs(h.qty)) {
        h.entryPrice = broker_.entryPrice(symbol);  // a fill of the entry, or of an add
    }
    h.qty = held;
    if (!h.filling || held == 0) {
        return;
    }
    const int side = sideOf(h.entryQty);
    const double tick = broker_.tickSize(symbol);
    if (h.stopDistance) {
        // At an average of 100 and a distance of 5, a long gets 95 and a short 105. The backtest's
        // broker works out the same level from setEntryStop() with the same rounding, so it is not
        // told here.
        h.stop = levelFrom(h.entryPrice, -side * *h.stopDistance, tick);
    }
    h.targets.clear();
    h.targetLines.clear();
    for (std::size_t line = 0; line < h.targetDistances.size(); ++line) {
        // A target whose distance had no value gets no level. If only the first and third have
        // one, targetLines holds 0 and 2, and the third still sells its own share.
        if (const std::optional<double> d = h.targetDistances[line]) {
            h.targets.push_back(levelFrom(h.entryPrice, side * *d, tick));
            h.targetLines.push_back(static_cast<int>(line));
        }
    }
    if (broker_.working(symbol) == 0) {
        // Filled: the levels stay where they are.
        h.filling = false;
        // The distances have done their work: a later add changes the average, but not the stop or
        // the targets.
        h.stopDistance.reset();
        h.targetDistances.clear();
    }
}

// Refreshes what held picks show of their exits and places no orders. It judges at the last
// rebalance, as a check without a rebalance does, so that what is shown agrees with what the rules
// act on.
void StrategyEngine::describePicks(TraderBot& bot, std::int64_t nowMs) {
    judgeAt(bot, nowMs, false);
    const sl::Strategy& s = strategy_.strategy;
    for (TraderBot::Pick& pick : bot.picks) {
        const auto holding = bot.holdings.find(pick.symbol);
        if (pick.state != u"held" || holding == bot.holdings.end()) {
            continue;
        }
        pick.exits.clear();
        for (const sl::StrategyLine& line : s.exits) {
            pick.exits.push_back(
                conditionReason(QStringLiteral("exitIf"), pick.symbol, line, &holding->second));
        }
        if (s.exitAfter) {
            pick.exits.push_back(
                core::Json{{"kind", "exitAfter"}, {"atMs", exitAfterAtMs(holding->second)}});
        }
    }
}

// Sets the pick by how enter() ended. Looking at held() tells a broker that fills at once from one
// that fills later.
void StrategyEngine::afterEntry(TraderBot::Pick& pick, const std::optional<QString>& refused,
                                std::optional<core::Json> entered) {
    if (refused && *refused == u"taken") {
        pick.state = QStringLiteral("skipped");
        pick.reason = core::Json{{"kind", "trader"}};
    } else if (refused) {
        pick.state = QStringLiteral("skipped");
        pick.reason = core::Json{{"kind", "refused"}, {"code", text(*refused)}};
    } else if (broker_.held(pick.symbol) == 0) {
        pick.state = QStringLiteral("waiting");  // the order works, not filled yet
        // waitingPicks() knows by this kind that an order is already at work, and does not place a
        // second one.
        pick.reason = core::Json{{"kind", "entering"}};
    } else {
        pick.state = QStringLiteral("held");
        pick.reason = std::move(entered);  // the condition that let it in, as the check saw it
    }
}

// Two sorts of pick wait here: those whose order is working, which turn to held at their first
// fill, and those whose enter condition has not held yet, which are ordered in the first check
// where it does and there is room.
void StrategyEngine::waitingPicks(TraderBot& bot, std::int64_t nowMs) {
    const std::optional<sl::StrategyLine>& enterLine = strategy_.strategy.enter;
    for (TraderBot::Pick& pick : bot.picks) {
        const bool entering =
            pick.reason && pick.reason->value("kind", std::string()) == "entering";
        if (entering && bot.holdings.contains(pick.symbol) && broker_.held(pick.symbol) != 0) {
            pick.state = QStringLiteral("held");  // its order filled
            pick.reason.reset();
            continue;
        }
        if (pick.state != u"waiting" || entering || !pick.units || !enterLine) {
            continue;
        }
        core::Json reason = conditionReason(QStringLiteral("enterOnlyIf"), pick.symbol, *enterLine);
        const bool holds = reason.at("holds").get<bool>();
        // Stored before the test, so that a pick that goes on waiting shows the latest values.
        pick.reason = reason;
        if (!holds) {
            continue;
        }
        const auto units = static_cast<std::int64_t>(*pick.units);
        // The room may have gone since the rebalance sized it.
        const std::int64_t qty = std::min<std::int64_t>(std::llabs(units), room(pick.symbol));
        if (qty < 1) {
            FloorStrategy::addEvent(
                bot, nowMs, strategy_.version, QStringLiteral("entry"),
                core::Json{{"symbol", text(pick.symbol)}, {"skipped", "noRoom"}});
            pick.state = QStringLiteral("skipped");
            pick.reason = core::Json{{"kind", "noRoom"}};
            continue;
        }
        // The sign is the direction: -5 units with room for 3 become -3. The pick then shows the
        // size that was ordered.
        pick.units = static_cast<double>(units < 0 ? -qty : qty);
        // `pick` refers into bot.picks, so enter() must not add or remove picks.
        afterEntry(pick,
                   enter(bot, pick.symbol, units < 0 ? -qty : qty, nowMs, bot.lastRebalanceMs),
                   std::move(reason));
    }
}

// Writes the holding only after the order is accepted, so a refusal leaves nothing behind but its
// event. Returns the refusal's code, or none if the entry was placed.
std::optional<QString> StrategyEngine::enter(TraderBot& bot, const QString& symbol,
                                             std::int64_t signedQty, std::int64_t nowMs,
                                             std::optional<std::int64_t> rebalanceAtMs) {
    if (broker_.traderHolds(symbol)) {
        FloorStrategy::addEvent(bot, nowMs, strategy_.version, QStringLiteral("entry"),
                                core::Json{{"symbol", text(symbol)}, {"skipped", "taken"}});
        return QStringLiteral("taken");
    }
    if (const std::optional<QString> refused =
            broker_.order(symbol, signedQty, strategy_.version)) {
        FloorStrategy::addEvent(bot, nowMs, strategy_.version, QStringLiteral("refusal"),
                                core::Json{{"symbol", text(symbol)}, {"code", text(*refused)}});
        return refused;
    }
    // The stop and the targets are distances from the entry: measured from the average price
    // of its fills, once it fills (at once on the floor, minute by minute in a backtest).
    TraderBot::Holding h;
    h.entryQty = signedQty;
    h.enteredAtMs = nowMs;
    h.version = strategy_.version;
    h.rebalanceAtMs = rebalanceAtMs;
    h.filling = true;
    const sl::Strategy& s = strategy_.strategy;
    if (s.stop) {
        // Without a usable distance the entry gets no stop, and then no trail either, as a trail
        // only moves a stop that is there.
        if (const std::optional<double> distance = lineValue(symbol, *s.stop);
            isDistance(distance)) {
            h.stopDistance = *distance;
        }
    }
    for (const sl::StrategyTarget& target : s.targets) {
        const std::optional<double> distance = lineValue(symbol, target.line);
        // A target without a distance is stored as none and not skipped: its index here is the
        // number by which its share is found later.
        h.targetDistances.push_back(isDistance(distance) ? distance : std::nullopt);
    }
    TraderBot::Holding& held = bot.holdings[symbol] = std::move(h);
    if (held.stopDistance) {
        // Has to come after order(): the backtest's broker attaches the stop and the trail to the
        // contract's newest order.
        broker_.setEntryStop(symbol, *held.stopDistance);
        if (strategy_.settings.trail) {
            broker_.setTrail(symbol, *strategy_.settings.trail);
        }
    }
    // With a broker that fills at once, this sets the quantity, the average and the levels.
    // Otherwise nothing is held yet, the distances stay, and later checks do it.
    settle(symbol, held);
    // An entry event says the contract's enter only if held; without that rule the rebalance's
    // own event tells what it bought.
    if (s.enter) {
        // With nothing filled yet the event gives the last known price, or 0 if there is none.
        const double price = held.qty != 0 ? held.entryPrice : broker_.price(symbol).value_or(0);
        FloorStrategy::addEvent(
            bot, nowMs, strategy_.version, QStringLiteral("entry"),
            core::Json{{"symbol", text(symbol)}, {"qty", signedQty}, {"price", price}});
    }
    return std::nullopt;
}

}  // namespace pm::floor
