/*
 * Simulates an account over a snapshot's minute bars and drives the strategy engine through them.
 * For a minute, BacktestRun sets the clock, lets the engine read closed prices and place orders,
 * then has the broker play that minute's bar against them. Orders wait in one queue; their
 * executions and those of stops go through fill(), which books fees, profit and the position. A
 * contract's cursor, position, stop and trail sit in one slot, found by its symbol. Minutes have
 * to be run in rising order, since positions, stops and trails carry over from one to the next.
 */
#include "floor_server/strategy_backtest_broker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "floor_server/floor_shared.h"
#include "market/bar.h"

namespace pm::floor {

namespace sl = strategy_language;

namespace {

// The strategy timeframe of a trail plan's interval; none for one the language has not.
std::optional<sl::StrategyTimeframe> trailTimeframe(const broker::TrailPlan& plan) {
    // Timeframes are matched by length: an interval of 3600 seconds gives the one of 60 minutes. A
    // plan without an interval matches none.
    const std::optional<market::Timeframe> interval = plan.timeframe();
    for (const sl::StrategyTimeframe tf : sl::kAllTimeframes) {
        if (interval && interval->seconds() == sl::timeframeMinutes(tf) * 60LL) {
            return tf;
        }
    }
    return std::nullopt;
}

}  // namespace

// Points the cursor at a chunk without choosing a bar in it: both callers set bar_ right after, as
// until then it still refers to the chunk left behind.
void MinuteCursor::enter(std::size_t chunk) {
    const std::vector<MinuteBar>& bars = *series_->chunks()[chunk];
    chunk_ = chunk;
    first_ = bars.data();
    end_ = bars.data() + bars.size();
}

// Two binary searches: the last chunk whose first bar opened by `t`, then the last such bar in it.
// With chunks starting at 09:00 and 12:00, a time of 11:30 searches the first. Chunks are compared
// by front(), so none may be empty.
void MinuteCursor::seek(std::int64_t t) {
    const auto& chunks = series_->chunks();
    const auto chunk = std::upper_bound(
        chunks.begin(), chunks.end(), t,
        [](std::int64_t x, const MinuteSeries::Chunk& c) { return x < c->front().timeMs; });
    if (chunk == chunks.begin()) {
        bar_ = nullptr;
        return;
    }
    enter(static_cast<std::size_t>(chunk - chunks.begin()) - 1);
    // upper_bound lands one past the wanted bar. The step back stays inside the chunk, because its
    // first bar opened by `t`.
    bar_ = std::upper_bound(first_, end_, t,
                            [](std::int64_t x, const MinuteBar& b) { return x < b.timeMs; }) -
           1;
}

const MinuteBar* MinuteCursor::lastOpenedBy(std::int64_t t) {
    if (series_ == nullptr || series_->empty()) {
        return nullptr;
    }
    // The minutes come in order, a minute back at most: step a few bars, search past them.
    if (bar_ == nullptr || bar_->timeMs > t) {
        // Covers a question about the last closed bar just after the current minute's bar was
        // read. At a chunk's first bar the step would leave the chunk, so seek() takes over.
        if (bar_ != nullptr && bar_ > first_ && (bar_ - 1)->timeMs <= t) {
            return --bar_;
        }
        seek(t);
        return bar_;
    }
    for (int steps = 0; steps < 8; ++steps) {
        // At the chunk's end the next bar is the first of the next chunk. If there is none, or it
        // opens after `t`, the present bar is the answer, however long ago it opened.
        if (bar_ + 1 == end_) {
            if (chunk_ + 1 == series_->chunks().size() ||
                series_->chunks()[chunk_ + 1]->front().timeMs > t) {
                return bar_;
            }
            enter(chunk_ + 1);
            bar_ = first_;
            continue;
        }
        if ((bar_ + 1)->timeMs > t) {
            return bar_;
        }
        ++bar_;
    }
    seek(t);
    return bar_;
}

// The slots are neither added to nor removed after this, which keeps the indices in pending_ and
// the pointers from slotOf() valid. They point into the snapshot, so it has to outlive the broker.
BacktestBroker::BacktestBroker(const BacktestSnapshot& s) : s_(s) {
    slots_.reserve(s.terms.size());
    std::vector<QString> symbols;
    for (const auto& [symbol, terms] : s.terms) {
        // The index answers with a position in this list, which is then used in slots_: symbols
        // and slots have to be filled in step.
        symbols.push_back(symbol);
        const auto minutes = s.minutes.find(symbol);
        Slot slot;
        slot.symbol = symbol;
        slot.terms = terms;
        // Without minutes the cursor has no series: the contract has no price, and orders in it
        // wait unfilled.
        if (minutes != s.minutes.end()) {
            slot.minutes = &minutes->second;
            slot.cursor = MinuteCursor(slot.minutes);
        }
        slots_.push_back(std::move(slot));
    }
    index_ = SymbolIndex(std::move(symbols));  // in code-unit order, as the terms are
}

std::optional<std::size_t> BacktestBroker::indexOf(const QString& symbol) const {
    return index_.find(symbol);
}

BacktestBroker::Slot* BacktestBroker::slotOf(const QString& symbol) {
    const std::optional<std::size_t> index = indexOf(symbol);
    return index ? &slots_[*index] : nullptr;
}

const BacktestBroker::Slot* BacktestBroker::slotOf(const QString& symbol) const {
    const std::optional<std::size_t> index = indexOf(symbol);
    return index ? &slots_[*index] : nullptr;
}

void BacktestBroker::setNow(std::int64_t nowMs) {
    if (nowMs != now_) {
        now_ = nowMs;
        equity_.reset();
    }
}

// Puts the position in place without a fill, so no fee or turnover is booked. Its profit counts
// from `avg`: 2 held at 100 with a last close of 103 put equity 6 above the start value.
void BacktestBroker::hold(const QString& symbol, std::int64_t qty, double avg,
                          std::optional<double> stop) {
    if (Slot* slot = slotOf(symbol)) {
        slot->qty = qty;
        slot->avg = avg;
        slot->stop = stop;
        equity_.reset();
    }
}

const MinuteBar* BacktestBroker::lastClosed(const Slot& slot) const {
    // A bar opened at 10:04 closes at 10:05, so with the clock at 10:05 it is the newest one
    // allowed. This keeps the rules from seeing the minute their orders fill in.
    return const_cast<Slot&>(slot).cursor.lastOpenedBy(now_ - kMinuteMs);
}

std::map<QString, FillFlow> BacktestBroker::flows() const {
    std::map<QString, FillFlow> flows;
    for (const Slot& slot : slots_) {
        if (slot.flow.bought != 0 || slot.flow.sold != 0) {
            flows[slot.symbol] = slot.flow;
        }
    }
    return flows;
}

std::set<QString> BacktestBroker::ordered() const {
    std::set<QString> ordered;
    for (const Slot& slot : slots_) {
        if (slot.ordered) {
            ordered.insert(slot.symbol);
        }
    }
    return ordered;
}

// Start equity, realized profit less fees, and the open profit at the last closed price. A short
// of 3 at 100 with a close of 98 adds -3 * (98 - 100) = 6. A position with no closed bar yet is
// valued at its own average and adds nothing.
double BacktestBroker::equity() const {
    if (!equity_) {
        double value = s_.startEquity + realized_ - fees_;
        for (const Slot& slot : slots_) {
            if (slot.qty != 0) {
                const MinuteBar* bar = lastClosed(slot);
                value += static_cast<double>(slot.qty) * ((bar ? bar->close : slot.avg) - slot.avg);
            }
        }
        equity_ = value;
    }
    return *equity_;
}

std::optional<double> BacktestBroker::price(const QString& symbol) const {
    const Slot* slot = slotOf(symbol);
    const MinuteBar* bar = slot ? lastClosed(*slot) : nullptr;
    return bar ? std::optional(bar->close) : std::nullopt;
}

double BacktestBroker::tickSize(const QString& symbol) const {
    const Slot* slot = slotOf(symbol);
    return slot ? slot->terms.tickSize : 0;
}

std::int64_t BacktestBroker::held(const QString& symbol) const {
    const Slot* slot = slotOf(symbol);
    return slot ? slot->qty : 0;
}

// The slot keeps an average after its position closes, so a flat contract has to be answered with
// 0 here.
double BacktestBroker::entryPrice(const QString& symbol) const {
    const Slot* slot = slotOf(symbol);
    return slot && slot->qty != 0 ? slot->avg : 0;
}

std::optional<StrategyBroker::Terms> BacktestBroker::terms(const QString& symbol) const {
    const Slot* slot = slotOf(symbol);
    if (slot == nullptr) {
        return std::nullopt;
    }
    return Terms{.margin = slot->terms.initialMargin,
                 .fee = slot->terms.feePerSide,
                 .limit = slot->terms.positionLimit};
}

// Counts the position as it will be once its orders fill: 5 held with 5 being sold need no margin.
// order() sums the same way, with the new order included.
double BacktestBroker::marginInUse() const {
    double margin = 0;
    for (const Slot& slot : slots_) {
        margin +=
            static_cast<double>(std::llabs(slot.qty + slot.working)) * slot.terms.initialMargin;
    }
    return margin;
}

std::int64_t BacktestBroker::working(const QString& symbol) const {
    const Slot* slot = slotOf(symbol);
    return slot ? slot->working : 0;
}

// Queue and total change together: `working` has to equal the sum of what the slot's pending
// orders have left.
void BacktestBroker::cancelWorking(const QString& symbol) {
    const std::optional<std::size_t> index = indexOf(symbol);
    if (!index) {
        return;
    }
    const std::size_t slot = *index;
    std::erase_if(pending_, [slot](const Pending& p) { return p.slot == slot; });
    slots_[slot].working = 0;
}

std::optional<StrategyBroker::Closed> BacktestBroker::closedWithoutBot(const QString& symbol,
                                                                       std::int64_t sinceMs) const {
    const Slot* slot = slotOf(symbol);
    // A stop from before `sinceMs` ended an earlier holding. One in the very minute of the entry
    // counts, since a position can fill and be stopped in the same bar.
    if (slot == nullptr || !slot->stopped || slot->stopped->atMs < sinceMs) {
        return std::nullopt;
    }
    return slot->stopped;
}

// Returns a refusal code, or none if accepted. An accepted order only joins the queue;
// processBar() fills it without testing limit or margin again. An order of zero is accepted and
// leaves no trace.
std::optional<QString> BacktestBroker::order(const QString& symbol, std::int64_t signedQty, int) {
    const std::optional<std::size_t> found = indexOf(symbol);
    if (!found) {
        return QStringLiteral("unknownSymbol");
    }
    if (signedQty == 0) {
        return std::nullopt;
    }
    const std::size_t index = *found;
    Slot& slot = slots_[index];
    // As on the floor: an order that adds to a position keeps within the limit, and the margin
    // of every position with it, the orders still working included, within the equity less the
    // order's fees.
    const std::int64_t before = slot.qty + slot.working;
    const std::int64_t after = before + signedQty;
    // Sizes are compared, so an order that shrinks the position passes without a limit or margin
    // test, and an exit is not refused for lack of equity. Turning 5 long into 7 short with an
    // order of -12 counts as adding, and the limit is held against the 7.
    if (std::llabs(after) > std::llabs(before)) {
        // A limit of zero or below means there is none.
        if (slot.terms.positionLimit > 0 && std::llabs(after) > slot.terms.positionLimit) {
            return QStringLiteral("positionLimit");
        }
        double margin = 0;
        for (const Slot& other : slots_) {
            const std::int64_t q = &other == &slot ? after : other.qty + other.working;
            margin += static_cast<double>(std::llabs(q)) * other.terms.initialMargin;
        }
        const double fees = static_cast<double>(std::llabs(signedQty)) * slot.terms.feePerSide;
        if (margin > equity() - fees) {
            return QStringLiteral("insufficientMargin");
        }
    }
    pending_.push_back(Pending{.slot = index, .qty = signedQty, .stopDistance = {}, .trail = {}});
    slot.working += signedQty;
    slot.ordered = true;
    return std::nullopt;
}

// Searched from the back, so protection goes to the newest order: setEntryStop() and setTrail()
// have to follow their order() before another one is placed in the contract.
BacktestBroker::Pending* BacktestBroker::lastPending(std::size_t slot) {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
        if (it->slot == slot) {
            return &*it;
        }
    }
    return nullptr;
}

