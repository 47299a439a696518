/*
 * Simulates the trading of the catalog's contracts: a seeded random walk moves a mid price in
 * ticks, a quote and a book are drawn around it, and random trades print at the bid or the ask.
 * step() drives this for each listed contract and collects what changed in a ContractStep, while
 * printAt() sends a chosen price through the same requote() and print(). Each contract draws from
 * its own generator, so the number and order of its draws are part of its price path. Finished
 * minutes gather in ascending time order, with the running minute held apart; the const readers
 * work from that state and do not advance it.
 */
#include "floor_server/floor_market.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QFile>

#include "api/stream/price_of_ticks.h"
#include "floor_server/floor_bounds.h"
#include "floor_server/floor_random.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

constexpr double kStepsPerDay = static_cast<double>(kDayMs) / FloorMarket::kStepMs;
constexpr int kMaxHistoryLimit = 5000;

double gaussian(std::mt19937_64& random) {
    return draws::gaussian(random);
}

// Depth 0 gives 1 to 4 contracts and depth 10 gives 1 to 24. The size is at least 1, because 0 in
// a delta means that the level is gone.
std::int64_t levelSize(std::mt19937_64& random, int depth) {
    // Thinner near the touch, deeper further out, as resting liquidity tends to be.
    return 1 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(4 + depth * 2));
}

// A price of the simulation in whole ticks, within the floor's bounds.
std::int64_t ticksWithin(double ticks) {
    // NaN is caught first: clamp would let it through, and llround has no defined result for it.
    // Infinite values end at the bounds.
    return std::isnan(ticks)
               ? 1
               : std::llround(std::clamp(ticks, 1.0, static_cast<double>(kMaxPriceTicks)));
}

// `into` is the bucket so far and `bar` an earlier one, so the close and the bucket's time stay as
// they are.
api::PbBar merged(api::PbBar into, const api::PbBar& bar) {
    into.high = std::max(into.high, bar.high);
    into.low = std::min(into.low, bar.low);
    into.open = bar.open;  // walking backwards: the earliest bar's open wins
    into.volume += bar.volume;
    return into;
}

}  // namespace

// 25 hours after the epoch gives 24 hours, the start of the second UTC day.
std::int64_t utcDayStart(std::int64_t ms) {
    return floorTo(ms, kDayMs);
}

FloorMarket::FloorMarket(const CatalogStore& catalog, Options options, std::int64_t nowMs)
    : catalog_(catalog), options_(options), startMs_(nowMs), steppedToMs_(nowMs) {
    contracts_.reserve(catalog.contracts().size());
    // Contracts already in the catalog get their past here; later ones come through add() with the
    // number of days the caller picks.
    for (const ContractTerms& terms : catalog.contracts()) {
        add(terms, nowMs, options_.historyDays);
    }
}

// Keeps the address of `terms`, so the caller must pass an entry that outlives its use here, not a
// temporary. The mid is in ticks: a start price of 20.00 with a tick of 0.01 is 2000.
void FloorMarket::add(const ContractTerms& terms, std::int64_t nowMs, int historyDays) {
    Contract contract;
    contract.terms = &terms;
    seedWalk(contract);
    contract.mid = terms.startPrice / terms.wire.tickSize;
    // Variance grows with time, so a step's sigma is the daily one divided by the root of the
    // steps in a day. A speed of 4 doubles the sigma but makes four times the trades, since the
    // trade count grows with time itself.
    contract.sigmaPerStep = terms.dailyVolatility * std::sqrt(options_.speed / kStepsPerDay);
    contract.tradesPerStep = terms.tradesPerSecond * options_.speed * kStepMs / 1000.0;
    // Given bars count only when some history is asked for: a contract added with 0 days starts
    // without bars even if the options hold some for it.
    if (const auto given = options_.history.find(terms.wire.symbol);
        given != options_.history.end() && historyDays > 0) {
        useHistory(contract, given->second, floorTo(nowMs, kMinuteMs));
    } else {
        generateHistory(contract, floorTo(nowMs, kMinuteMs), historyDays);
    }
    contracts_.push_back(std::move(contract));
    // The changes that make up the opening book are dropped; snapshot() gives the whole book.
    ContractStep ignored;
    requote(contracts_.back(), ignored);
    // Set here so that the first step has the opening quote to compare with.
    contracts_.back().lastQuote = quoteOf(contracts_.back());
}

