#pragma once

// The stream hub's working parts, shared by the files of its streams: the books (one per
// channel, held by every stream that reads it), the part every frame stream shares (timers, the
// snapshot-then-updates rhythm, the books it holds) and its output. Each stream lives in a file
// of its own: the floor stream in legacy_stream_hub_floor.cpp, the account stream in
// legacy_stream_hub_account.cpp, the chat room in legacy_stream_hub_chat.cpp.

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "api/generated/records.h"
#include "api/stream/legacy_stream_hub.h"
#include "api/stream/price_of_ticks.h"
#include "api/stream/stream_frames.h"
#include "api/stream/stream_session.h"
#include "core/clock.h"
#include "core/ordered_map.h"
#include "core/stream.h"

namespace pm::api::hub_detail {

// ---- Books ---------------------------------------------------------------------------------

class Book : public StreamBook, public std::enable_shared_from_this<Book> {
  public:
    explicit Book(LegacyStreamHub* hub) : hub_(hub) {}

    void subscribe(const QString& channel) {
        sub_ = hub_->options_.session->subscribe(channel, shared_from_this());
    }

    void endedBySession(std::exception_ptr error) override {
        const auto keep = shared_from_this();
        hub_->endedBySession(this, std::move(error));
    }

    // Finished by its last holder: release the channel and let the hub forget it.
    void close() {
        if (isEnded()) {
            return;
        }
        const auto keep = shared_from_this();
        setEnded();
        sub_.cancel();
        hub_->dropBook(this);
    }

    int holders = 0;

  protected:
    LegacyStreamHub* hub_;

  private:
    ChannelSubscription sub_;
};

// A quote of the market book, with what the account streams last made of it: the tick size
// looked up (valid while the hub's tick sizes stay the same) and the quote priced with it, so
// that an unchanged quote costs neither a lookup nor four roundings per frame.
struct MarketQuote {
    PbQuote quote;
    std::uint64_t tickStamp = 0;
    std::optional<double> tickSize;
    std::optional<QuoteWire> priced;
    double pricedTick = 0;
};

class MarketBook final : public Book {
  public:
    using Book::Book;

    void onFrame(const PbServerFrame& frame) override {
        const std::int64_t before = epoch;
        if (frame.marketSnapshot) {
            replaceQuotes(frame.marketSnapshot->quotes);
            epoch = std::max(epoch, frame.marketSnapshot->epoch);
            setReady(true);
        } else if (frame.marketDelta) {
            const PbMarketDelta& delta = *frame.marketDelta;
            for (const PbQuote& quote : delta.quotes) {
                quotes.insertOrAssign(quote.symbol, MarketQuote{.quote = quote});
            }
            for (const QString& symbol : delta.removed) {
                quotes.remove(symbol);
            }
            if (delta.epoch != 0) {
                epoch = std::max(epoch, delta.epoch);
            }
        } else {
            return;
        }
        hub_->changed(this, epoch != before);
    }

    core::InsertionOrderedMap<QString, MarketQuote> quotes;
    std::int64_t epoch = 0;

  private:
    // A snapshot usually lists the same symbols in the same order as the last one: then the
    // quotes are overwritten in place instead of rebuilding the map.
    template <typename Quotes>
    void replaceQuotes(const Quotes& incoming) {
        bool sameOrder = static_cast<std::size_t>(incoming.size()) == quotes.size();
        if (sameOrder) {
            auto it = quotes.begin();
            for (const PbQuote& quote : incoming) {
                if (it->first != quote.symbol) {
                    sameOrder = false;
                    break;
                }
                ++it;
            }
        }
        if (sameOrder) {
            auto it = quotes.begin();
            for (const PbQuote& quote : incoming) {
                MarketQuote& held = (it++)->second;
                if (!(held.quote == quote)) {
                    held.quote = quote;
                    held.priced.reset();
                }
            }
            return;
        }
        quotes.clear();
        for (const PbQuote& quote : incoming) {
            quotes.insertOrAssign(quote.symbol, MarketQuote{.quote = quote});
        }
    }
};

class AccountBook final : public Book {
  public:
    using Book::Book;

    void onFrame(const PbServerFrame& frame) override {
        if (!frame.accountSnapshot) {
            return;
        }
        state = accountOfSnapshot(*frame.accountSnapshot);
        setReady(true);
        hub_->changed(this);
    }

    AccountStateWire state;
};

class ChatBook final : public Book {
  public:
    using Book::Book;

    void onFrame(const PbServerFrame& frame) override;

    std::vector<ChatItemWire> items;
    std::int64_t online = 0;
};

// One side of a book: (price in ticks, size), best price first. A flat sorted vector keeps the
// levels in one block that snapshots and deltas reuse.
class BookSide {
  public:
    explicit BookSide(bool highestFirst) : highestFirst_(highestFirst) {}

