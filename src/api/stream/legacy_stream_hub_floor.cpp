// The floor stream of one contract: the symbol's book ("symbol/<SYMBOL>": bars, book levels,
// prints and the day's figures) with the market book's epoch, as MarketFrameWire frames, and the
// last frame of a contract that is delisted.

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "api/stream/legacy_stream_hub_internal.h"
#include "core/int_math.h"

namespace pm::api::hub_detail {

namespace {

constexpr std::size_t kPrintsKept = 1000;
constexpr std::size_t kSnapshotPrints = 100;
constexpr std::size_t kBookDepth = 50;
constexpr std::int64_t kDayMs = 86'400'000;

}  // namespace

// Follows one contract. It remembers the newest completed bar and the print number it has sent, so
// an update carries just what came after them, together with the running bar and the top levels of
// the book.
class FloorStream final : public LiveStream {
  public:
    FloorStream(LegacyStreamHub* hub, QString symbol)
        : LiveStream(hub), symbol_(std::move(symbol)) {}

    Output<MarketFrameWire> output;

    void start() override {
        hub_->addLive(shared_from_this());
        book_ = hub_->holdSymbol(symbol_);
        market_ = hub_->holdMarket();
        startTimers();
        onChange();
    }

    bool uses(const Book* book) const override {
        return book == book_.get() || book == market_.get();
    }

    // After the snapshot the market book matters only for its epoch, so quotes of other contracts
    // cause no updates here; before it, the stream is waiting for that book to become ready.
    bool cares(const Book* book, bool epochMoved) const override {
        if (book == book_.get()) {
            return true;
        }
        return book == market_.get() && (epochMoved || !snapshotSent_);
    }

    // tick() comes last, so the tick size is looked up only when both books are ready; the lookup
    // may start the load this stream then waits for.
    bool ready() override {
        return book_->isReady() && market_->isReady() && hub_->tick(symbol_).has_value();
    }

    const SymbolBook* book() const { return book_.get(); }

    // Sends the last frame directly, even when no snapshot has gone out, and then ends the stream
    // without an error. With no known tick size the price cannot be converted, and the stream just
    // ends.
    void onDelisted(std::int64_t priceTicks) {
        if (stopped_) {
            return;
        }
        if (const auto tickSize = hub_->tick(symbol_)) {
            const double price = priceOfTicks(priceTicks, *tickSize);
            MarketFrameWire frame;
            frame.symbol = symbol_;
            frame.kind = QStringLiteral("delisted");
            frame.last = price;
            frame.bid = price;
            frame.ask = price;
            frame.timeMs = hub_->nowMs();
            frame.catalogEpoch = hub_->catalogEpoch();
            output.add(std::move(frame));
        }
        end(nullptr);
    }

  protected:
    // The members are empty while the books are released, so uses() and cares() match no book
    // during that time.
    void releaseBooks() override {
        auto book = std::move(book_);
        auto market = std::move(market_);
        release(book);
        release(market);
        // Keep pointers valid for late readers; released books are ended.
        book_ = std::move(book);
        market_ = std::move(market);
    }

    void sendSnapshot() override {
        const std::size_t count = book_->prints.size();
        // With 250 prints held this is 150, so the prints at 150 to 249 are sent.
        const std::size_t from = count > kSnapshotPrints ? count - kSnapshotPrints : 0;
        output.add(frame(QStringLiteral("snapshot"), 0, from));
        markSent();
    }

    void sendUpdate() override {
        const auto& prints = book_->prints;
        // Prints are numbered in order, so the unsent ones are a tail of the list.
        std::size_t from = prints.size();
        while (from > 0 && prints[from - 1].number > lastPrintNo_) {
            --from;
        }
        const auto limit = static_cast<std::size_t>(hub_->options_.updatePrintLimit);
        // Keeps the newest: of 1000 held prints with 300 unsent and a limit of 200, `from` moves
        // from 700 to 800. This stream never sends the 100 in between, as markSent() counts them
        // as done.
        if (prints.size() - from > limit) {
            from = prints.size() - limit;
        }
        output.add(frame(QStringLiteral("update"), lastBarMs_, from, true));
        markSent();
    }