// The newest close is the start price, and the walk runs into the past from there. With 0 days
// there are no bars and no draws, and only settleFromHistory() has an effect.
void FloorMarket::generateHistory(Contract& c, std::int64_t startMinute, int days) {
    // Backwards from the start price: each bar's open is the previous bar's close.
    const double sigmaMinute = c.terms->dailyVolatility / std::sqrt(1440.0);
    const double tradesPerMinute = c.terms->tradesPerSecond * 60.0;
    const std::int64_t count = static_cast<std::int64_t>(days) * 1440;
    c.bars.resize(static_cast<std::size_t>(count));
    double close = c.mid;
    for (std::int64_t k = 0; k < count; ++k) {
        const double open = close * std::exp(-sigmaMinute * gaussian(c.random));
        const double wick = sigmaMinute * 0.5;
        const double high = std::max(open, close) * std::exp(std::abs(gaussian(c.random)) * wick);
        const double low = std::min(open, close) * std::exp(-std::abs(gaussian(c.random)) * wick);
        // Filled from the back: k = 0 goes in the last place, one minute before startMinute, and
        // the oldest bar in place 0. The bars thus rise in time, as the binary searches over them
        // need.
        api::PbBar& bar = c.bars[static_cast<std::size_t>(count - 1 - k)];
        bar.timeMs = startMinute - (k + 1) * kMinuteMs;
        bar.open = ticksWithin(open);
        bar.close = ticksWithin(close);
        // Taking in the rounded open and close holds the bar's rule, low <= open and close <=
        // high, whatever the wicks give.
        bar.high = std::max<std::int64_t>({bar.open, bar.close, ticksWithin(high)});
        bar.low = std::min<std::int64_t>({bar.open, bar.close, ticksWithin(low)});
        // At least 1, so no generated minute is without volume.
        bar.volume = 1 + draws::poisson<std::int64_t>(c.random, tradesPerMinute * 2.0);
        close = open;
    }
    settleFromHistory(c, startMinute);
}

// Bars of the current minute or later are left out: live bars start at that minute and are
// appended behind these, so keeping them would break the time order.
void FloorMarket::useHistory(Contract& c, const std::vector<api::PbBar>& bars,
                             std::int64_t startMinute) {
    for (const api::PbBar& bar : bars) {
        if (bar.timeMs < startMinute) {
            c.bars.push_back(bar);
        }
    }
    settleFromHistory(c, startMinute);
}

// Ties the live state to the bars: the walk goes on from the last close, not from the start price.
// Without bars, the start price rounded to a whole tick is the last price.
void FloorMarket::settleFromHistory(Contract& c, std::int64_t startMinute) {
    c.last = c.bars.empty() ? std::llround(c.mid) : c.bars.back().close;
    c.mid = static_cast<double>(c.last);
    // The day so far, from the same bars.
    c.dayStartMs = utcDayStart(startMinute);
    // Stands when there is no bar of today: a flat day at the last price with no volume.
    c.dayOpen = c.last;
    c.stats = api::PbDayStats{.high = c.last, .low = c.last, .volume = 0};
    bool first = true;
    for (const api::PbBar& bar : c.bars) {
        if (bar.timeMs < c.dayStartMs) {
            continue;
        }
        if (first) {
            c.dayOpen = bar.open;
            c.stats.high = bar.high;
            c.stats.low = bar.low;
            first = false;
        }
        c.stats.high = std::max(c.stats.high, bar.high);
        c.stats.low = std::min(c.stats.low, bar.low);
        c.stats.volume = addWithin(c.stats.volume, bar.volume);
        // A bar does not tell the price of each trade, so its whole volume counts at the close: 5
        // contracts at a close of 2000 add 10000. Live prints count at their own price.
        c.turnoverTicks = addWithin(c.turnoverTicks, bar.close * bar.volume);
    }
}