    void clear() {
        levels_.clear();
        pricedValid_ = false;
    }

    template <typename Levels>
    void replace(const Levels& incoming) {
        clear();
        levels_.reserve(static_cast<std::size_t>(incoming.size()));
        for (const PbLevel& level : incoming) {
            set(level.price, level.size);
        }
    }

    void set(std::int64_t price, std::int64_t size) {
        auto it = lowerBound(price);
        if (it != levels_.end() && it->first == price) {
            it->second = size;
            return;
        }
        if (pricedValid_) {
            priced_.insert(priced_.begin() + (it - levels_.begin()),
                           priceOfTicks(price, pricedTick_));
        }
        levels_.insert(it, {price, size});
    }

    void remove(std::int64_t price) {
        auto it = lowerBound(price);
        if (it != levels_.end() && it->first == price) {
            if (pricedValid_) {
                priced_.erase(priced_.begin() + (it - levels_.begin()));
            }
            levels_.erase(it);
        }
    }

    const std::vector<std::pair<std::int64_t, std::int64_t>>& levels() const { return levels_; }

    // The level prices in price units, beside the levels: kept while the same tick size is
    // asked for, so that a delta prices only the levels it adds, not every level shown.
    const std::vector<double>& priced(double tickSize) {
        if (!pricedValid_ || pricedTick_ != tickSize) {
            priced_.resize(levels_.size());
            for (std::size_t i = 0; i < levels_.size(); ++i) {
                priced_[i] = priceOfTicks(levels_[i].first, tickSize);
            }
            pricedTick_ = tickSize;
            pricedValid_ = true;
        }
        return priced_;
    }

  private:
    std::vector<std::pair<std::int64_t, std::int64_t>>::iterator lowerBound(std::int64_t price) {
        if (highestFirst_) {
            return std::lower_bound(
                levels_.begin(), levels_.end(), price,
                [](const auto& level, std::int64_t p) { return level.first > p; });
        }
        return std::lower_bound(levels_.begin(), levels_.end(), price,
                                [](const auto& level, std::int64_t p) { return level.first < p; });
    }

    bool highestFirst_;
    std::vector<std::pair<std::int64_t, std::int64_t>> levels_;
    std::vector<double> priced_;
    double pricedTick_ = 0;
    bool pricedValid_ = false;
};

struct NumberedPrint {
    std::int64_t number;
    PbPrint print;
};

// The newest prints, oldest first. Dropping the oldest only moves where the tape starts; the
// storage is compacted once the dropped part is as long as the kept one, so a delta's prints
// cost no move of the whole tape and, once it is full, no allocation.
class PrintTape {
  public:
    std::size_t size() const { return prints_.size() - start_; }
    bool empty() const { return size() == 0; }
    const NumberedPrint& operator[](std::size_t i) const { return prints_[start_ + i]; }
    const NumberedPrint& back() const { return prints_.back(); }

    void push(NumberedPrint print) { prints_.push_back(print); }

    // Keeps only the newest `count`.
    void keepNewest(std::size_t count) {
        if (size() <= count) {
            return;
        }
        start_ = prints_.size() - count;
        if (start_ >= count) {
            prints_.erase(prints_.begin(), prints_.begin() + static_cast<std::ptrdiff_t>(start_));
            start_ = 0;
        }
    }

  private:
    std::vector<NumberedPrint> prints_;
    std::size_t start_ = 0;
};

class SymbolBook final : public Book {
  public:
    SymbolBook(LegacyStreamHub* hub, QString symbol) : Book(hub), symbol(std::move(symbol)) {}

    void onFrame(const PbServerFrame& frame) override;

    QString symbol;
    std::int64_t last = 0;
    std::int64_t bid = 0;
    std::int64_t ask = 0;
    std::vector<PbBar> bars;
    // The bars are in time order (as the server sends them, and as deltas append them): then
    // the day's trim and an update's newer bars are found by binary search, not by a walk over
    // the whole day per delta.
    bool barsInOrder = true;
    std::optional<PbBar> bar;
    BookSide bids{true};
    BookSide asks{false};
    std::optional<PbDayStats> stats;
    PrintTape prints;
    std::int64_t printCount = 0;

  private:
    void applySnapshot(const PbSymbolSnapshot& snapshot);
    void applyDelta(const PbSymbolDelta& delta);
    template <typename Prints>
    void addPrints(const Prints& incoming, std::size_t from);
    void trimDay();
};

// ---- Frame streams -------------------------------------------------------------------------

class LiveStream : public std::enable_shared_from_this<LiveStream> {
  public:
    explicit LiveStream(LegacyStreamHub* hub) : hub_(hub) {}
    virtual ~LiveStream() = default;