void BacktestBroker::setStop(const QString& symbol, std::optional<double> level) {
    if (Slot* slot = slotOf(symbol)) {
        slot->stop = level;
    }
}

// While the entry is queued there is no average to measure from, so the distance waits on the
// order. With nothing queued and a position held the level is set at once: at 100 with a distance
// of 5, a long gets 95 and a short 105.
void BacktestBroker::setEntryStop(const QString& symbol, double distance) {
    Slot* slot = slotOf(symbol);
    if (slot == nullptr) {
        return;
    }
    if (Pending* entry = lastPending(static_cast<std::size_t>(slot - slots_.data()))) {
        entry->stopDistance = distance;  // set as the entry fills
    } else if (slot->qty != 0) {
        slot->stop =
            levelFrom(slot->avg, slot->qty > 0 ? -distance : distance, slot->terms.tickSize);
    }
}

void BacktestBroker::setTrail(const QString& symbol, const broker::TrailPlan& plan) {
    Slot* slot = slotOf(symbol);
    if (slot == nullptr) {
        return;
    }
    if (Pending* entry = lastPending(static_cast<std::size_t>(slot - slots_.data()))) {
        entry->trail = plan;  // starts with the entry's first fill
    } else if (slot->qty != 0) {
        slot->trail = Trail{.plan = plan, .best = {}, .barStartMs = {}};
    }
}