// Prints one buy at a chosen price and moves the market there: quote and book are redrawn around
// it, and later steps walk on from it. Redrawing uses up random numbers, so the path after it
// differs from that of an undisturbed run. False means that nothing changed: the symbol is unknown
// or delisted, or the price or quantity is out of range.
bool FloorMarket::printAt(const QString& symbol, std::int64_t priceTicks, std::int64_t nowMs,
                          std::int64_t qty) {
    const auto it = std::find_if(contracts_.begin(), contracts_.end(), [&](const Contract& c) {
        return c.terms->wire.symbol == symbol && c.terms->listed;
    });
    if (it == contracts_.end() || priceTicks < 1 || priceTicks > kMaxPriceTicks || qty < 1 ||
        qty > kMaxControlPrintContracts) {
        return false;
    }
    Contract& c = *it;
    ContractStep ignored;
    // nowMs may lie behind the last step; the time reached does not go back.
    steppedToMs_ = std::max(steppedToMs_, nowMs);
    const std::int64_t minute = floorTo(nowMs, kMinuteMs);
    // print() extends whatever bar is open, so a bar of an earlier minute has to be put away
    // first.
    if (c.bar && c.bar->timeMs < minute) {
        c.bars.push_back(*c.bar);
        c.bar.reset();
    }
    // Before the print, so that the print counts towards the new day and the day's open is the
    // last price before it.
    rollDay(c, minute);
    c.mid = static_cast<double>(priceTicks);
    requote(c, ignored);
    print(c, nowMs, priceTicks, qty, true, ignored);
    return true;
}

// Finished minutes only; the running one is not included. A bar at exactly sinceMs is, and an
// unknown symbol gives an empty list.
std::vector<api::PbBar> FloorMarket::minuteBars(const QString& symbol, std::int64_t sinceMs) const {
    const Contract* c = find(symbol);
    if (c == nullptr) {
        return {};
    }
    const auto from =
        std::lower_bound(c->bars.begin(), c->bars.end(), sinceMs,
                         [](const api::PbBar& bar, std::int64_t t) { return bar.timeMs < t; });
    return std::vector<api::PbBar>(from, c->bars.end());
}

namespace {

// 3000-01-01 UTC: past any floor's clock.
constexpr std::int64_t kLastHistoryMs = 32503680000000;

api::PbBar historyBar(const core::Json& row, double tick, const std::string& symbol) {
    if (!row.is_array() || row.size() != 6) {
        throw core::JsonFormatError("history file: a bar is [time, o, h, l, c, v]");
    }
    const auto ticks = [&](std::size_t i) {
        const double price = core::asDouble(row[i], "a price");
        // A positive price below half a tick is one tick.
        const std::optional<std::int64_t> inTicks = priceTicks(std::max(price, tick), tick);
        // The raw price is tested because the line above lifts it to a tick: with a tick of 0.01,
        // both 0.002 and 0 arrive as 1 tick, and only the 0 may be refused. Written as !(price >
        // 0), the test fails NaN too.
        if (!(price > 0) || !inTicks) {
            throw core::JsonFormatError("history file: a price of " + symbol +
                                        " is not a positive price of at most " +
                                        std::to_string(kMaxPriceTicks) + " ticks");
        }
        return *inTicks;
    };
    const std::int64_t time = core::asInt(row[0], "a time");
    if (time < 0 || time > kLastHistoryMs) {
        throw core::JsonFormatError("history file: a time of " + symbol + " outside 1970 to 3000");
    }
    // Times are floored to the minute, so two rows within one minute get the same time, which
    // readHistoryFile() refuses.
    api::PbBar bar{.timeMs = floorTo(time, kMinuteMs),
                   .open = ticks(1),
                   .high = ticks(2),
                   .low = ticks(3),
                   .close = ticks(4),
                   .volume = core::asInt(row[5], "a volume")};
    if (bar.volume < 0 || bar.volume > kMaxMinuteContracts) {
        throw core::JsonFormatError("history file: a volume of " + symbol + " below 0 or over " +
                                    std::to_string(kMaxMinuteContracts) + " contracts a minute");
    }
    // Checked on the prices in ticks, which are what is kept. It also rules out a high below the
    // low, since the open and close lie between them.
    if (bar.low > std::min(bar.open, bar.close) || bar.high < std::max(bar.open, bar.close)) {
        throw core::JsonFormatError("history file: a bar of " + symbol +
                                    " whose high and low do not hold its open and close");
    }
    return bar;
}

}  // namespace

