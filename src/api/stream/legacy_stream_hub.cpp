#include "api/stream/legacy_stream_hub.h"

#include <algorithm>
#include <utility>

#include "api/stream/price_of_ticks.h"
#include "api/stream/stream_frames.h"
#include "api/stream/stream_session.h"
#include "core/detach.h"
#include "core/int_math.h"
#include "core/log.h"

namespace pm::api {

namespace hub_detail {

namespace {

constexpr std::size_t kPrintsKept = 1000;
constexpr std::size_t kSnapshotPrints = 100;
constexpr std::size_t kBookDepth = 50;
constexpr std::size_t kChatItemsKept = 200;
constexpr std::int64_t kDayMs = 86'400'000;

const QString kMarketChannel = QStringLiteral("market");
const QString kAccountChannel = QStringLiteral("account");
const QString kChatChannel = QStringLiteral("chat");
const QString kSymbolPrefix = QStringLiteral("symbol/");

}  // namespace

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

    bool cares(const Book* book, bool epochMoved) const override {
        if (book == book_.get()) {
            return true;
        }
        return book == market_.get() && (epochMoved || !snapshotSent_);
    }

    bool ready() override {
        return book_->isReady() && market_->isReady() && hub_->tick(symbol_).has_value();
    }

    const SymbolBook* book() const { return book_.get(); }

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

class AccountStream final : public LiveStream {
  public:
    using LiveStream::LiveStream;

    Output<AccountFrameWire> output;

    void start() override {
        hub_->addLive(shared_from_this());
        market_ = hub_->holdMarket();
        account_ = hub_->holdAccount();
        startTimers();
        onChange();
    }

    void onChange() override {
        if (!hub_->ticksLoaded_) {
            hub_->reloadTicks();
        }
        LiveStream::onChange();
    }

    bool uses(const Book* book) const override {
        return book == market_.get() || book == account_.get();
    }

    bool ready() override {
        return market_->isReady() && account_->isReady() && hub_->ticksLoaded_;
    }

  protected:
    void releaseBooks() override {
        auto market = market_;
        auto account = account_;
        release(market);
        release(account);
    }

    void sendSnapshot() override { output.add(frame(QStringLiteral("snapshot"))); }
    void sendUpdate() override { output.add(frame(QStringLiteral("update"))); }

    void sendBeat() override {
        AccountFrameWire frame;
        frame.kind = QStringLiteral("heartbeat");
        frame.timeMs = hub_->nowMs();
        frame.catalogEpoch = hub_->catalogEpoch();
        output.add(std::move(frame));
    }

    void closeOutput(std::exception_ptr error) override { output.close(std::move(error)); }
    void releaseOutput() override { output.release(); }

  private:
    AccountFrameWire frame(const QString& kind) {
        AccountFrameWire frame;
        frame.kind = kind;
        frame.timeMs = hub_->nowMs();
        frame.account = account_->state;
        frame.quotes = quotes();
        frame.catalogEpoch = hub_->catalogEpoch();
        return frame;
    }

    decltype(AccountFrameWire::quotes) quotes() {
        decltype(AccountFrameWire::quotes) out;
        if (!market_) {
            return out;
        }
        out.reserve(static_cast<decltype(out.size())>(market_->quotes.size()));
        for (auto& [symbol, held] : market_->quotes) {
            const auto tickSize = hub_->rememberedTick(symbol, held.tickStamp, held.tickSize);
            if (!tickSize) {
                continue;
            }
            if (!held.priced || held.pricedTick != *tickSize) {
                const PbQuote& quote = held.quote;
                held.priced = QuoteWire{.symbol = symbol,
                                        .last = priceOfTicks(quote.last, *tickSize),
                                        .bid = priceOfTicks(quote.bid, *tickSize),
                                        .ask = priceOfTicks(quote.ask, *tickSize),
                                        .dayOpen = priceOfTicks(quote.dayOpen, *tickSize)};
                held.pricedTick = *tickSize;
            }
            out.push_back(*held.priced);
        }
        return out;
    }

    std::shared_ptr<MarketBook> market_;
    std::shared_ptr<AccountBook> account_;
};

class ChatStream final : public LiveStream {
  public:
    using LiveStream::LiveStream;

    Output<ChatFrameWire> output;

