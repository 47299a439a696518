#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "api/generated/records.h"
#include "floor_server/catalog_store.h"
#include "floor_server/floor_state_file.h"

namespace pm::floor {

// What one step changed for one contract: the symbol channel's delta and the market quote.
struct ContractStep {
    QString symbol;
    api::PbSymbolDelta delta;
    api::PbQuote quote;
    bool quoteChanged = false;
};

// The simulated floor. Every contract follows a seeded random walk of its own volatility; each
// step (four a second) moves the mid, quotes a spread around it, lets simulated traders print
// trades at the bid or ask, builds one-minute bars from those prints and keeps a book of 50
// levels a side. At start 30 days of one-minute bars are generated backwards from the start
// price, so history, sparklines and the day statistics all come from the same bars. Everything
// follows from the seed and the clock: the same seed and the same steps give the same floor.
// Prices are whole ticks; times are epoch milliseconds; the trading day starts at 00:00 UTC.
//
// The state file keeps the market (floor_market_state.cpp): each contract's prices, bars, day
// and last prints. A market restored from it goes on from there on a path of its own: every
// start on the same state draws from the seed mixed with the number of starts before it.
class FloorMarket final : public StateSection {
  public:
    struct Options {
        std::uint32_t seed = 1;
        double speed = 1.0;
        int historyDays = 30;
        // Minute bars (ticks) of contracts whose past is given rather than made, oldest first.
        std::map<QString, std::vector<api::PbBar>> history;
    };
    static constexpr std::int64_t kStepMs = 250;
    static constexpr int kBookLevels = 50;
    static constexpr std::size_t kPrintsKept = 1000;
    static constexpr std::size_t kSnapshotPrints = 200;

    FloorMarket(const CatalogStore& catalog, Options options, std::int64_t nowMs);

    // The seed this start's random walks draw from: the options' seed on a fresh market, mixed
    // with the number of earlier starts on a restored one.
    std::uint32_t pathSeed() const;
    // How many starts the market had before this one (0: a fresh market).
    std::uint64_t earlierStarts() const { return earlierStarts_; }

    // The state file's part: every contract's prices, bars, day and newest prints, and the
    // number of starts. Bars are kept packed (floor_market_state.cpp).
    core::Json save() const override;
    // Takes the contracts back and goes on from their last prices with this start's seed; a
    // state saved later than the market's start (a clock set back) leaves the market as it is.
    // Throws core::JsonFormatError, changing nothing, when `state` is not what save() writes.
    void restore(const core::Json& state) override;

    // A contract that starts trading now (a new listing: `historyDays` 0) or one of the catalog
    // at start. The terms must outlive the market.
    void add(const ContractTerms& terms, std::int64_t nowMs, int historyDays);

    // Advances every listed contract to `nowMs`.
    std::vector<ContractStep> step(std::int64_t nowMs);

    bool has(const QString& symbol) const { return find(symbol) != nullptr; }
    api::PbSymbolSnapshot snapshot(const QString& symbol) const;
    api::PbQuote quote(const QString& symbol) const;
    std::int64_t lastTicks(const QString& symbol) const;
    // A trade of `qty` contracts printed at the price now (the control endpoint's): the mid moves
    // there. False for an unknown contract, or a size beyond kMaxControlPrintContracts.
    bool printAt(const QString& symbol, std::int64_t priceTicks, std::int64_t nowMs,
                 std::int64_t qty = 1);
    // The completed one-minute bars of a contract opened at or after `sinceMs`, oldest first.
    std::vector<api::PbBar> minuteBars(const QString& symbol, std::int64_t sinceMs) const;
    // A market order of `qty` walking the book from the touch: (price, contracts) per level. The
    // simulated book is not depleted by it; beyond the last level the rest fills there.
    std::vector<std::pair<std::int64_t, std::int64_t>> sweep(const QString& symbol, bool buy,
                                                             std::int64_t qty) const;