// One bad row or unknown symbol fails the whole file; no partial history is returned.
std::map<QString, std::vector<api::PbBar>> readHistoryFile(const QString& path,
                                                           const CatalogStore& catalog) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the history file " + path.toStdString());
    }
    const core::Json json = core::parseJson(file.readAll());
    if (!json.is_object()) {
        throw core::JsonFormatError("history file: not an object");
    }
    std::map<QString, std::vector<api::PbBar>> history;
    for (const auto& [key, rows] : json.items()) {
        const QString symbol = QString::fromStdString(key);
        const ContractTerms* terms = catalog.find(symbol);
        // The contract is needed for its tick size, without which the prices cannot be turned into
        // ticks.
        if (terms == nullptr || !rows.is_array()) {
            throw std::runtime_error("history file: no contract " + key);
        }
        // Makes the entry even when the array is empty. add() then uses those zero bars instead of
        // generating a past, and the contract begins at its start price.
        std::vector<api::PbBar>& bars = history[symbol];
        for (const core::Json& row : rows) {
            const api::PbBar bar = historyBar(row, terms->wire.tickSize, key);
            // Times must rise strictly: minuteBars() and snapshot() search the bars by halving,
            // and history() merges neighbours into buckets.
            if (!bars.empty() && bar.timeMs <= bars.back().timeMs) {
                throw core::JsonFormatError("history file: bars out of time order in " + key);
            }
            bars.push_back(bar);
        }
    }
    return history;
}

// With no earlier starts the seed is used as it is, so equal seeds repeat a run. Otherwise the
// seed fills the upper 32 bits and the count is added below, so seed 1 with start 2 and seed 2
// with start 1 are different inputs.
std::uint32_t FloorMarket::pathSeed() const {
    if (earlierStarts_ == 0) {
        return options_.seed;
    }
    // splitmix64 of the seed and the start: starts on one state never share a path.
    std::uint64_t z = (static_cast<std::uint64_t>(options_.seed) << 32) + earlierStarts_;
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::uint32_t>(z ^ (z >> 31));
}

void FloorMarket::seedWalk(Contract& contract) const {
    // The symbol's hash sets contracts with the same seed on different paths, and a path does not
    // depend on the contract's place in the catalog. Seeding restarts the generator, so it belongs
    // before the first draw.
    contract.random.seed(pathSeed() ^ stableHash(contract.terms->wire.symbol));
}

// One call is one step of the walk, however far nowMs has moved: sigma and trade rate are worked
// out for calls kStepMs apart. Delisted contracts are passed over and keep their last state, and
// as generators are not shared, the other paths do not shift.
std::vector<ContractStep> FloorMarket::step(std::int64_t nowMs) {
    steppedToMs_ = std::max(steppedToMs_, nowMs);
    std::vector<ContractStep> steps;
    steps.reserve(contracts_.size());
    for (Contract& contract : contracts_) {
        if (!contract.terms->listed) {
            continue;
        }
        ContractStep out;
        out.symbol = contract.terms->wire.symbol;
        stepContract(contract, nowMs, out);
        steps.push_back(std::move(out));
    }
    return steps;
}

// Does nothing within the same day or for an earlier time. It must run before the first print of a
// new day, because the open, high and low all start from c.last, the final price of the old one.
void FloorMarket::rollDay(Contract& c, std::int64_t minuteMs) {
    const std::int64_t day = utcDayStart(minuteMs);
    if (day <= c.dayStartMs) {
        return;
    }
    c.dayStartMs = day;
    c.dayOpen = c.last;
    c.stats = api::PbDayStats{.high = c.last, .low = c.last, .volume = 0};
    c.turnoverTicks = 0;
}