// The order matters. Orders trade at the open and so fill first, and a position entered this
// minute can be stopped by the same bar. Trails move last, from the close, so a moved stop is
// tested from the next minute on and not against a range that came before it.
void BacktestBroker::processBar(std::int64_t t) {
    fillWorking(t);
    fillStops(t);
    moveTrails(t);
}

void BacktestBroker::fillWorking(std::int64_t t) {
    if (pending_.empty()) {
        return;
    }
    // The minute's room per contract, shared by its orders in the order they were placed.
    std::vector<std::pair<std::size_t, double>> room;
    // A contract's room is worked out at its first order and counted down from there: at a share
    // of 10 percent, a volume of 57 gives 5. emplace_back may move the entries, so a returned
    // reference holds only until the next call.
    const auto roomOf = [&](std::size_t slot, const MinuteBar& bar) -> double& {
        for (auto& [s, left] : room) {
            if (s == slot)
                return left;
        }
        return room.emplace_back(slot, std::floor(bar.volume * kBacktestFillVolumePercent / 100))
            .second;
    };
    for (auto it = pending_.begin(); it != pending_.end();) {
        Slot& slot = slots_[it->slot];
        const MinuteBar* bar = slot.cursor.at(t);
        // Without a bar at exactly this minute the order keeps its place in the queue.
        if (bar == nullptr) {
            ++it;
            continue;
        }
        double& left = roomOf(it->slot, *bar);
        const auto qty = static_cast<std::int64_t>(
            std::min<double>(static_cast<double>(std::llabs(it->qty)), left));
        if (qty > 0) {
            const std::int64_t signedQty = it->qty > 0 ? qty : -qty;
            // Read before fill() changes the quantity. Later fills of the entry must not restart
            // the trail, or the best price tracked so far would be lost.
            const bool first = std::llabs(slot.qty) == 0;
            fill(slot, signedQty, bar->open, t);
            left -= static_cast<double>(qty);
            it->qty -= signedQty;
            slot.working -= signedQty;
            // An entry's stop follows the average of its fills; its trail starts with the first.
            if (it->stopDistance && slot.qty != 0) {
                // Set after fill(), which clears the stop if the order turned the position around.
                // With a distance of 5, a fill of 2 at 100 puts a long's stop at 95; 3 more at 110
                // raise the average to 106 and the stop to 101.
                slot.stop =
                    levelFrom(slot.avg, slot.qty > 0 ? -*it->stopDistance : *it->stopDistance,
                              slot.terms.tickSize);
            }
            if (it->trail && first) {
                slot.trail = Trail{.plan = *it->trail, .best = {}, .barStartMs = {}};
            }
        }
        it = it->qty == 0 ? pending_.erase(it) : std::next(it);
    }
}