    void start() override {
        hub_->addLive(shared_from_this());
        book_ = hub_->holdChat();
        onChange();
    }

    bool uses(const Book* book) const override { return book == book_.get(); }
    bool ready() override { return book_->isReady(); }
    const ChatBook* book() const { return book_.get(); }

    void forward(const ChatFrameWire& frame) {
        if (!stopped_) {
            output.add(frame);
        }
    }

  protected:
    void releaseBooks() override { release(book_); }

    void sendSnapshot() override {
        ChatFrameWire frame;
        frame.kind = QStringLiteral("snapshot");
        for (const ChatItemWire& item : book_->items) {
            frame.items.push_back(item);
        }
        frame.online = book_->online;
        output.add(std::move(frame));
    }

    void closeOutput(std::exception_ptr error) override { output.close(std::move(error)); }
    void releaseOutput() override { output.release(); }

  private:
    std::shared_ptr<ChatBook> book_;
};

// ---- Book frames ---------------------------------------------------------------------------

void ChatBook::onFrame(const PbServerFrame& frame) {
    const ChatFrameWire* chat = chatFrameOf(frame);
    if (chat == nullptr) {
        return;
    }
    const QString& kind = chat->kind;
    if (kind == QStringLiteral("snapshot")) {
        items.assign(chat->items.begin(), chat->items.end());
        online = chat->online;
        setReady(true);
    } else if (kind == QStringLiteral("item")) {
        for (const ChatItemWire& item : chat->items) {
            const bool held = std::any_of(items.begin(), items.end(),
                                          [&](const ChatItemWire& h) { return h.id == item.id; });
            if (!held) {
                items.push_back(item);
            }
        }
    } else if (kind == QStringLiteral("deleted")) {
        if (chat->deletedId) {
            const std::int64_t id = *chat->deletedId;
            std::erase_if(items, [id](const ChatItemWire& item) { return item.id == id; });
        }
    } else if (kind == QStringLiteral("online")) {
        online = chat->online;
    }
    if (items.size() > kChatItemsKept) {
        items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(kChatItemsKept));
    }
    for (const auto& stream : hub_->liveStreamsCopy()) {
        auto* chatStream = dynamic_cast<ChatStream*>(stream.get());
        if (chatStream == nullptr || chatStream->book() != this || chatStream->stopped()) {
            continue;
        }
        if (chatStream->snapshotSent()) {
            chatStream->forward(*chat);
        } else {
            chatStream->onChange();
        }
    }
}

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

void SymbolBook::applySnapshot(const PbSymbolSnapshot& snapshot) {
    last = snapshot.last;
    bid = snapshot.bid;
    ask = snapshot.ask;
    bars.assign(snapshot.bars.begin(), snapshot.bars.end());
    barsInOrder = std::is_sorted(bars.begin(), bars.end(), [](const PbBar& a, const PbBar& b) {
        return a.timeMs < b.timeMs;
    });
    bar = snapshot.bar;
    bids.replace(snapshot.bids);
    asks.replace(snapshot.asks);
    stats = snapshot.stats;

    const auto& incoming = snapshot.prints;
    const auto count = static_cast<std::size_t>(incoming.size());
    if (prints.empty()) {
        addPrints(incoming, 0);
    } else {
        const PbPrint newest = prints.back().print;
        const auto same = [&newest](const PbPrint& p) {
            return p.timeMs == newest.timeMs && p.price == newest.price && p.qty == newest.qty &&
                   p.buy == newest.buy;
        };
        std::optional<std::size_t> match;
        for (std::size_t i = count; i-- > 0;) {
            if (same(incoming[static_cast<decltype(incoming.size())>(i)])) {
                match = i;
                break;
            }
        }
        if (match) {
            addPrints(incoming, *match + 1);
        } else {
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
    setReady(true);
}

void SymbolBook::applyDelta(const PbSymbolDelta& delta) {
    last = delta.last;
    bid = delta.bid;
    ask = delta.ask;
    for (const PbBar& incoming : delta.bars) {
        if (bars.empty() || incoming.timeMs > bars.back().timeMs) {
            bars.push_back(incoming);
        }
    }
    if (delta.bar) {
        bar = delta.bar;
    }
    for (const PbLevel& level : delta.bids) {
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

}  // namespace hub_detail

using namespace hub_detail;

// ---- LegacyStreamHub -----------------------------------------------------------------------

LegacyStreamHub::LegacyStreamHub(LegacyStreamHubOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (options_.clock == nullptr) {
        options_.clock = &core::Clock::system();
    }
    QObject::connect(options_.session, &StreamSession::connectionStateChanged, this,
                     &LegacyStreamHub::onConnectionState);
}

LegacyStreamHub::~LegacyStreamHub() {
    *alive_ = false;
    for (const auto& stream : liveStreamsCopy()) {
        stream->end(nullptr);
    }
    // Books nobody holds any more were closed with their last stream; close the rest.
    if (marketBook_) {
        marketBook_->close();
    }
    if (accountBook_) {
        accountBook_->close();
    }
    if (chatBook_) {
        chatBook_->close();
    }
    std::vector<std::shared_ptr<SymbolBook>> symbols;
    for (const auto& [symbol, book] : symbolBooks_) {
        symbols.push_back(book);
    }
    for (const auto& book : symbols) {
        book->close();
    }
}

std::int64_t LegacyStreamHub::nowMs() const {
    return options_.clock->nowMilliseconds();
}

std::int64_t LegacyStreamHub::catalogEpoch() const {
    const std::int64_t welcome = options_.session->welcomeEpoch();
    if (marketBook_) {
        return std::max(welcome, marketBook_->epoch);
    }
    return std::max<std::int64_t>(welcome, 0);
}

std::optional<double> LegacyStreamHub::knownTickSize(const QString& symbol) const {
    const auto it = tickSizes_.find(symbol);
    if (it == tickSizes_.end()) {
        return std::nullopt;
    }
    return it->second;
}

template <typename Frame, typename StreamType, typename... Args>
static core::Stream<Frame> makeStream(LegacyStreamHub* hub, const std::shared_ptr<bool>& alive,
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

core::Stream<MarketFrameWire> LegacyStreamHub::exchangeFloor(const QString& symbol) {
    return makeStream<MarketFrameWire, FloorStream>(this, alive_, symbol);
}

core::Stream<AccountFrameWire> LegacyStreamHub::exchangeAccount() {
    return makeStream<AccountFrameWire, AccountStream>(this, alive_);
}

core::Stream<ChatFrameWire> LegacyStreamHub::chatRoom() {
    return makeStream<ChatFrameWire, ChatStream>(this, alive_);
}

template <typename B, typename... Args>
static std::shared_ptr<B> holdBook(std::shared_ptr<B>& slot, LegacyStreamHub* hub,
                                   const QString& channel, Args&&... args) {
    std::shared_ptr<B> book = slot;
    if (!book || book->isEnded()) {
        book = std::make_shared<B>(hub, std::forward<Args>(args)...);
        slot = book;
        book->subscribe(channel);
    }
    ++book->holders;
    return book;
}

std::shared_ptr<MarketBook> LegacyStreamHub::holdMarket() {
    return holdBook(marketBook_, this, kMarketChannel);
}

std::shared_ptr<AccountBook> LegacyStreamHub::holdAccount() {
    return holdBook(accountBook_, this, kAccountChannel);
}

std::shared_ptr<ChatBook> LegacyStreamHub::holdChat() {
    return holdBook(chatBook_, this, kChatChannel);
}

std::shared_ptr<SymbolBook> LegacyStreamHub::holdSymbol(const QString& symbol) {
    auto& slot = symbolBooks_[symbol];
    return holdBook(slot, this, kSymbolPrefix + symbol, symbol);
}

void LegacyStreamHub::dropBook(const Book* book) {
    if (marketBook_.get() == book) {
        marketBook_.reset();
    } else if (accountBook_.get() == book) {
        accountBook_.reset();
    } else if (chatBook_.get() == book) {
        chatBook_.reset();
    } else if (const auto* symbolBook = dynamic_cast<const SymbolBook*>(book)) {
        const auto it = symbolBooks_.find(symbolBook->symbol);
        if (it != symbolBooks_.end() && it->second.get() == book) {
            symbolBooks_.erase(it);
        }
    }
}

void LegacyStreamHub::endedBySession(Book* book, std::exception_ptr error) {
    dropBook(book);
    for (const auto& stream : liveStreamsCopy()) {
        if (stream->uses(book) && !stream->stopped()) {
            stream->end(error);
        }
    }
}

void LegacyStreamHub::changed(const Book* book, bool epochMoved) {
    for (const auto& stream : liveStreamsCopy()) {
        if (book == nullptr || stream->cares(book, epochMoved)) {
            stream->onChange();
        }
    }
}

std::optional<double> LegacyStreamHub::rememberedTick(const QString& symbol, std::uint64_t& stamp,
                                                      std::optional<double>& size) {
    // tick() would find the same size and start no load.
    if (stamp == ticksStamp_ && size && ticksEpoch_ >= catalogEpoch()) {
        return size;
    }
    // A load that ends at once inside tick() changes the stamp: then the next call looks again.
    const std::uint64_t before = ticksStamp_;
    size = tick(symbol);
    stamp = before;
    return size;
}

std::optional<double> LegacyStreamHub::tick(const QString& symbol) {
    const auto size = knownTickSize(symbol);
    if (!size || ticksEpoch_ < catalogEpoch()) {
        reloadTicks();
    }
    return size;
}

void LegacyStreamHub::reloadTicks() {
    if (reloadInFlight_) {
        return;
    }
    const std::int64_t now = options_.clock->monotonic().count();  // a pause, not a time of day
    if (lastReloadMs_) {
        const std::int64_t since = now - *lastReloadMs_;
        if (ticksEpoch_ >= catalogEpoch() && since < options_.reloadThrottle.count()) {
            return;
        }
        // A catalog that keeps failing is asked again only after a growing pause, so that a
        // stream of frames does not become a stream of catalog calls.
        if (failureStreak_ > 0) {
            const int doublings = std::min(failureStreak_ - 1, 4);
            if (since < options_.reloadThrottle.count() * (std::int64_t{1} << doublings)) {
                return;
            }
        }
    }
    lastReloadMs_ = now;
    reloadInFlight_ = true;
    ++loadsStarted_;
    core::detach(runReload(ticksGeneration_), QStringLiteral("stream hub: catalog load failed: "));
}

QCoro::Task<void> LegacyStreamHub::runReload(std::uint64_t generation) {
    const std::weak_ptr<bool> alive = alive_;
    try {
        const CatalogWire catalog = co_await options_.catalogLoader();
        if (alive.expired() || !*alive.lock()) {
            co_return;
        }
        if (generation == ticksGeneration_) {
            std::unordered_map<QString, double, core::KeyHash> sizes;
            for (const ContractWire& contract : catalog.contracts) {
                sizes[contract.symbol] = contract.tickSize;
            }
            tickSizes_ = std::move(sizes);
            ++ticksStamp_;
            ticksEpoch_ = std::max(catalog.epoch, catalogEpoch());
            ticksLoaded_ = true;
        }
        failureStreak_ = 0;
    } catch (const std::exception& error) {
        if (alive.expired() || !*alive.lock()) {
            co_return;
        }
        if (failureStreak_ == 0) {
            core::logDebug(QStringLiteral("stream hub: catalog load failed: ") +
                           QString::fromUtf8(error.what()));
        }
        ++failureStreak_;
    }
    reloadInFlight_ = false;
    if (generation == ticksGeneration_) {
        changed(nullptr);
    } else {
        lastReloadMs_.reset();
        reloadTicks();
    }
}

void LegacyStreamHub::forgetTicks() {
    ++ticksGeneration_;
    tickSizes_.clear();
    ++ticksStamp_;
    ticksLoaded_ = false;
    lastReloadMs_.reset();
    reloadTicks();
}

void LegacyStreamHub::onConnectionState(bool welcomed) {
    if (!welcomed) {
        return;
    }
    ++welcomes_;
    if (welcomes_ >= 2) {
        forgetTicks();
    }
}

std::vector<std::shared_ptr<LiveStream>> LegacyStreamHub::liveStreamsCopy() const {
    return liveStreams_;
}

void LegacyStreamHub::addLive(std::shared_ptr<LiveStream> stream) {
    liveStreams_.push_back(std::move(stream));
}

void LegacyStreamHub::removeLive(const LiveStream* stream) {
    std::erase_if(liveStreams_, [stream](const auto& s) { return s.get() == stream; });
}

}  // namespace pm::api