// The order matters: the old minute is closed and the day rolled before prices move, and the new
// quote is made before the trades, which print at its bid or ask.
void FloorMarket::stepContract(Contract& c, std::int64_t nowMs, ContractStep& out) {
    const std::int64_t minute = floorTo(nowMs, kMinuteMs);
    // The finished bar is kept and sent once. Bars are opened by prints alone, so a minute without
    // trades leaves a gap.
    if (c.bar && c.bar->timeMs < minute) {
        c.bars.push_back(*c.bar);
        out.delta.bars.push_back(*c.bar);
        c.bar.reset();
    }
    // This copy and newDay are both taken before rollDay(), which resets the stats and moves
    // dayStartMs; afterwards newDay would be false.
    const api::PbDayStats statsBefore = c.stats;
    const bool newDay = utcDayStart(minute) > c.dayStartMs;
    rollDay(c, minute);

    // The price moves by a factor, so it stays positive and moves grow with it: a sigma of 0.001
    // at 2000 ticks is about 2 ticks. The lower bound of 2 leaves room for a bid of at least 1.
    c.mid = std::clamp(c.mid * std::exp(c.sigmaPerStep * gaussian(c.random)), 2.0,
                       static_cast<double>(kMaxPriceTicks));
    requote(c, out);

    // A still market (speed 0) prints nothing of its own.
    const int trades =
        c.tradesPerStep > 0
            ? std::min(draws::poisson<int>(c.random, c.tradesPerStep), kMaxPrintsPerStep)
            : 0;
    for (int i = 0; i < trades; ++i) {
        // Buyers lift the ask and sellers hit the bid; sizes are mostly small.
        const bool buy = (c.random() & 1U) != 0;
        // The draw starts at 0, hence the 1 added. 45% of prints are a single contract, and the
        // mean is about 2.2 before the cap.
        const auto qty = 1 + std::geometric_distribution<std::int64_t>(0.45)(c.random);
        print(c, nowMs, buy ? c.ask : c.bid, std::min(qty, kMaxPrintContracts), buy, out);
    }
    // The running bar is sent whole, and only when this step's trades touched it.
    if (trades > 0 && c.bar) {
        out.delta.bar = *c.bar;
    }
    if (newDay || trades > 0 || !(statsBefore == c.stats)) {
        out.delta.stats = c.stats;
    }
    out.delta.last = c.last;
    out.delta.bid = c.bid;
    out.delta.ask = c.ask;
    out.quote = quoteOf(c);
    // printAt() leaves lastQuote alone, so a quote it moved shows up here as changed at the next
    // step, unless the quote has come back by then.
    out.quoteChanged = !(out.quote == c.lastQuote);
    c.lastQuote = out.quote;
}

// A trade changes the contract here and nowhere else: recent prints, running bar, last price, day
// stats and turnover move together. The caller must have put away a bar of an earlier minute, as
// an open bar is extended without a look at its time.
void FloorMarket::print(Contract& c, std::int64_t timeMs, std::int64_t price, std::int64_t qty,
                        bool buy, ContractStep& out) {
    const api::PbPrint trade{.timeMs = timeMs, .price = price, .qty = qty, .buy = buy};
    c.prints.push_back(trade);
    if (c.prints.size() > kPrintsKept) {
        c.prints.pop_front();
    }
    out.delta.prints.push_back(trade);
    const std::int64_t minute = floorTo(timeMs, kMinuteMs);
    if (!c.bar) {
        c.bar = api::PbBar{.timeMs = minute,
                           .open = price,
                           .high = price,
                           .low = price,
                           .close = price,
                           .volume = qty};
    } else {
        c.bar->high = std::max(c.bar->high, price);
        c.bar->low = std::min(c.bar->low, price);
        c.bar->close = price;
        c.bar->volume = addWithin(c.bar->volume, qty);
    }
    c.last = price;
    // A high of 0 without volume means that no price has been set yet. Without this, a low of 0
    // would survive the min below, since prints are at 1 tick or more.
    if (c.stats.volume == 0 && c.stats.high == 0) {
        c.stats.high = c.stats.low = price;
    }
    c.stats.high = std::max(c.stats.high, price);
    c.stats.low = std::min(c.stats.low, price);
    c.stats.volume = addWithin(c.stats.volume, qty);
    c.turnoverTicks = addWithin(c.turnoverTicks, price * qty);
}

