/*
 * Ties together one shared book per channel, the tick sizes from the catalog and the list of
 * running streams. A starting stream registers itself and takes its books through the hold
 * functions; changed() then wakes the streams that care about a book. A tick lookup asks for a
 * catalog load when the size is missing or the epoch has moved on, and the finished load wakes
 * every stream again.
 */
#include "api/stream/legacy_stream_hub.h"

#include <algorithm>
#include <utility>

#include "api/stream/legacy_stream_hub_internal.h"
#include "api/stream/stream_session.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::api {

namespace hub_detail {
namespace {

const QString kMarketChannel = QStringLiteral("market");
const QString kAccountChannel = QStringLiteral("account");
const QString kChatChannel = QStringLiteral("chat");
const QString kSymbolPrefix = QStringLiteral("symbol/");

}  // namespace
}  // namespace hub_detail

// ---- LegacyStreamHub -----------------------------------------------------------------------

LegacyStreamHub::LegacyStreamHub(LegacyStreamHubOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (options_.clock == nullptr) {
        options_.clock = &core::Clock::system();
    }
    QObject::connect(options_.session, &StreamSession::connectionStateChanged, this,
                     &LegacyStreamHub::onConnectionState);
}

// The flag is cleared first, so that a catalog load still suspended returns without touching the
// hub. Streams end before the books close, and without an error.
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
    // close() may come back through dropBook(), which erases from `symbolBooks_`, so the books are
    // copied out first.
    std::vector<std::shared_ptr<hub_detail::SymbolBook>> symbols;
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

// Reuses the channel's book or replaces an ended one, and counts the caller as a holder. The slot
// is filled before subscribe(), so a callback during it can find the book; the local pointer keeps
// the book alive should that callback empty the slot.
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

std::shared_ptr<hub_detail::MarketBook> LegacyStreamHub::holdMarket() {
    return holdBook(marketBook_, this, hub_detail::kMarketChannel);
}

std::shared_ptr<hub_detail::AccountBook> LegacyStreamHub::holdAccount() {
    return holdBook(accountBook_, this, hub_detail::kAccountChannel);
}

std::shared_ptr<hub_detail::ChatBook> LegacyStreamHub::holdChat() {
    return holdBook(chatBook_, this, hub_detail::kChatChannel);
}

std::shared_ptr<hub_detail::SymbolBook> LegacyStreamHub::holdSymbol(const QString& symbol) {
    auto& slot = symbolBooks_[symbol];
    return holdBook(slot, this, hub_detail::kSymbolPrefix + symbol, symbol);
}

// Books are matched by address, so a late call for an ended book leaves its successor in the same
// slot alone.
void LegacyStreamHub::dropBook(const hub_detail::Book* book) {
    if (marketBook_.get() == book) {
        marketBook_.reset();
    } else if (accountBook_.get() == book) {
        accountBook_.reset();
    } else if (chatBook_.get() == book) {
        chatBook_.reset();
    } else if (const auto* symbolBook = dynamic_cast<const hub_detail::SymbolBook*>(book)) {
        const auto it = symbolBooks_.find(symbolBook->symbol);
        if (it != symbolBooks_.end() && it->second.get() == book) {
            symbolBooks_.erase(it);
        }
    }
}

// The book leaves its slot first, so a listener that starts again from inside end() gets a new
// book.
void LegacyStreamHub::endedBySession(hub_detail::Book* book, std::exception_ptr error) {
    dropBook(book);
    for (const auto& stream : liveStreamsCopy()) {
        if (stream->uses(book) && !stream->stopped()) {
            stream->end(error);
        }
    }
}

void LegacyStreamHub::changed(const hub_detail::Book* book, bool epochMoved) {
    for (const auto& stream : liveStreamsCopy()) {
        if (book == nullptr || stream->cares(book, epochMoved)) {
            stream->onChange();
        }
    }
}

// An empty `size` never counts as remembered, so a symbol the catalog lacks goes through tick()
// each time.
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

// Returns what is known now, even when it is missing or outdated; a finished load reports itself
// through changed().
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
        // An epoch that has moved on skips this pause, but not the one after failures below.
        if (ticksEpoch_ >= catalogEpoch() && since < options_.reloadThrottle.count()) {
            return;
        }
        // A catalog that keeps failing is asked again only after a growing pause, so that a
        // stream of frames does not become a stream of catalog calls.
        if (failureStreak_ > 0) {
            // With the 3000 ms throttle the pause is 3 s after the first failure, 12 s after the
            // third, and 48 s from the fifth on.
            const int doublings = std::min(failureStreak_ - 1, 4);
            if (since < options_.reloadThrottle.count() * (std::int64_t{1} << doublings)) {
                return;
            }
        }
    }
    // Set before runReload() is called: a QCoro task runs at once up to its first suspension, so a
    // load that ends immediately has already cleared the flag when detach() gets it.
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
        // If forgetTicks() ran during the load, the generation differs; the result is discarded
        // and a new load starts below.
        if (generation == ticksGeneration_) {
            std::unordered_map<QString, double, core::KeyHash> sizes;
            for (const ContractWire& contract : catalog.contracts) {
                sizes[contract.symbol] = contract.tickSize;
            }
            tickSizes_ = std::move(sizes);
            ++ticksStamp_;
            // At least the hub's own epoch: a catalog at 7 while the hub is at 9 is recorded as 9,
            // so tick() does not keep asking for that epoch.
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
    // Cleared before the streams are woken, because their lookups may ask for the next load.
    reloadInFlight_ = false;
    if (generation == ticksGeneration_) {
        changed(nullptr);
    } else {
        lastReloadMs_.reset();
        reloadTicks();
    }
}

// Without a last load time neither pause applies. If a load is running, reloadTicks() returns and
// runReload() starts the new one when it sees the changed generation.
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
    // The first welcome keeps sizes already loaded; from the second on, after a reconnect, they
    // are dropped and asked for again.
    if (welcomes_ >= 2) {
        forgetTicks();
    }
}

// The copy shares ownership, so a stream removed during a loop stays valid and is still visited.
std::vector<std::shared_ptr<hub_detail::LiveStream>> LegacyStreamHub::liveStreamsCopy() const {
    return liveStreams_;
}

void LegacyStreamHub::addLive(std::shared_ptr<hub_detail::LiveStream> stream) {
    liveStreams_.push_back(std::move(stream));
}

void LegacyStreamHub::removeLive(const hub_detail::LiveStream* stream) {
    std::erase_if(liveStreams_, [stream](const auto& s) { return s.get() == stream; });
}

}  // namespace pm::api