    // Bars of `intervalMinutes` (aligned to multiples of it since the epoch), the bar in
    // progress included, before `beforeMs` when given; the newest `limit`, oldest first.
    std::vector<api::MinuteBarWire> history(const QString& symbol, int intervalMinutes,
                                            std::optional<std::int64_t> beforeMs, int limit) const;
    // The close of each of the last `points` buckets of every listed contract.
    std::vector<api::SparklineWire> sparklines(int intervalMinutes, int points) const;
    std::vector<api::HeatTileWire> heatmap() const;

  private:
    struct Contract {
        const ContractTerms* terms = nullptr;
        std::mt19937_64 random;
        double mid = 0;  // ticks
        double sigmaPerStep = 0;
        double tradesPerStep = 0;
        std::int64_t last = 0, bid = 0, ask = 0;
        std::vector<api::PbBar> bars;  // completed, oldest first
        std::optional<api::PbBar> bar;
        std::deque<api::PbPrint> prints;
        // The book's levels as (price, size), from the touch outwards: one price step apart, so
        // a price's place is its distance from the touch.
        std::vector<std::pair<std::int64_t, std::int64_t>> bids;
        std::vector<std::pair<std::int64_t, std::int64_t>> asks;
        std::int64_t dayStartMs = 0;
        std::int64_t dayOpen = 0;
        api::PbDayStats stats;
        std::int64_t turnoverTicks = 0;  // the day's traded value in ticks x contracts
        api::PbQuote lastQuote;
        // The packed text of each whole chunk of `bars` the state file has been given: bars are
        // only ever appended, so a whole chunk never changes (floor_market_state.cpp).
        mutable std::vector<std::string> packedChunks;
    };
    struct Restored;

    void generateHistory(Contract& contract, std::int64_t startMinute, int days);
    void useHistory(Contract& contract, const std::vector<api::PbBar>& bars,
                    std::int64_t startMinute);
    // The last price and the day so far (open, high, low, volume, turnover) from the bars.
    static void settleFromHistory(Contract& contract, std::int64_t startMinute);
    void stepContract(Contract& contract, std::int64_t nowMs, ContractStep& out);
    void rollDay(Contract& contract, std::int64_t minuteMs);
    void print(Contract& contract, std::int64_t timeMs, std::int64_t price, std::int64_t qty,
               bool buy, ContractStep& out);
    void requote(Contract& contract, ContractStep& out);
    // The book's levels around a touch of `bid` and `ask`.
    void rebuildBook(Contract& contract, ContractStep& out);
    void seedWalk(Contract& contract) const;
    void apply(const Restored& restored, Contract& contract);
    static core::Json saveContract(const Contract& contract);
    api::PbQuote quoteOf(const Contract& contract) const;
    const Contract* find(const QString& symbol) const;
    // The completed bars and the one in progress, oldest first, through `visit` (false stops).
    static void eachBarBackwards(const Contract& contract,
                                 const std::function<bool(const api::PbBar&)>& visit);

    const CatalogStore& catalog_;
    Options options_;
    std::vector<Contract> contracts_;
    std::int64_t startMs_ = 0;      // when this market was made
    std::int64_t steppedToMs_ = 0;  // the last step's time (the start's before the first)
    std::uint64_t earlierStarts_ = 0;
    // The side of a book that rebuildBook makes next, in the buffer the side before last left.
    std::vector<std::pair<std::int64_t, std::int64_t>> bookScratch_;
};

// The bars of a history file: {"<symbol>": [[openTimeMs, open, high, low, close, volume], ...]}
// with prices in price units, made whole ticks of the contract. Throws std::runtime_error (or
// core::JsonFormatError) when the file does not read or names an unknown contract.
std::map<QString, std::vector<api::PbBar>> readHistoryFile(const QString& path,
                                                           const CatalogStore& catalog);

// The start of the UTC day of a time in milliseconds (rounding towards minus infinity).
std::int64_t utcDayStart(std::int64_t ms);

}  // namespace pm::floor