// The spread is 1 or 2 ticks. Around a mid of 2000, a spread of 2 gives 1999 / 2001 and a spread
// of 1 gives 2000 / 2001, as 1999.5 rounds up. The upper bound leaves room for the ask within
// kMaxPriceTicks.
void FloorMarket::requote(Contract& c, ContractStep& out) {
    const std::int64_t spread = 1 + static_cast<std::int64_t>(c.random() % 2);
    c.bid =
        std::clamp<std::int64_t>(std::llround(c.mid - spread / 2.0), 1, kMaxPriceTicks - spread);
    c.ask = c.bid + spread;
    rebuildBook(c, out);
}

void FloorMarket::rebuildBook(Contract& c, ContractStep& out) {
    // The book around the new touch: most resting levels stay, some change size, the ones that
    // fell out of the 50 go (size 0 in the delta). Levels lie one price step apart from the
    // touch outwards, so a price's place in a side is its distance from that side's touch. Every
    // step of every contract rebuilds both sides, so the new side is made in the buffer the side
    // before last left (`bookScratch_`), and the draws of the random walk come in the order they
    // always did: a resting level's keep-or-change draw, then a changed level's size.
    const auto side = [&](std::vector<std::pair<std::int64_t, std::int64_t>>& levels,
                          std::int64_t touch, int direction, std::vector<api::PbLevel>& changes) {
        const auto held = static_cast<std::int64_t>(levels.size());
        // The place in `levels` of the new side's level at depth 0 (its own touch first).
        const std::int64_t shift =
            levels.empty() ? touch * direction : (touch - levels.front().first) * direction;
        // The size that rested at the price of the new side's `depth`, or null if the old side did
        // not hold that price. When the best bid falls from 100 to 98, shift is 2 and depth 0
        // finds the old third level, 98. When it rises to 101, shift is -1 and depth 0 is new.
        const auto old = [&](std::int64_t depth) -> const std::int64_t* {
            const std::int64_t at = shift + depth;
            return at >= 0 && at < held ? &levels[static_cast<std::size_t>(at)].second : nullptr;
        };
        std::vector<std::pair<std::int64_t, std::int64_t>>& next = bookScratch_;
        next.clear();
        next.reserve(kBookLevels);
        for (int depth = 0; depth < kBookLevels; ++depth) {
            const std::int64_t price = touch + direction * depth;
            // Near a bound a side ends early: with a bid of 3 there are just three bid levels. The
            // loops below therefore go by `made`, not by kBookLevels.
            if (price < 1 || price > kMaxPriceTicks) {
                break;
            }
            const std::int64_t* resting = old(depth);
            // The draw is made only for a level that rested before; one in five of those gets a
            // new size.
            const bool keep = resting != nullptr && c.random() % 5 != 0;
            next.emplace_back(price, keep ? *resting : levelSize(c.random, depth));
        }
        const auto made = static_cast<std::int64_t>(next.size());
        for (std::int64_t depth = 0; depth < made; ++depth) {
            const std::int64_t* resting = old(depth);
            const std::int64_t size = next[static_cast<std::size_t>(depth)].second;
            // A redrawn size can equal the old one, and then nothing is sent.
            if (resting == nullptr || *resting != size) {
                changes.push_back(
                    {.price = next[static_cast<std::size_t>(depth)].first, .size = size});
            }
        }
        // Old levels without a place in the new side: the touch has moved past them (at < 0), or
        // they lie beyond its far end. This has to run before the swap, while `levels` still holds
        // the old side.
        for (const auto& [price, size] : levels) {
            const std::int64_t at = (price - touch) * direction;
            if (at < 0 || at >= made) {
                changes.push_back({.price = price, .size = 0});
            }
        }
        levels.swap(next);
    };
    side(c.bids, c.bid, -1, out.delta.bids);
    side(c.asks, c.ask, +1, out.delta.asks);
}