    void sendBeat() override {
        const double tickSize = *hub_->tick(symbol_);
        MarketFrameWire frame;
        frame.symbol = symbol_;
        frame.kind = QStringLiteral("heartbeat");
        frame.last = priceOfTicks(book_->last, tickSize);
        frame.bid = priceOfTicks(book_->bid, tickSize);
        frame.ask = priceOfTicks(book_->ask, tickSize);
        frame.timeMs = hub_->nowMs();
        frame.catalogEpoch = hub_->catalogEpoch();
        output.add(std::move(frame));
    }

    void closeOutput(std::exception_ptr error) override { output.close(std::move(error)); }
    void releaseOutput() override { output.release(); }

  private:
    // `printsFrom` is an index into the book's prints; `barsAfterMs` is a time that counts only
    // with `onlyNewerBars`. The symbol's tick size must be known, as ready() demands.
    MarketFrameWire frame(const QString& kind, std::int64_t barsAfterMs, std::size_t printsFrom,
                          bool onlyNewerBars = false) {
        const double tickSize = *hub_->tick(symbol_);
        const SymbolBook& book = *book_;
        MarketFrameWire frame;
        frame.symbol = symbol_;
        frame.kind = kind;
        frame.last = priceOfTicks(book.last, tickSize);
        frame.bid = priceOfTicks(book.bid, tickSize);
        frame.ask = priceOfTicks(book.ask, tickSize);

        // An update carries only the completed bars newer than the newest one sent: a tail of
        // the bars when they are in order.
        const auto wanted = [&](const PbBar& bar) {
            return !onlyNewerBars || bar.timeMs > barsAfterMs;
        };
        auto first = book.bars.begin();
        // The binary search needs sorted bars; otherwise all are scanned. With bars at 60000,
        // 120000 and 180000, and 120000 sent last, it stops at 180000.
        if (onlyNewerBars && book.barsInOrder) {
            first = std::partition_point(book.bars.begin(), book.bars.end(),
                                         [&](const PbBar& bar) { return !wanted(bar); });
        }
        const auto count = std::count_if(first, book.bars.end(), wanted);
        frame.bars.reserve(static_cast<decltype(frame.bars.size())>(count + (book.bar ? 1 : 0)));
        for (auto it = first; it != book.bars.end(); ++it) {
            if (wanted(*it)) {
                frame.bars.push_back(minuteBar(*it, tickSize));
            }
        }
        // The running bar follows the completed ones in every frame, since it can change while its
        // time stays the same.
        if (book.bar) {
            frame.bars.push_back(minuteBar(*book.bar, tickSize));
        }

        frame.timeMs = hub_->nowMs();
        frame.book = bookWire(tickSize);

        decltype(frame.prints)::value_type prints;
        prints.reserve(static_cast<decltype(prints.size())>(book.prints.size() - printsFrom));
        for (std::size_t i = printsFrom; i < book.prints.size(); ++i) {
            const PbPrint& print = book.prints[i].print;
            PrintWire wire;
            wire.timeMs = print.timeMs;
            wire.price = priceOfTicks(print.price, tickSize);
            wire.qty = print.qty;
            wire.buy = print.buy;
            prints.push_back(std::move(wire));
        }
        frame.prints = std::move(prints);

        if (book.stats) {
            frame.dayHigh = priceOfTicks(book.stats->high, tickSize);
            frame.dayLow = priceOfTicks(book.stats->low, tickSize);
            frame.dayVolume = book.stats->volume;
        }
        frame.catalogEpoch = hub_->catalogEpoch();
        return frame;
    }