    virtual void start() = 0;

    void stop() {
        if (stopped_) {
            return;
        }
        const auto keep = shared_from_this();
        stopped_ = true;
        cadenceTimer_.cancel();
        heartbeatTimer_.cancel();
        hub_->removeLive(this);
        releaseBooks();
    }

    void end(std::exception_ptr error) {
        if (stopped_) {
            return;
        }
        const auto keep = shared_from_this();
        stop();
        closeOutput(std::move(error));
        releaseOutput();
    }

    // The listener cancelled.
    void cancelled() {
        const auto keep = shared_from_this();
        stop();
        releaseOutput();
    }

    virtual void onChange() {
        if (stopped_) {
            return;
        }
        dirty_ = true;
        if (snapshotSent_) {
            return;
        }
        // A ready check may load the catalog and, when that finishes at once, come back here:
        // look at the flags again before sending.
        if (ready() && !snapshotSent_ && !stopped_) {
            snapshotSent_ = true;
            dirty_ = false;
            sendSnapshot();
        }
    }

    void onCadence() {
        if (stopped_ || !snapshotSent_ || !dirty_) {
            return;
        }
        if (ready()) {
            dirty_ = false;
            sendUpdate();
        }
    }

    void onHeartbeat() {
        if (stopped_ || !snapshotSent_ || !hub_->options_.session->welcomed()) {
            return;
        }
        if (ready()) {
            sendBeat();
        }
    }

    virtual bool uses(const Book* book) const = 0;
    virtual bool cares(const Book* book, bool /*epochMoved*/) const { return uses(book); }
    virtual bool ready() = 0;

    bool stopped() const { return stopped_; }
    bool snapshotSent() const { return snapshotSent_; }

  protected:
    void startTimers() {
        auto weak = weak_from_this();
        cadenceTimer_ = hub_->options_.clock->periodic(hub_->options_.cadence, [weak] {
            if (auto self = weak.lock()) {
                self->onCadence();
            }
        });
        heartbeatTimer_ = hub_->options_.clock->periodic(hub_->options_.heartbeat, [weak] {
            if (auto self = weak.lock()) {
                self->onHeartbeat();
            }
        });
    }

    virtual void releaseBooks() = 0;
    virtual void sendSnapshot() = 0;
    virtual void sendUpdate() {}
    virtual void sendBeat() {}
    virtual void closeOutput(std::exception_ptr error) = 0;
    virtual void releaseOutput() = 0;

    static void release(const std::shared_ptr<Book>& book) {
        if (book && --book->holders <= 0) {
            book->close();
        }
    }

    LegacyStreamHub* hub_;
    bool snapshotSent_ = false;
    bool dirty_ = false;
    bool stopped_ = false;
    core::Timer cadenceTimer_;
    core::Timer heartbeatTimer_;
};

// The output side of a stream: one single-listener controller of the stream's frame type. The
// controller's hooks hold the stream; letting go of the controller once the stream is over breaks
// that cycle (the listener keeps what it needs to hear the end).
template <typename Frame>
class Output {
  public:
    void bind(std::unique_ptr<core::StreamController<Frame>> controller) {
        controller_ = std::move(controller);
    }
    void add(Frame frame) {
        if (controller_ && !controller_->isClosed()) {
            controller_->add(std::move(frame));
        }
    }
    void close(std::exception_ptr error) {
        if (!controller_ || controller_->isClosed()) {
            return;
        }
        if (error) {
            controller_->addError(std::move(error));
        }
        controller_->close();
    }
    void release() { controller_.reset(); }

  private:
    std::unique_ptr<core::StreamController<Frame>> controller_;
};

// A new single-listener stream of `StreamType`: listening starts it, cancelling stops it, and
// neither does anything once the hub is gone.
template <typename Frame, typename StreamType, typename... Args>
core::Stream<Frame> makeStream(LegacyStreamHub* hub, const std::shared_ptr<bool>& alive,
                               Args... args) {
    auto stream = std::make_shared<StreamType>(hub, args...);
    const std::weak_ptr<bool> weakAlive = alive;
    const auto hubAlive = [weakAlive] {
        const auto a = weakAlive.lock();
        return a && *a;
    };
    auto controller = std::make_unique<core::StreamController<Frame>>(core::StreamControllerOptions{
        .onListen =
            [stream, hubAlive] {
                if (hubAlive()) {
                    stream->start();
                }
            },
        .onCancel =
            [weak = std::weak_ptr<StreamType>(stream), hubAlive] {
                const auto self = weak.lock();
                if (self && hubAlive()) {
                    self->cancelled();
                }
            },
    });
    core::Stream<Frame> out = controller->stream();
    stream->output.bind(std::move(controller));
    return out;
}

}  // namespace pm::api::hub_detail