api::PbQuote FloorMarket::quoteOf(const Contract& c) const {
    return api::PbQuote{.symbol = c.terms->wire.symbol,
                        .last = c.last,
                        .bid = c.bid,
                        .ask = c.ask,
                        .dayOpen = c.dayOpen};
}

// Finds delisted contracts too, so their last price and history stay readable. The pointer is for
// use at once: a later add() may move the contracts.
const FloorMarket::Contract* FloorMarket::find(const QString& symbol) const {
    for (const Contract& contract : contracts_) {
        if (contract.terms->wire.symbol == symbol) {
            return &contract;
        }
    }
    return nullptr;
}

api::PbQuote FloorMarket::quote(const QString& symbol) const {
    const Contract* c = find(symbol);
    return c ? quoteOf(*c) : api::PbQuote{};
}

std::int64_t FloorMarket::lastTicks(const QString& symbol) const {
    const Contract* c = find(symbol);
    return c ? c->last : 0;
}

// Works out the fills an order would get and takes nothing from the book, so two sweeps between
// steps give the same answer. For a known symbol and a positive qty the fills add up to qty.
// Buying 7 from asks of 3 at 101 and 2 at 102 gives 3 at 101 and 4 at 102.
std::vector<std::pair<std::int64_t, std::int64_t>> FloorMarket::sweep(const QString& symbol,
                                                                      bool buy,
                                                                      std::int64_t qty) const {
    std::vector<std::pair<std::int64_t, std::int64_t>> fills;
    const Contract* c = find(symbol);
    if (c == nullptr || qty <= 0) {
        return fills;
    }
    // Counts the parameter qty itself down, so what is left afterwards is what the book could not
    // fill.
    auto walk = [&](const auto& side) {
        for (const auto& [price, size] : side) {
            if (qty == 0) {
                return;
            }
            const std::int64_t take = std::min(qty, size);
            if (take > 0) {
                fills.emplace_back(price, take);
                qty -= take;
            }
        }
    };
    if (buy) {
        walk(c->asks);
    } else {
        walk(c->bids);
    }
    if (qty > 0) {
        // The rest goes at the worst price reached, or at the touch when the side gave no fill.
        const std::int64_t far = fills.empty() ? (buy ? c->ask : c->bid) : fills.back().first;
        if (!fills.empty() && fills.back().first == far) {
            fills.back().second += qty;
        } else {
            fills.emplace_back(far, qty);
        }
    }
    return fills;
}

api::PbSymbolSnapshot FloorMarket::snapshot(const QString& symbol) const {
    api::PbSymbolSnapshot snap;
    const Contract* c = find(symbol);
    if (c == nullptr) {
        return snap;
    }
    snap.last = c->last;
    snap.bid = c->bid;
    snap.ask = c->ask;
    // Finished bars of the current UTC day only; older ones come from history().
    const auto today = std::lower_bound(
        c->bars.begin(), c->bars.end(), c->dayStartMs,
        [](const api::PbBar& bar, std::int64_t time) { return bar.timeMs < time; });
    snap.bars.assign(today, c->bars.end());
    snap.bar = c->bar;
    // The sizes are unsigned, so the difference is taken only when there are more prints than
    // wanted; otherwise it would wrap.
    const std::size_t skip =
        c->prints.size() > kSnapshotPrints ? c->prints.size() - kSnapshotPrints : 0;
    snap.prints.assign(c->prints.begin() + static_cast<std::ptrdiff_t>(skip), c->prints.end());
    for (const auto& [price, size] : c->bids) {
        snap.bids.push_back({.price = price, .size = size});
    }
    for (const auto& [price, size] : c->asks) {
        snap.asks.push_back({.price = price, .size = size});
    }
    snap.stats = c->stats;
    return snap;
}

// The running minute comes first, then the finished ones from newest to oldest. `visit` ends the
// walk by returning false, so a short request does not read the whole past.
void FloorMarket::eachBarBackwards(const Contract& c,
                                   const std::function<bool(const api::PbBar&)>& visit) {
    if (c.bar && !visit(*c.bar)) {
        return;
    }
    for (auto it = c.bars.rbegin(); it != c.bars.rend(); ++it) {
        if (!visit(*it)) {
            return;
        }
    }
}

