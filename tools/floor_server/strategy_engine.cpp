#include "floor_server/strategy_engine.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "api/stream/price_of_ticks.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace sl = strategy_language;

namespace {

core::Json symbolsJson(const std::vector<QString>& symbols) {
    core::Json array = core::Json::array();
    for (const QString& s : symbols) {
        array.push_back(text(s));
    }
    return array;
}

int sideOf(std::int64_t qty) {
    return qty < 0 ? -1 : 1;
}

}  // namespace

double levelFrom(double entry, double offset, double tick) {
    return tick > 0 ? api::priceOfTicks(clampedRound((entry + offset) / tick), tick)
                    : entry + offset;
}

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
                    plan.interval = minutes % 1440 == 0 ? QStringLiteral("%1D").arg(minutes / 1440)
                                                        : QString::number(minutes);
                } else {
                    plan.distance = broker::TrailDistance::ticks;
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

const StrategyBars& StrategyEngine::barsFor(const sl::StrategyLine& line) {
    const std::int64_t span =
        static_cast<std::int64_t>(sl::timeframeMinutes(line.timeframe)) * kMinuteMs;
    // A moment on a bar's boundary reads what closed by then: the bars closed by now, until
    // the next bar closes.
    if (!momentMs_ || floorTo(*momentMs_, span) == *momentMs_ ||
        floorTo(*momentMs_, span) != floorTo(minuteMs_, span)) {
        return bars_;
    }
    if (!moment_ || moment_->untilMs() != *momentMs_) {
        moment_.emplace(bars_.asOf(*momentMs_));
    }
    return *moment_;
}

std::optional<double> StrategyEngine::lineValue(const QString& symbol, const sl::StrategyLine& line,
                                                const TraderBot::Holding* holding) {
    StrategyEvaluator evaluator(barsFor(line), symbol, positionFor(line, holding));
    return evaluator.last(line);
}

// A pick reason for a condition line: its text, the two sides and their values at the check.
core::Json StrategyEngine::conditionReason(const QString& kind, const QString& symbol,
                                           const sl::StrategyLine& line,
                                           const TraderBot::Holding* holding) {
    StrategyEvaluator evaluator(barsFor(line), symbol, positionFor(line, holding));
    core::Json reason{{"kind", text(kind)}, {"expression", text(line.text)}};
    const std::optional<double> value = evaluator.last(line);
    reason["holds"] = value && *value == 1;
    if (line.expr->kind == sl::StrategyExprKind::binary) {
        const auto& b = sl::as<sl::BinaryOpExpr>(*line.expr);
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

void StrategyEngine::minute(TraderBot& bot, std::int64_t nowMs, bool rebalanceNow, bool manual) {
    // The exits, the waiting picks and the rebalance of this check judge their lines on the same
    // bars.
    judgeAt(bot, nowMs, rebalanceNow);
    // The holdings as their fills stand: still there (or their entry still filling), or gone
    // without the bot.
    for (auto& [symbol, h] : bot.holdings) {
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
        if (waitRebalances) {
            bot.waitLeft[it->first] = *waitRebalances;
        }
        it = bot.holdings.erase(it);
    }
    // Asked every minute of every held pick: a pick's symbol and its holding's key are mostly
    // one shared string, known at once by where its text is, before the map is searched.
    const auto holds = [&bot](const QString& symbol) {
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

bool StrategyEngine::exit(TraderBot& bot, const QString& symbol, std::int64_t nowMs,
                          const QString& kind, core::Json detail, const core::Json& why) {
    const auto it = bot.holdings.find(symbol);
    if (it == bot.holdings.end()) {
        return true;
    }
    // What the entry has not filled yet is not bought first to be sold after: the exit cancels
    // it and sells what filled.
    broker_.cancelWorking(symbol);
    const std::int64_t qty = broker_.held(symbol);
    if (qty != 0) {
        if (const std::optional<QString> refused =
                broker_.order(symbol, -qty, it->second.version)) {
            FloorStrategy::addEvent(bot, nowMs, it->second.version, QStringLiteral("refusal"),
                                    core::Json{{"symbol", text(symbol)}, {"code", text(*refused)}});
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
        const int side = sideOf(h.entryQty);
        const std::optional<double> add = lineValue(symbol, s.add->line, &h);
        // Within the limit and the margin, as every order of the bot.
        const std::int64_t qty =
            std::min(static_cast<std::int64_t>(
                         std::floor(std::llabs(h.entryQty) * strategy_.settings.addPercent / 100)),
                     room(symbol));
        if (add && *add == 1 && qty > 0 && !broker_.order(symbol, side * qty, h.version)) {
            ++h.adds;
            h.qty = broker_.held(symbol);
            h.entryPrice = broker_.entryPrice(symbol);
            FloorStrategy::addEvent(bot, nowMs, h.version, QStringLiteral("add"),
                                    core::Json{{"symbol", text(symbol)}, {"qty", qty}});
        }
    }
}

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
    std::stable_sort(reached.begin(), reached.end(), [&](std::size_t a, std::size_t b) {
        return side > 0 ? h.targets[a] < h.targets[b] : h.targets[a] > h.targets[b];
    });
    const std::vector<double> levels = h.targets;
    const std::vector<int> lines = h.targetLines;
    const std::vector<std::optional<double>>& sells = strategy_.settings.targetSells;
    for (std::size_t n = 0; n < reached.size(); ++n) {
        const std::size_t i = reached[n];
        const double level = levels[i];
        // A level kept from before the levels knew their lines takes the share the old order
        // gave it: the lines sold in source order, nearest level first.
        const int known = i < lines.size() ? lines[i] : -1;
        const std::size_t line = known >= 0
                                     ? static_cast<std::size_t>(known)
                                     : sells.size() - std::min(sells.size(), h.targets.size());
        std::int64_t qty = std::llabs(h.qty);
        if (line < sells.size() && sells[line]) {
            qty = std::min<std::int64_t>(
                qty,
                static_cast<std::int64_t>(std::floor(std::llabs(h.entryQty) * *sells[line] / 100)));
        }
        const auto at = std::find(h.targets.begin(), h.targets.end(), level);
        const auto index = static_cast<std::ptrdiff_t>(at - h.targets.begin());
        h.targets.erase(at);
        if (index < static_cast<std::ptrdiff_t>(h.targetLines.size())) {
            h.targetLines.erase(h.targetLines.begin() + index);
        }
        if (qty <= 0) {
            continue;
        }
        if (qty >= std::llabs(h.qty)) {
            return exit(bot, symbol, nowMs, QStringLiteral("target"),
                        core::Json{{"symbol", text(symbol)}, {"level", level}},
                        core::Json{{"kind", "target"}});
        }
        // A target reached ends the entry: its rest is not bought any more.
        broker_.cancelWorking(symbol);
        h.filling = false;
        if (!broker_.order(symbol, -side * qty, h.version)) {
            h.qty = broker_.held(symbol);
            core::Json detail{{"symbol", text(symbol)}, {"level", level}, {"qty", qty}};
            detail["price"] = *price;
            FloorStrategy::addEvent(bot, nowMs, h.version, QStringLiteral("target"), detail);
            if (strategy_.settings.moveStopToEntry && h.stop) {
                h.stop = levelFrom(h.entryPrice, 0, tick);
                broker_.setStop(symbol, h.stop);
            }
        }
    }
    return false;
}

void StrategyEngine::settle(const QString& symbol, TraderBot::Holding& h) {
    const std::int64_t held = broker_.held(symbol);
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
        h.stop = levelFrom(h.entryPrice, -side * *h.stopDistance, tick);
    }
    h.targets.clear();
    h.targetLines.clear();
    for (std::size_t line = 0; line < h.targetDistances.size(); ++line) {
        if (const std::optional<double> d = h.targetDistances[line]) {
            h.targets.push_back(levelFrom(h.entryPrice, side * *d, tick));
            h.targetLines.push_back(static_cast<int>(line));
        }
    }
    if (broker_.working(symbol) == 0) {
        // Filled: the levels stay where they are.
        h.filling = false;
        h.stopDistance.reset();
        h.targetDistances.clear();
    }
}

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
        pick.reason = core::Json{{"kind", "entering"}};
    } else {
        pick.state = QStringLiteral("held");
        pick.reason = std::move(entered);  // the condition that let it in, as the check saw it
    }
}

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
        pick.units = static_cast<double>(units < 0 ? -qty : qty);
        afterEntry(pick,
                   enter(bot, pick.symbol, units < 0 ? -qty : qty, nowMs, bot.lastRebalanceMs),
                   std::move(reason));
    }
}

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
        if (const std::optional<double> distance = lineValue(symbol, *s.stop);
            isDistance(distance)) {
            h.stopDistance = *distance;
        }
    }
    for (const sl::StrategyTarget& target : s.targets) {
        const std::optional<double> distance = lineValue(symbol, target.line);
        h.targetDistances.push_back(isDistance(distance) ? distance : std::nullopt);
    }
    TraderBot::Holding& held = bot.holdings[symbol] = std::move(h);
    if (held.stopDistance) {
        broker_.setEntryStop(symbol, *held.stopDistance);
        if (strategy_.settings.trail) {
            broker_.setTrail(symbol, *strategy_.settings.trail);
        }
    }
    settle(symbol, held);
    // An entry event says the contract's enter only if held; without that rule the rebalance's
    // own event tells what it bought.
    if (s.enter) {
        const double price = held.qty != 0 ? held.entryPrice : broker_.price(symbol).value_or(0);
        FloorStrategy::addEvent(
            bot, nowMs, strategy_.version, QStringLiteral("entry"),
            core::Json{{"symbol", text(symbol)}, {"qty", signedQty}, {"price", price}});
    }
    return std::nullopt;
}