    MinuteBarWire minuteBar(const PbBar& bar, double tickSize) const {
        MinuteBarWire wire;
        wire.symbol = symbol_;
        wire.timeMs = bar.timeMs;
        wire.open = priceOfTicks(bar.open, tickSize);
        wire.high = priceOfTicks(bar.high, tickSize);
        wire.low = priceOfTicks(bar.low, tickSize);
        wire.close = priceOfTicks(bar.close, tickSize);
        wire.volume = bar.volume;
        return wire;
    }

    BookWire bookWire(double tickSize) const {
        BookWire wire;
        // Price and size of a level are paired by index, so priced() must keep the order of
        // levels().
        const auto fill = [tickSize](BookSide& side, auto& prices, auto& sizes) {
            const std::size_t n = std::min(side.levels().size(), kBookDepth);
            const std::vector<double>& priced = side.priced(tickSize);
            prices.assign(priced.begin(), priced.begin() + static_cast<std::ptrdiff_t>(n));
            sizes.reserve(static_cast<decltype(sizes.size())>(n));
            for (std::size_t i = 0; i < n; ++i) {
                sizes.push_back(side.levels()[i].second);
            }
        };
        fill(book_->bids, wire.bidPrices, wire.bidSizes);
        fill(book_->asks, wire.askPrices, wire.askSizes);
        return wire;
    }

    // An empty bar list leaves `lastBarMs_` alone, so the mark survives when trimDay() removes the
    // bars. `lastPrintNo_` takes the book's running count, not an index, and stays right when old
    // prints are dropped.
    void markSent() {
        if (!book_->bars.empty()) {
            lastBarMs_ = book_->bars.back().timeMs;
        }
        lastPrintNo_ = book_->printCount;
    }