void BacktestBroker::fillStops(std::int64_t t) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (slot.qty == 0 || !slot.stop) {
            continue;
        }
        const MinuteBar* bar = slot.cursor.at(t);
        if (bar == nullptr) {
            continue;
        }
        // In whole ticks: a low at the stop touches it.
        const double tick = slot.terms.tickSize;
        const bool isLong = slot.qty > 0;
        const int side = isLong ? -1 : 1;  // the side the stop is reached from
        if (!reaches(isLong ? bar->low : bar->high, *slot.stop, side, tick)) {
            continue;
        }
        // A bar opening beyond the stop gives its open. With a long's stop at 95, an open of 97
        // and a low of 94 fill at 95, while an open of 93 fills at 93. The whole position goes,
        // whatever the bar's volume.
        const double at = reaches(bar->open, *slot.stop, side, tick) ? bar->open : *slot.stop;
        // What the entry has left is removed, or it would open the position again in the minutes
        // after the stop.
        std::erase_if(pending_, [i](const Pending& o) { return o.slot == i; });
        slot.working = 0;
        slot.ordered = true;
        slot.stopped = Closed{.atMs = t, .price = at};
        fill(slot, -slot.qty, at, t);
    }
}

// The floor's trail rules at the bar's close, from the best price since the first fill: a trail
// in ticks moves at every minute's close; one in ATRs or at bar closes only once a bar of its
// timeframe has closed, by the ATR of the completed bars of that timeframe.
void BacktestBroker::moveTrails(std::int64_t t) {
    for (Slot& slot : slots_) {
        if (!slot.trail || slot.qty == 0 || !slot.stop) {
            continue;
        }
        Trail& trail = *slot.trail;
        const MinuteBar* bar = slot.cursor.at(t);
        if (bar == nullptr) {
            continue;
        }
        const bool isLong = slot.qty > 0;
        // Done before the timeframe test below can skip the rest, so that extremes between two
        // looks still count.
        trail.best = trail.best ? (isLong ? std::max(*trail.best, bar->high)
                                          : std::min(*trail.best, bar->low))
                                : (isLong ? bar->high : bar->low);
        std::optional<double> atr;
        if (trail.plan.update == broker::TrailUpdate::barClose) {
            // The first look is at the fill, as the floor's is when the trail is set.
            const std::optional<sl::StrategyTimeframe> tf = trailTimeframe(trail.plan);
            const std::int64_t span = tf ? sl::timeframeMinutes(*tf) * kMinuteMs : kMinuteMs;
            if (!trail.barStartMs) {
                trail.barStartMs = floorTo(t, span);
            }
            // The minute's close decides the bar. With a span of 60 minutes a fill at 10:17 notes
            // 10:00; the minute opening at 10:59 closes at 11:00, in a new bar, so the trail is
            // looked at then. If that minute has no bar, the next one that has does it.
            const std::int64_t barStart = floorTo(t + kMinuteMs, span);
            if (barStart == *trail.barStartMs) {
                continue;
            }
            trail.barStartMs = barStart;
            atr = trailAtr(slot, trail, barStart);
        }
        if (const std::optional<double> moved =
                broker::trailStop(atr, isLong, trail.plan, *trail.best, slot.avg, bar->close,
                                  *slot.stop, slot.terms.tickSize)) {
            slot.stop = *moved;
        }
    }
}