namespace {

// A contract of the outcome's waiting or skipped list: its symbol and why.
core::Json pickWithReason(const TraderBot::Pick& pick) {
    core::Json json{{"symbol", text(pick.symbol)}};
    if (pick.reason) {
        json["reason"] = *pick.reason;
    }
    return json;
}

}  // namespace

void StrategyEngine::rebalance(TraderBot& bot, std::int64_t nowMs, bool manual) {
    const sl::Strategy& s = strategy_.strategy;
    TraderBot::Rebalance record{.atMs = nowMs, .version = strategy_.version, .candidates = {}};
    std::vector<TraderBot::Pick> picks;
    std::vector<std::pair<double, QString>> ranked;
    for (const QString& symbol : strategy_.universe) {
        TraderBot::Candidate c{
            .symbol = symbol, .score = std::nullopt, .rank = std::nullopt, .skip = std::nullopt};
        c.score = lineValue(symbol, s.score);
        const bool held = bot.holdings.contains(symbol);
        const sl::StrategyLine* skipLine = nullptr;
        for (const sl::StrategyLine& line : s.skips) {
            const std::optional<double> v = lineValue(symbol, line);
            if (v && *v == 1) {
                skipLine = &line;
                break;
            }
        }
        if (!held && broker_.traderHolds(symbol)) {
            c.skip = QStringLiteral("trader");
        } else if (skipLine != nullptr) {
            c.skip = QStringLiteral("skipIf");
        } else if (bot.waitLeft[symbol] > 0 && !held) {
            c.skip = QStringLiteral("afterExitWait");
        } else if (!c.score) {
            c.skip = QStringLiteral("noScore");
        }
        if (c.skip) {
            core::Json reason{{"kind", text(*c.skip)}};
            if (*c.skip == u"afterExitWait") {
                reason["rebalances"] = bot.waitLeft[symbol];
            }
            if (*c.skip == u"skipIf") {
                // The rule that held, with its two sides as the check saw them.
                reason = conditionReason(QStringLiteral("skipIf"), symbol, *skipLine);
            }
            if (*c.skip == u"noScore") {
                reason["expression"] = text(s.score.text);
            }
            picks.push_back(TraderBot::Pick{.symbol = symbol,
                                            .state = "skipped",
                                            .rank = {},
                                            .score = c.score,
                                            .units = {},
                                            .reason = reason});
        } else {
            ranked.emplace_back(*c.score, symbol);
        }
        record.candidates.push_back(std::move(c));
    }
    for (auto& [symbol, left] : bot.waitLeft) {
        left = std::max(0, left - 1);
    }
    std::erase_if(bot.waitLeft, [](const auto& entry) { return entry.second == 0; });
    // Best first; ties by symbol in code-unit order.
    const bool ascending = strategy_.settings.ascending;
    std::sort(ranked.begin(), ranked.end(), [ascending](const auto& a, const auto& b) {
        if (a.first != b.first)
            return ascending ? a.first < b.first : a.first > b.first;
        return a.second < b.second;
    });
    std::map<QString, int> rankOf;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        rankOf[ranked[i].second] = static_cast<int>(i) + 1;
    }
    for (TraderBot::Candidate& c : record.candidates) {
        if (const auto it = rankOf.find(c.symbol); it != rankOf.end())
            c.rank = it->second;
    }
    // The picks: the top N long, the bottom M short, and held ones still within keep.
    std::map<QString, int> wanted;  // symbol -> side
    for (std::size_t i = 0; i < ranked.size() && i < static_cast<std::size_t>(s.pickTop); ++i) {
        wanted[ranked[i].second] = 1;
    }
    if (s.shortBottom) {
        int taken = 0;
        for (auto it = ranked.rbegin(); it != ranked.rend() && taken < *s.shortBottom; ++it) {
            if (!wanted.contains(it->second)) {
                wanted[it->second] = -1;
                ++taken;
            }
        }
    }
    if (s.keepRank) {
        for (const auto& [symbol, h] : bot.holdings) {
            const auto r = rankOf.find(symbol);
            if (r != rankOf.end() && r->second <= *s.keepRank && h.entryQty > 0) {
                wanted.emplace(symbol, 1);
            }
        }
    }
    // What the picks said before: a held pick keeps the reason it was entered for.
    std::map<QString, TraderBot::Pick> before;
    for (const TraderBot::Pick& p : bot.picks) {
        before.emplace(p.symbol, p);
    }
    std::vector<QString> sells, buys;
    std::vector<QString> heldSymbols;
    for (const auto& [symbol, h] : bot.holdings)
        heldSymbols.push_back(symbol);
    for (const QString& symbol : heldSymbols) {
        const auto w = wanted.find(symbol);
        if (w == wanted.end() || w->second != sideOf(bot.holdings.at(symbol).entryQty)) {
            if (exit(bot, symbol, nowMs, QStringLiteral("exit"),
                     core::Json{{"symbol", text(symbol)}, {"reason", "rebalance"}},
                     core::Json{{"kind", "rebalance"}})) {
                sells.push_back(symbol);
            } else {
                // Still there: the rebalance is selling it.
                std::erase_if(picks, [&](const TraderBot::Pick& p) { return p.symbol == symbol; });
                picks.push_back(TraderBot::Pick{
                    .symbol = symbol,
                    .state = "exiting",
                    .rank = rankOf.contains(symbol) ? std::optional(rankOf[symbol]) : std::nullopt,
                    .score = {},
                    .units = {},
                    .reason = core::Json{{"kind", "rebalance"}}});
            }
        }
    }
    // Shares: by weight (na or not above 0 leaves the pick out), or equal.
    std::map<QString, double> weights;
    for (const auto& [symbol, side] : wanted) {
        if (!s.weight) {
            weights[symbol] = 1;
            continue;
        }
        const std::optional<double> w = lineValue(symbol, *s.weight);
        if (w && *w > 0) {
            weights[symbol] = *w;
        } else {
            picks.push_back(TraderBot::Pick{.symbol = symbol,
                                            .state = "skipped",
                                            .rank = rankOf[symbol],
                                            .score = {},
                                            .units = {},
                                            .reason = core::Json{{"kind", "weight"}}});
        }
    }
    double total = 0;
    for (const auto& [symbol, w] : weights)
        total += w;
    const double budget = strategy_.settings.cap.value_or(broker_.equity());
    // Sizes: the formula's for every pick, then shared out within the limits and the margin
    // among the picks entered now and the held ones, each holding that stays brought to its
    // share (a kept one too), so that every holding has the share its weight gives it.
    std::map<QString, Sized> sized;
    std::set<QString> resized;
    for (const auto& [symbol, w] : weights) {
        sized[symbol] = size(symbol, w / total, budget);
        const auto holding = bot.holdings.find(symbol);
        if (holding != bot.holdings.end()) {
            if (!holding->second.filling) {
                resized.insert(symbol);
            } else {
                sized[symbol].refusal = QStringLiteral("held");  // its entry still fills
            }
        }
    }
    std::map<QString, std::int64_t> targets = fitted(sized, resized);
    const auto pickOf = [&](const QString& symbol) {
        return TraderBot::Pick{.symbol = symbol,
                               .state = "held",
                               .rank = rankOf[symbol],
                               .score = ranked.empty() ? std::nullopt : lineValue(symbol, s.score),
                               .units = {},
                               .reason = {}};
    };
    // The held picks first: what a resize sells makes room for the entries.
    for (const auto& [symbol, w] : weights) {
        const auto holding = bot.holdings.find(symbol);
        if (holding == bot.holdings.end()) {
            continue;
        }
        TraderBot::Pick pick = pickOf(symbol);
        // A held pick is brought to its target once its entry has filled; with a resize line,
        // only when it is further off than the line allows.
        const int side = wanted[symbol];
        const std::int64_t have = std::llabs(holding->second.qty);
        const std::int64_t want = resized.contains(symbol) ? targets[symbol] : 0;
        const double tolerance = strategy_.settings.resizePercent.value_or(0);
        if (want > 0 && std::abs(static_cast<double>(want - have)) > have * tolerance / 100) {
            const std::int64_t change =
                want > have ? std::min(want - have, room(symbol)) : want - have;
            if (change != 0 && !broker_.order(symbol, side * change, holding->second.version)) {
                holding->second.qty = broker_.held(symbol);
            }
        }
        pick.units = static_cast<double>(std::llabs(holding->second.qty));
        if (const auto was = before.find(symbol);
            was != before.end() && was->second.state == u"held") {
            pick.reason = was->second.reason;
        }
        picks.push_back(std::move(pick));
    }
    for (const auto& [symbol, w] : weights) {
        if (bot.holdings.contains(symbol)) {
            continue;
        }
        const int side = wanted[symbol];
        TraderBot::Pick pick = pickOf(symbol);
        const Sized& formula = sized[symbol];
        // What the order check still allows as the entries go in, one after another.
        const std::int64_t qty = formula.refusal ? 0 : std::min(targets[symbol], room(symbol));
        if (formula.refusal || qty < 1) {
            pick.state = QStringLiteral("skipped");
            pick.reason = core::Json{{"kind", text(formula.refusal.value_or("noRoom"))}};
            picks.push_back(std::move(pick));
            continue;
        }
        pick.units = static_cast<double>(side * qty);
        std::optional<core::Json> entered;
        if (s.enter) {
            core::Json reason = conditionReason(QStringLiteral("enterOnlyIf"), symbol, *s.enter);
            if (!reason.at("holds").get<bool>()) {
                pick.state = QStringLiteral("waiting");
                pick.reason = std::move(reason);
                picks.push_back(std::move(pick));
                continue;
            }
            entered = std::move(reason);
        }
        const std::optional<QString> refused = enter(bot, symbol, side * qty, nowMs, nowMs);
        afterEntry(pick, refused, std::move(entered));
        if (!refused) {
            buys.push_back(symbol);
        }
        picks.push_back(std::move(pick));
    }
    std::sort(picks.begin(), picks.end(), [](const auto& a, const auto& b) {
        if (a.rank.has_value() != b.rank.has_value())
            return a.rank.has_value();
        if (a.rank && *a.rank != *b.rank)
            return *a.rank < *b.rank;
        return a.symbol < b.symbol;
    });
    bot.picks = std::move(picks);
    std::vector<QString> pickedSymbols;
    for (const auto& [symbol, side] : wanted)
        pickedSymbols.push_back(symbol);
    core::Json waiting = core::Json::array();
    core::Json skipped = core::Json::array();
    for (const TraderBot::Pick& p : bot.picks) {
        if (p.state == u"waiting") {
            waiting.push_back(pickWithReason(p));
        } else if (p.state == u"skipped") {
            skipped.push_back(pickWithReason(p));
        }
    }
    FloorStrategy::addEvent(bot, nowMs, strategy_.version, QStringLiteral("rebalance"),
                            core::Json{{"outcome",
                                        {{"ranked", static_cast<std::int64_t>(ranked.size())},
                                         {"picks", symbolsJson(pickedSymbols)},
                                         {"buys", symbolsJson(buys)},
                                         {"sells", symbolsJson(sells)},
                                         {"waiting", waiting},
                                         {"skipped", skipped}}},
                                       {"manual", manual}});
    bot.rebalances.push_back(std::move(record));
    bot.lastRebalanceMs = nowMs;
}

}  // namespace pm::floor
