#include "floor_server/strategy_live.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "api/stream/price_of_ticks.h"
#include "floor_server/floor_bounds.h"
#include "floor_server/floor_errors.h"
#include "floor_server/floor_shared.h"
#include "floor_server/floor_state.h"
#include "floor_server/floor_strategy_status.h"
#include "floor_server/strategy_history.h"
#include "floor_server/strategy_report.h"

namespace pm::floor {

namespace sl = strategy_language;

namespace {

// The longest span of history a live step reads.
constexpr std::int64_t kMaxLiveSpanMs = 121 * kDayMs;

[[noreturn]] void refuse(api::StrategyRefusal code) {
    throw refusal(strategyRefusal(code));
}

TraderBot& botOf(FloorState& state, const QUuid& trader) {
    return state.strategy.bot(trader);
}

void stateEvent(TraderBot& bot, std::int64_t nowMs, const QString& word) {
    FloorStrategy::addEvent(bot, nowMs, bot.tradingVersion.value_or(bot.version.value_or(0)),
                            QStringLiteral("state"), core::Json{{"state", text(word)}});
}

// The stretches the bot trades one version, for today's replay.
void closeRun(TraderBot& bot, std::int64_t nowMs) {
    if (!bot.runs.empty() && !bot.runs.back().toMs) {
        bot.runs.back().toMs = nowMs;
    }
}

void openRun(TraderBot& bot, std::int64_t nowMs) {
    closeRun(bot, nowMs);
    bot.runs.push_back(TraderBot::Run{.version = bot.tradingVersion.value_or(0), .fromMs = nowMs});
}

// The pushes of what the bot recorded since it had added `before` events.
void pushNewEvents(FloorState& state, const QUuid& trader, const TraderBot& bot,
                   std::uint64_t before) {
    const auto added = static_cast<std::size_t>(
        std::min<std::uint64_t>(bot.eventsAdded - before, bot.events.size()));
    if (added == 0) {
        return;
    }
    const auto first = bot.events.end() - static_cast<std::ptrdiff_t>(added);
    state.push.onBotEvents(trader, std::vector<api::StrategyEventWire>(first, bot.events.end()));
}

// Yesterday's summary, for a bot that ran in it: the day's closed trades and their profit and
// loss, and how many targets and stops it recorded. An older day is not news any more.
void pushDaySummary(FloorState& state, const QUuid& trader, const TraderBot& bot,
                    std::int64_t nowMs) {
    const std::int64_t day = utcDayStart(bot.dayStart->atMs);
    const std::int64_t end = day + kDayMs;
    const bool ran = std::any_of(bot.runs.begin(), bot.runs.end(), [&](const TraderBot::Run& r) {
        return r.fromMs < end && r.toMs.value_or(end) > day;
    });
    if (end != utcDayStart(nowMs) || !ran) {
        return;
    }
    const api::StrategyReportWire report = strategyReport(state, trader, day, end - 1);
    FloorPush::BotDay summary{.pnl = report.pnl,
                              .trades = static_cast<int>(report.trades.size()),
                              .targets = 0,
                              .stops = 0};
    for (const api::StrategyEventWire& e : report.events) {
        summary.targets += e.kind == u"target" ? 1 : 0;
        summary.stops += e.kind == u"stop" ? 1 : 0;
    }
    state.push.onBotDay(trader, summary);
}

// The bot as the UTC day begins, taken once a day before its first minute of the day runs (and
// at a start when there is none of today yet); the day before is told as it goes.
void noteDayStart(FloorState& state, const QUuid& trader, TraderBot& bot, std::int64_t nowMs) {
    if (bot.dayStart && utcDayStart(bot.dayStart->atMs) == utcDayStart(nowMs)) {
        return;
    }
    if (bot.dayStart) {
        pushDaySummary(state, trader, bot, nowMs);
    }
    bot.dayStart = TraderBot::DayStart{.atMs = nowMs,
                                       .equity = botEquity(state, trader),
                                       .peakEquity = bot.peakEquity,
                                       .holdings = bot.holdings,
                                       .waitLeft = bot.waitLeft};
}

std::int64_t spanOf(const sl::StrategyLine& line) {
    std::int64_t longest = 0;
    const auto add = [&](const sl::TimeframeCounts& counts) {
        for (const auto& [tf, bars] : counts) {
            longest =
                std::max<std::int64_t>(longest, (bars + 2) * sl::timeframeMinutes(tf) * kMinuteMs);
        }
    };
    add(line.lookback.lookback);
    add(line.lookback.warmup);
    return std::max<std::int64_t>(longest, 2LL * sl::timeframeMinutes(line.timeframe) * kMinuteMs);
}

std::vector<const sl::StrategyLine*> linesOf(const sl::Strategy& s) {
    std::vector<const sl::StrategyLine*> lines;
    for (const sl::StrategyLine& l : s.skips)
        lines.push_back(&l);
    lines.push_back(&s.score);
    if (s.weight)
        lines.push_back(&*s.weight);
    if (s.enter)
        lines.push_back(&*s.enter);
    for (const sl::StrategyLine& l : s.exits)
        lines.push_back(&l);
    if (s.add)
        lines.push_back(&s.add->line);
    if (s.stop)
        lines.push_back(&*s.stop);
    for (const sl::StrategyTarget& t : s.targets)
        lines.push_back(&t.line);
    return lines;
}

// The version the bot trades, checked against the floor now; none when it no longer checks (a
// contract it names was delisted).
std::shared_ptr<const CompiledStrategy> tradingStrategy(const FloorState& state,
                                                        const TraderBot& bot) {
    const TraderBot::Version* trading = bot.find(bot.tradingVersion.value_or(0));
    return trading ? compileStrategy(state, trading->version, trading->text) : nullptr;
}

// The version the bot is set to when another one trades, checked; none without one, or when it
// does not check either.
std::shared_ptr<const CompiledStrategy> pendingStrategy(const FloorState& state,
                                                        const TraderBot& bot) {
    if (!bot.version || bot.version == bot.tradingVersion) {
        return nullptr;
    }
    const TraderBot::Version* pending = bot.find(*bot.version);
    return pending ? compileStrategy(state, pending->version, pending->text) : nullptr;
}

// A running bot whose version no longer checks cannot trade: it pauses and says so, instead of
// staying "running" without checking anything.
void pauseUnchecked(FloorState& state, const QUuid& trader, TraderBot& bot, std::int64_t nowMs) {
    const std::uint64_t before = bot.eventsAdded;
    bot.state = QStringLiteral("paused");
    FloorStrategy::addEvent(bot, nowMs, bot.tradingVersion.value_or(bot.version.value_or(0)),
                            QStringLiteral("state"),
                            core::Json{{"state", "paused"}, {"reason", "doesNotCheck"}});
    closeRun(bot, nowMs);
    pushNewEvents(state, trader, bot, before);
}

// Runs one minute of the bot with the version it trades, switching to the pending one at a
// rebalance (or at once when the one it trades no longer checks).
void runMinute(FloorState& state, const QUuid& trader, TraderBot& bot, std::int64_t nowMs,
               bool forced) {
    std::shared_ptr<const CompiledStrategy> compiled = tradingStrategy(state, bot);
    bool rebalance = forced || (compiled && compiled->strategy.schedule.isDue(nowMs));
    if (rebalance || !compiled) {
        if (auto next = pendingStrategy(state, bot)) {
            rebalance = rebalance || next->strategy.schedule.isDue(nowMs);
            compiled = std::move(next);
            bot.tradingVersion = bot.version;
            openRun(bot, nowMs);
        }
    }
    if (!compiled) {
        pauseUnchecked(state, trader, bot, nowMs);
        return;
    }
    const StrategyBars bars = liveBars(state, *compiled, bot, nowMs);
    LiveBroker broker(state, trader, nowMs);
    const std::uint64_t before = bot.eventsAdded;
    StrategyEngine engine(*compiled, broker, bars);
    engine.minute(bot, nowMs, rebalance, forced);
    engine.describePicks(bot, nowMs);
    if (bot.state != u"running") {
        closeRun(bot, nowMs);  // the kill switch paused it
    }
    pushNewEvents(state, trader, bot, before);
}

// Closes every position the bot holds at market, each with an "exit" event; a refused one gets
// a "refusal" event and stays. Needs no version that checks: a stop closes what the bot holds
// whatever became of its strategy. True when everything closed.
bool closeBotPositions(FloorState& state, const QUuid& trader, TraderBot& bot, std::int64_t nowMs) {
    LiveBroker broker(state, trader, nowMs);
    const std::uint64_t before = bot.eventsAdded;
    bool closed = true;
    for (auto it = bot.holdings.begin(); it != bot.holdings.end();) {
        const QString& symbol = it->first;
        const std::int64_t qty = broker.held(symbol);
        if (qty == 0) {
            ++it;  // gone without the bot: dropped with its own event before the stop
            continue;
        }
        if (const std::optional<QString> refused = broker.order(symbol, -qty, it->second.version)) {
            FloorStrategy::addEvent(bot, nowMs, it->second.version, QStringLiteral("refusal"),
                                    core::Json{{"symbol", text(symbol)}, {"code", text(*refused)}});
            closed = false;
            ++it;
            continue;
        }
        core::Json detail{{"symbol", text(symbol)}, {"reason", "stop"}, {"qty", std::llabs(qty)}};
        if (const auto p = broker.price(symbol)) {
            detail["price"] = *p;
        }
        FloorStrategy::addEvent(bot, nowMs, it->second.version, QStringLiteral("exit"), detail);
        std::erase_if(bot.picks, [&](const TraderBot::Pick& p) { return p.symbol == symbol; });
        it = bot.holdings.erase(it);
    }
    pushNewEvents(state, trader, bot, before);
    return closed;
}

// Refuses a start or resume of a bot whose version does not check now, with the checker's errors.
void requireChecks(const FloorState& state, const QString& text) {
    const sl::StrategyCheck check = checkStrategyText(state, text);
    if (!check.strategy) {
        api::StrategyRefusedException refused = strategyRefusal(api::StrategyRefusal::doesNotCheck);
        refused.errors = strategyErrors(check);
        throw refusal(refused);
    }
}

}  // namespace

MinuteBar minuteBarOf(const api::PbBar& b, double tick) {
    return MinuteBar{.timeMs = b.timeMs,
                     .open = api::priceOfTicks(b.open, tick),
                     .high = api::priceOfTicks(b.high, tick),
                     .low = api::priceOfTicks(b.low, tick),
                     .close = api::priceOfTicks(b.close, tick),
                     .volume = static_cast<double>(b.volume)};
}

QString strategyTag(int version) {
    return QStringLiteral("strategy:v%1").arg(version);
}

std::vector<QString> resolveUniverse(const FloorState& state, const sl::StrategyUniverse& u) {
    std::vector<QString> symbols;
    for (const ContractTerms& terms : state.catalog.contracts()) {
        const QString& symbol = terms.wire.symbol;
        const QString& category = terms.wire.category;
        if (!terms.listed || !state.market.has(symbol)) {
            continue;
        }
        const bool in =
            u.all() || u.categories().contains(category) || u.symbols().contains(symbol);
        const bool out =
            u.exceptCategories().contains(category) || u.exceptSymbols().contains(symbol);
        if (in && !out) {
            symbols.push_back(symbol);
        }
    }
    std::sort(symbols.begin(), symbols.end());
    return symbols;
}

std::shared_ptr<const CompiledStrategy> compileStrategy(const FloorState& state, int version,
                                                        const QString& text) {
    // Checked once per text and catalog of this floor: a live step runs every minute.
    auto& cache = state.strategy.compiled;
    const auto key = std::make_pair(text, state.catalog.epoch());
    if (const auto it = cache.find(key); it != cache.end() && it->second->version == version) {
        return it->second;
    }
    const sl::StrategyCheck check = checkStrategyText(state, text);
    if (!check.strategy) {
        return nullptr;
    }
    auto compiled = std::make_shared<CompiledStrategy>(CompiledStrategy{
        .version = version,
        .strategy = *check.strategy,
        .settings = StrategySettings::of(check.program),
        .universe = resolveUniverse(state, check.strategy->universe),
    });
    if (cache.size() > 256) {
        cache.clear();
    }
    cache[key] = compiled;
    return compiled;
}

StrategyBars liveBars(const FloorState& state, const CompiledStrategy& strategy,
                      const TraderBot& bot, std::int64_t nowMs) {
    std::int64_t span = kDayMs;
    std::set<QString> symbols(strategy.universe.begin(), strategy.universe.end());
    for (const sl::StrategyLine* line : linesOf(strategy.strategy)) {
        span = std::max(span, spanOf(*line));
        for (const QString& s : line->symbols)
            symbols.insert(s);
        for (const sl::StrategyUniverse& u : line->universes) {
            for (const QString& s : resolveUniverse(state, u))
                symbols.insert(s);
        }
    }
    for (const auto& [symbol, h] : bot.holdings) {
        symbols.insert(symbol);
        span = std::max(span, nowMs - h.enteredAtMs + kDayMs);
    }
    span = std::min(span, kMaxLiveSpanMs);
    // Shared with every other bot of this minute and every backtest: nothing copied per bot.
    std::map<QString, MinuteSeries> minutes;
    for (const QString& symbol : symbols) {
        if (state.catalog.find(symbol) != nullptr && state.market.has(symbol)) {
            minutes[symbol] = minuteHistory(state).series(state, symbol, nowMs - span,
                                                          std::numeric_limits<std::int64_t>::max());
        }
    }
    const FloorState* floor = &state;
    return StrategyBars(
        std::move(minutes), nowMs,
        [floor](const sl::StrategyUniverse& u) { return resolveUniverse(*floor, u); },
        nowMs - span);
}

double LiveBroker::equity() const {
    return botEquity(state_, trader_);
}

std::optional<double> LiveBroker::price(const QString& symbol) const {
    const ContractTerms* terms = state_.catalog.find(symbol);
    if (terms == nullptr || !state_.market.has(symbol)) {
        return std::nullopt;
    }
    return api::priceOfTicks(state_.market.lastTicks(symbol), terms->wire.tickSize);
}

double LiveBroker::tickSize(const QString& symbol) const {
    const ContractTerms* terms = state_.catalog.find(symbol);
    return terms == nullptr ? 0 : terms->wire.tickSize;
}

std::int64_t LiveBroker::held(const QString& symbol) const {
    return state_.accounts.tagOf(trader_, symbol) ? state_.accounts.netOf(trader_, symbol) : 0;
}

double LiveBroker::entryPrice(const QString& symbol) const {
    return state_.accounts.entryPriceOf(trader_, symbol);
}

bool LiveBroker::traderHolds(const QString& symbol) const {
    return state_.accounts.tradesByHand(trader_, symbol);
}

std::optional<StrategyBroker::Terms> LiveBroker::terms(const QString& symbol) const {
    const ContractTerms* terms = state_.catalog.find(symbol);
    if (terms == nullptr) {
        return std::nullopt;
    }
    return Terms{.margin = terms->wire.initialMargin,
                 .fee = terms->wire.feePerSide,
                 .limit = positionLimitWithin(terms->wire.positionLimit)};
}

double LiveBroker::accountEquity() const {
    return state_.accounts.equityOf(trader_);
}

double LiveBroker::marginInUse() const {
    return state_.accounts.marginUsedOf(trader_);
}

std::optional<StrategyBroker::Closed> LiveBroker::closedWithoutBot(const QString& symbol,
                                                                   std::int64_t sinceMs) const {
    const std::vector<FloorLedger::Trade>& trades = state_.accounts.ledger().tradesOf(trader_);
    for (auto it = trades.rbegin(); it != trades.rend(); ++it) {
        if (it->closedAtMs() < sinceMs) {
            break;
        }
        if (it->symbol == symbol && it->tag && it->tag->startsWith(u"strategy:v")) {
            const api::TradeWire wire = FloorLedger::wireOf(*it, false);
            return Closed{.atMs = wire.closedAtMs,
                          .price = wire.exitPrice,
                          .qty = it->qty(),
                          .delisted = wire.delisted};
        }
    }
    return std::nullopt;
}

std::optional<QString> LiveBroker::order(const QString& symbol, std::int64_t signedQty,
                                         int version) {
    if (signedQty == 0) {
        return std::nullopt;
    }
    try {
        state_.accounts.place(trader_,
                              FloorAccounts::Placement{.symbol = symbol,
                                                       .side = signedQty > 0 ? "buy" : "sell",
                                                       .kind = "market",
                                                       .qty = std::llabs(signedQty),
                                                       .price = std::nullopt,
                                                       .takeProfit = std::nullopt,
                                                       .stopLoss = std::nullopt,
                                                       .tag = strategyTag(version)},
                              nowMs_);
    } catch (const Refusal& refused) {
        const api::OrderRejectedException error =
            api::OrderRejectedException::fromBuffer(refused.payload);
        return QString::fromLatin1(
            api::PbEnum<api::OrderRejection>::names[static_cast<std::size_t>(error.code)].data());
    }
    return std::nullopt;
}

void LiveBroker::setStop(const QString& symbol, std::optional<double> level) {
    try {
        state_.accounts.setBotStop(trader_, symbol, level);
    } catch (const Refusal&) {
        // No position left to guard.
    }
}

void LiveBroker::setEntryStop(const QString& symbol, double distance) {
    // The floor filled the entry at once: its stop is measured from that fill.
    const std::int64_t net = held(symbol);
    if (net != 0) {
        setStop(symbol,
                levelFrom(entryPrice(symbol), net > 0 ? -distance : distance, tickSize(symbol)));
    }
}

void LiveBroker::setTrail(const QString& symbol, const broker::TrailPlan& plan) {
    try {
        state_.accounts.setTrail(trader_, symbol, core::writeJsonQString(plan.toJson()), nowMs_,
                                 true);
    } catch (const Refusal&) {
        // A plan the floor cannot run leaves the stop where the bot set it.
    }
}

void reconcileBot(FloorState& state, const QUuid& trader, std::int64_t nowMs) {
    if (!state.strategy.bots().contains(trader)) {
        return;
    }
    TraderBot& bot = botOf(state, trader);
    if (!bot.active() || bot.holdings.empty()) {
        return;
    }
    // The wait after an exit is the trading version's, when it still checks.
    const std::shared_ptr<const CompiledStrategy> compiled = tradingStrategy(state, bot);
    const LiveBroker broker(state, trader, nowMs);
    const std::uint64_t before = bot.eventsAdded;
    dropGoneHoldings(bot, broker, nowMs,
                     compiled ? compiled->strategy.waitRebalances : std::nullopt);
    pushNewEvents(state, trader, bot, before);
}

void requireManualRebalance(TraderBot& bot, std::int64_t nowMs) {
    const std::optional<std::int64_t> wait = FloorStrategy::waitFor(
        bot.manualRebalances, FloorStrategy::kManualRebalancesPerHour, nowMs);
    if (wait) {
        api::StrategyRefusedException refused = strategyRefusal(api::StrategyRefusal::rateLimited);
        refused.limit = FloorStrategy::kManualRebalancesPerHour;
        refused.retryAfterMs = *wait;
        throw refusal(refused);
    }
}

void startBot(FloorState& state, const QUuid& trader, std::int64_t nowMs) {
    TraderBot& bot = botOf(state, trader);
    if (bot.state == u"running") {
        refuse(api::StrategyRefusal::alreadyRunning);
    }
    if (bot.state == u"paused") {
        // A resume keeps everything; it needs a version that checks now.
        if (!tradingStrategy(state, bot) && !pendingStrategy(state, bot)) {
            const TraderBot::Version* set = bot.find(bot.version.value_or(0));
            requireChecks(state, set ? set->text : QString());
        }
        bot.state = QStringLiteral("running");
        stateEvent(bot, nowMs, bot.state);
        noteDayStart(state, trader, bot, nowMs);
        openRun(bot, nowMs);
        return;
    }
    const TraderBot::Version* newest = bot.newest();
    if (newest == nullptr) {
        refuse(api::StrategyRefusal::noVersion);
    }
    requireChecks(state, newest->text);
    const double equity = state.accounts.equityOf(trader);
    bot.state = QStringLiteral("running");
    bot.version = newest->version;
    bot.tradingVersion = newest->version;
    bot.startedAtMs = nowMs;
    bot.startEquity = equity;
    bot.peakEquity = equity;
    bot.lastRebalanceMs.reset();
    bot.lastCheckMs.reset();
    bot.picks.clear();
    bot.holdings.clear();
    bot.waitLeft.clear();
    stateEvent(bot, nowMs, bot.state);
    noteDayStart(state, trader, bot, nowMs);
    openRun(bot, nowMs);
}

void pauseBot(FloorState& state, const QUuid& trader, std::int64_t nowMs) {
    TraderBot& bot = botOf(state, trader);
    if (bot.state != u"running") {
        refuse(api::StrategyRefusal::notRunning);
    }
    bot.state = QStringLiteral("paused");
    stateEvent(bot, nowMs, bot.state);
    closeRun(bot, nowMs);
}

void stopBot(FloorState& state, const QUuid& trader, bool closePositions, std::int64_t nowMs) {
    TraderBot& bot = botOf(state, trader);
    if (!bot.active()) {
        refuse(api::StrategyRefusal::notStarted);
    }
    // What went without the bot meanwhile is told as it went, not closed again.
    reconcileBot(state, trader, nowMs);
    if (closePositions && !closeBotPositions(state, trader, bot, nowMs)) {
        // A position the floor would not close stays the bot's, and the bot as it was: the stop
        // did not happen, and the refusal event says where.
        refuse(api::StrategyRefusal::unknown);
    }
    // What is left is the trader's now: the tags go, the stops stay.
    state.accounts.handOver(trader);
    bot.holdings.clear();
    bot.picks.clear();
    bot.state = QStringLiteral("stopped");
    stateEvent(bot, nowMs, bot.state);
    closeRun(bot, nowMs);
}

void pauseBotForLiquidation(FloorState& state, const QUuid& trader, std::int64_t nowMs) {
    TraderBot* bot = state.strategy.bots().contains(trader) ? &botOf(state, trader) : nullptr;
    if (bot == nullptr || bot->state != u"running") {
        return;
    }
    bot->state = QStringLiteral("paused");
    FloorStrategy::addEvent(*bot, nowMs, bot->tradingVersion.value_or(bot->version.value_or(0)),
                            QStringLiteral("state"),
                            core::Json{{"state", "paused"}, {"reason", "liquidation"}});
    closeRun(*bot, nowMs);
    state.push.onBotLiquidated(trader);
}

void rebalanceBotNow(FloorState& state, const QUuid& trader, std::int64_t nowMs) {
    TraderBot& bot = botOf(state, trader);
    if (bot.state != u"running") {
        refuse(api::StrategyRefusal::notRunning);
    }
    if (!tradingStrategy(state, bot) && !pendingStrategy(state, bot)) {
        const TraderBot::Version* set = bot.find(bot.tradingVersion.value_or(0));
        requireChecks(state, set ? set->text : QString());
    }
    requireManualRebalance(bot, nowMs);
    bot.manualRebalances.push_back(nowMs);
    noteDayStart(state, trader, bot, nowMs);
    runMinute(state, trader, bot, nowMs, true);
}

void runBots(FloorState& state, std::int64_t nowMs) {
    const std::int64_t minute = nowMs / kMinuteMs * kMinuteMs;
    if (state.strategy.lastRunMinute && *state.strategy.lastRunMinute >= minute) {
        return;
    }
    state.strategy.lastRunMinute = minute;
    for (auto it = state.strategy.bots().begin(); it != state.strategy.bots().end(); ++it) {
        if (it->active()) {
            noteDayStart(state, it.key(), *it, nowMs);
        }
        if (it->state == u"running") {
            runMinute(state, it.key(), *it, nowMs, false);
        } else if (it->state == u"paused") {
            reconcileBot(state, it.key(), nowMs);
        }
    }
}

}  // namespace pm::floor