// Wilder's ATR over the trail's completed bars before `barEndMs`, as many as the floor's trail
// reads (three lengths and one).
std::optional<double> BacktestBroker::trailAtr(Slot& slot, const Trail& trail,
                                               std::int64_t barEndMs) {
    if (trail.plan.distance != broker::TrailDistance::atr || slot.minutes == nullptr) {
        return std::nullopt;
    }
    const std::optional<sl::StrategyTimeframe> tf = trailTimeframe(trail.plan);
    if (!tf) {
        return std::nullopt;
    }
    auto built = slot.trailBars.find(*tf);
    // The whole history is aggregated once per timeframe and kept, later bars included; the cut at
    // `barEndMs` below keeps those out of the ATR.
    if (built == slot.trailBars.end()) {
        built = slot.trailBars
                    .emplace(*tf, aggregateBars(*slot.minutes, *tf,
                                                std::numeric_limits<std::int64_t>::max()))
                    .first;
    }
    const BarColumnsOf& b = built->second;
    const auto n = static_cast<std::size_t>(
        std::lower_bound(b.time.begin(), b.time.end(), static_cast<double>(barEndMs)) -
        b.time.begin());
    // A length of 14 asks for 43 bars. Early in the history there may be fewer, and the loop then
    // starts at the first.
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(trail.plan.atrLength * 3 + 1, 5000));
    std::vector<market::Bar> bars;
    for (std::size_t i = n > wanted ? n - wanted : 0; i < n; ++i) {
        bars.push_back(market::Bar{.timeMs = static_cast<std::int64_t>(b.time[i]),
                                   .open = b.open[i],
                                   .high = b.high[i],
                                   .low = b.low[i],
                                   .close = b.close[i],
                                   .volume = b.volume[i]});
    }
    return broker::wilderAtr(bars, static_cast<int>(trail.plan.atrLength));
}