    QString symbol_;
    std::shared_ptr<SymbolBook> book_;
    std::shared_ptr<MarketBook> market_;
    std::int64_t lastBarMs_ = 0;
    std::int64_t lastPrintNo_ = 0;
};

// Snapshot and delta change the book and wake its streams. A delisting leaves the book as it is
// and ends the floor streams directly, so changed() is not called; a frame with none of the three
// does nothing.
void SymbolBook::onFrame(const PbServerFrame& frame) {
    if (frame.symbolSnapshot) {
        applySnapshot(*frame.symbolSnapshot);
    } else if (frame.symbolDelta) {
        applyDelta(*frame.symbolDelta);
    } else if (frame.symbolDelisted) {
        const std::int64_t price = frame.symbolDelisted->price;
        for (const auto& stream : hub_->liveStreamsCopy()) {
            auto* floor = dynamic_cast<FloorStream*>(stream.get());
            if (floor != nullptr && floor->book() == this) {
                floor->onDelisted(price);
            }
        }
        return;
    } else {
        return;
    }
    hub_->changed(this);
}

// Replaces all state but the prints. Those are merged, because their numbers must keep rising: the
// streams compare them with the last number sent, and renumbering would repeat or lose prints.
void SymbolBook::applySnapshot(const PbSymbolSnapshot& snapshot) {
    last = snapshot.last;
    bid = snapshot.bid;
    ask = snapshot.ask;
    bars.assign(snapshot.bars.begin(), snapshot.bars.end());
    barsInOrder = std::is_sorted(bars.begin(), bars.end(), [](const PbBar& a, const PbBar& b) {
        return a.timeMs < b.timeMs;
    });
    // An absent running bar clears the held one here, while in a delta it means no change.
    bar = snapshot.bar;
    bids.replace(snapshot.bids);
    asks.replace(snapshot.asks);
    stats = snapshot.stats;

    const auto& incoming = snapshot.prints;
    const auto count = static_cast<std::size_t>(incoming.size());
    if (prints.empty()) {
        addPrints(incoming, 0);
    } else {
        // A copy, because adding prints may move the stored one while `newest` is still being
        // compared.
        const PbPrint newest = prints.back().print;
        const auto same = [&newest](const PbPrint& p) {
            return p.timeMs == newest.timeMs && p.price == newest.price && p.qty == newest.qty &&
                   p.buy == newest.buy;
        };
        std::optional<std::size_t> match;
        // Looks from the end for the newest held print: with P held and a, P, b, c arriving, the
        // match is 1, and b and c are added. If equal prints repeat, the latest match wins.
        for (std::size_t i = count; i-- > 0;) {
            if (same(incoming[static_cast<decltype(incoming.size())>(i)])) {
                match = i;
                break;
            }
        }
        if (match) {
            addPrints(incoming, *match + 1);
        } else {
            // No overlap was found, so only prints with a later time are taken; one from the same
            // millisecond as the newest held is left out.
            const std::size_t before = prints.size();
            for (const PbPrint& print : incoming) {
                if (print.timeMs > newest.timeMs) {
                    prints.push(NumberedPrint{++printCount, print});
                }
            }
            if (prints.size() != before) {
                prints.keepNewest(kPrintsKept);
            }
        }
    }
    // Set once all fields are filled. applyDelta() does not set it, so a delta alone does not make
    // the book ready.
    setReady(true);
}

void SymbolBook::applyDelta(const PbSymbolDelta& delta) {
    last = delta.last;
    bid = delta.bid;
    ask = delta.ask;
    for (const PbBar& incoming : delta.bars) {
        // Only strictly later bars are appended, which drops repeats and keeps a sorted list
        // sorted for the binary searches.
        if (bars.empty() || incoming.timeMs > bars.back().timeMs) {
            bars.push_back(incoming);
        }
    }
    if (delta.bar) {
        bar = delta.bar;
    }
    for (const PbLevel& level : delta.bids) {
        // Size 0 means that the level is gone.
        if (level.size == 0) {
            bids.remove(level.price);
        } else {
            bids.set(level.price, level.size);
        }
    }
    for (const PbLevel& level : delta.asks) {
        if (level.size == 0) {
            asks.remove(level.price);
        } else {
            asks.set(level.price, level.size);
        }
    }
    if (delta.stats) {
        stats = delta.stats;
    }
    addPrints(delta.prints, 0);
    trimDay();
}

// A `from` at the end adds nothing, as when a snapshot's last print is the one already held.
// Numbers go on from `printCount`, which trimming the list does not lower.
template <typename Prints>
void SymbolBook::addPrints(const Prints& incoming, std::size_t from) {
    const auto count = static_cast<std::size_t>(incoming.size());
    if (from >= count) {
        return;
    }
    for (std::size_t i = from; i < count; ++i) {
        prints.push(
            NumberedPrint{++printCount, incoming[static_cast<decltype(incoming.size())>(i)]});
    }
    prints.keepNewest(kPrintsKept);
}

// Drops bars from before the current day, which the running bar sets, or else the last completed
// one. A time of 172805000 gives 2 whole days, so bars before 172800000 go. It runs after each
// delta; the bars of a snapshot stay as sent until then.
void SymbolBook::trimDay() {
    std::int64_t time = 0;
    if (bar) {
        time = bar->timeMs;
    } else if (!bars.empty()) {
        time = bars.back().timeMs;
    }
    const std::int64_t dayStart = core::floorDiv(time, kDayMs) * kDayMs;
    const auto older = [dayStart](const PbBar& b) { return b.timeMs < dayStart; };
    if (barsInOrder) {
        bars.erase(bars.begin(), std::partition_point(bars.begin(), bars.end(), older));
    } else {
        std::erase_if(bars, older);
    }
}

}  // namespace pm::api::hub_detail

namespace pm::api {

core::Stream<MarketFrameWire> LegacyStreamHub::exchangeFloor(const QString& symbol) {
    return hub_detail::makeStream<MarketFrameWire, hub_detail::FloorStream>(this, alive_, symbol);
}

}  // namespace pm::api