// Collects buckets from the newest backwards and turns them round at the end, so the result is
// oldest first. Unknown symbols and an interval or limit below 1 give an empty list.
std::vector<api::MinuteBarWire> FloorMarket::history(const QString& symbol, int intervalMinutes,
                                                     std::optional<std::int64_t> beforeMs,
                                                     int limit) const {
    const Contract* c = find(symbol);
    std::vector<api::MinuteBarWire> out;
    if (c == nullptr || intervalMinutes < 1 || limit < 1) {
        return out;
    }
    const std::int64_t bucketMs = static_cast<std::int64_t>(intervalMinutes) * kMinuteMs;
    const std::size_t wanted = static_cast<std::size_t>(std::min(limit, kMaxHistoryLimit));
    std::vector<api::PbBar> buckets;  // newest first
    eachBarBackwards(*c, [&](const api::PbBar& bar) {
        // With 5-minute buckets, a bar of 10:07 belongs to 10:05.
        const std::int64_t bucket = floorTo(bar.timeMs, bucketMs);
        // Compares the bucket's start, so a bucket is left out or kept whole: with a limit of
        // 10:07, the one of 10:05 still includes 10:08. The walk goes on because older bars
        // follow.
        if (beforeMs && bucket >= *beforeMs) {
            return true;
        }
        if (!buckets.empty() && buckets.back().timeMs == bucket) {
            buckets.back() = merged(buckets.back(), bar);
            return true;
        }
        // Tested only when a bar would open another bucket, so the oldest bucket kept has all of
        // its minutes.
        if (buckets.size() == wanted) {
            return false;
        }
        api::PbBar first = bar;
        // The bucket carries its own start, not the bar's time; the merge test above compares
        // against it.
        first.timeMs = bucket;
        buckets.push_back(first);
        return true;
    });
    const double tick = c->terms->wire.tickSize;
    for (auto it = buckets.rbegin(); it != buckets.rend(); ++it) {
        out.push_back(api::MinuteBarWire{.symbol = symbol,
                                         .timeMs = it->timeMs,
                                         .open = api::priceOfTicks(it->open, tick),
                                         .high = api::priceOfTicks(it->high, tick),
                                         .low = api::priceOfTicks(it->low, tick),
                                         .close = api::priceOfTicks(it->close, tick),
                                         .volume = it->volume});
    }
    return out;
}

// Times and closes run in parallel, oldest first. A listed contract without bars still gets its
// line, with both empty.
std::vector<api::SparklineWire> FloorMarket::sparklines(int intervalMinutes, int points) const {
    std::vector<api::SparklineWire> out;
    for (const Contract& c : contracts_) {
        if (!c.terms->listed) {
            continue;
        }
        api::SparklineWire line;
        line.symbol = c.terms->wire.symbol;
        line.intervalMinutes = intervalMinutes;
        for (const api::MinuteBarWire& bar :
             history(line.symbol, intervalMinutes, std::nullopt, points)) {
            line.times.push_back(bar.timeMs);
            line.closes.push_back(bar.close);
        }
        out.push_back(std::move(line));
    }
    return out;
}

// Turnover is held as ticks times contracts, so one multiplication by the tick gives the amount:
// 10000 at a tick of 0.01 is 100.
std::vector<api::HeatTileWire> FloorMarket::heatmap() const {
    std::vector<api::HeatTileWire> out;
    for (const Contract& c : contracts_) {
        if (!c.terms->listed) {
            continue;
        }
        const double tick = c.terms->wire.tickSize;
        out.push_back(api::HeatTileWire{
            .symbol = c.terms->wire.symbol,
            .last = api::priceOfTicks(c.last, tick),
            .dayOpen = api::priceOfTicks(c.dayOpen, tick),
            .turnover = api::roundTo6Places(static_cast<double>(c.turnoverTicks) * tick),
        });
    }
    return out;
}

}  // namespace pm::floor