// `signedQty` must not be zero: with a flat slot the average would divide by zero. Both callers
// skip empty quantities before they come here.
void BacktestBroker::fill(Slot& slot, std::int64_t signedQty, double price, std::int64_t t) {
    const double fee = static_cast<double>(std::llabs(signedQty)) * slot.terms.feePerSide;
    fees_ += fee;
    FillFlow& flow = slot.flow;
    flow.fees += fee;
    (signedQty > 0 ? flow.bought : flow.sold) += std::llabs(signedQty);
    (signedQty > 0 ? flow.boughtValue : flow.soldValue) +=
        static_cast<double>(std::llabs(signedQty)) * price;
    // A fill counts in the period of its own minute, so a trade across the split leaves its entry
    // fee in the earlier one and its close in the later.
    Period& into = t < s_.splitMs ? earlier_ : heldBack_;
    into.fees += fee;
    into.turnover += static_cast<double>(std::llabs(signedQty)) * price;
    const bool reduces = slot.qty != 0 && (slot.qty > 0) != (signedQty > 0);
    if (reduces) {
        const std::int64_t closed = std::min(std::llabs(signedQty), std::llabs(slot.qty));
        // Only the part that offsets the position realizes profit, against the old average, so
        // this comes before `avg` changes. Long 5 at 100 with 8 sold at 110 realizes 5 * 10 = 50
        // and leaves 3 short at 110.
        realized_ += static_cast<double>(slot.qty > 0 ? closed : -closed) * (price - slot.avg);
        const std::int64_t rest = slot.qty + signedQty;
        // Flat or turned around. A partial sale keeps the average, the stop and the trail, and
        // counts no trade.
        if (rest == 0 || (rest > 0) != (slot.qty > 0)) {
            ++into.trades;  // a position closed
            ++flow.closed;
            slot.avg = price;
            // The stop and the trail belong to the position.
            slot.stop.reset();
            slot.trail.reset();
        }
        slot.qty = rest;
    } else {
        // The signs cancel out for shorts: 2 at 100 and 3 at 110 give 530 / 5 = 106 either way.
        // From a flat slot the old average has no weight and the fill's price results.
        slot.avg =
            (slot.avg * static_cast<double>(slot.qty) + price * static_cast<double>(signedQty)) /
            static_cast<double>(slot.qty + signedQty);
        slot.qty += signedQty;
    }
    equity_.reset();
}

StrategyBars snapshotBars(const BacktestSnapshot& s, std::optional<std::int64_t> untilMs) {
    // The bars keep this pointer to look up universes, so the snapshot has to live as long as they
    // do. A universe it lacks has no members.
    const BacktestSnapshot* snapshot = &s;
    return StrategyBars(
        s.minutes, untilMs.value_or(s.toMs),
        [snapshot](const sl::StrategyUniverse& u) {
            const auto it = snapshot->universes.find(u.key());
            return it == snapshot->universes.end() ? std::vector<QString>{} : it->second;
        },
        s.fromMs - s.warmupMs);
}

// The engine is handed the broker and the bars, so the class declares both before it and they are
// built first.
BacktestRun::BacktestRun(const BacktestSnapshot& s)
    : s_(s), bars_(snapshotBars(s)), broker_(s), engine_(*s.strategy, broker_, bars_) {
    bot_.state = QStringLiteral("running");
    bot_.version = s.strategy->version;
    bot_.tradingVersion = s.strategy->version;
}

void BacktestRun::minute(std::int64_t t) {
    broker_.setNow(t);
    bars_.setCursor(t);
    if (bot_.state == u"running") {
        engine_.minute(bot_, t, s_.strategy->strategy.schedule.isDue(t), false);
        if (bot_.state != u"running") {
            killedAtMs_ = t;
        }
    }
    // Runs for a paused bot too: the closing orders of the kill still have to fill, over several
    // minutes where volume is short.
    broker_.processBar(t);
}

}  // namespace pm::floor
