/*
 * Follows the account stream and turns each frame into quotes, alerts and observable values. The
 * contracts load first, because quotes are only kept for known symbols; a non-empty list then
 * opens the stream. A frame passes through the epoch check, the quotes and the account before the
 * status becomes live, and a dropped stream is reopened after a delay unless the session is over.
 * Two guards protect late work: the generation number rejects callbacks of a replaced
 * subscription, and a life guard tells a resumed coroutine that the feed has ended.
 */
#include "app/terminal/account_feed.h"

#include <QUuid>

#include <cmath>

#include "api/client.h"
#include "api/stream/stream_session.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/contract_catalog.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::terminal {

namespace {

// The fallback for an empty makeIdempotencyKey: a fresh UUID per call, 36 characters with hyphens
// and no braces.
QString randomKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

// The account stream is passed as a function because each subscribe() asks for a new stream, while
// the connection stream is taken once. The function holds the client by reference, so the client
// must outlive the feed.
AccountFeed::Services AccountFeed::servicesOf(api::Client& client, FeedPreferences& prefs,
                                              ContractCatalog& catalog, SignInState signIn,
                                              core::Clock& clock, core::RandomSource& random) {
    return Services{
        .caller = client.caller(),
        .accountStream = [&client] { return client.exchange.account(); },
        .connection = client.socket().connectionStates(),
        .prefs = prefs,
        .catalog = catalog,
        .signIn = signIn,
        .clock = clock,
        .random = random,
        .makeIdempotencyKey = {},
    };
}

AccountFeed::AccountFeed(Services services, QObject* parent)
    : core::ChangeNotifier(parent),
      services_(std::move(services)),
      exchange_(services_.caller),
      strategy_(services_.caller) {
    // servicesOf() leaves this member empty, so the default is filled in here, before anything can
    // ask for a key.
    if (!services_.makeIdempotencyKey) {
        services_.makeIdempotencyKey = randomKey;
    }
    // The listener only hears later changes. The direct call to onPrefs() after it adopts
    // preferences that were already loaded when the feed was built.
    prefsListener_ = services_.prefs.notifier().addListener([this] { onPrefs(); });
    onPrefs();
    // Not as one of the catalog's listeners, which keep its quiet retries going: the feed only
    // takes what another fetch installed (the names in a new language).
    connect(&services_.catalog, &ContractCatalog::changed, this, [this] { onCatalog(); });
    connectionSubscription_ =
        services_.connection.listen([this](const bool& connected) { onConnection(connected); });
    core::detach(loadContracts(), QStringLiteral("feed: loading the contracts failed: "));
}

AccountFeed::~AccountFeed() {
    dispose();
}

// May be called more than once: the owner can end the feed early and the destructor calls it
// again. The flag is set before anything is torn down, so a callback that runs during the teardown
// already sees an ended feed.
void AccountFeed::dispose() {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    // Raising the number makes onFrame() and onDropped() ignore whatever the cancelled
    // subscription still delivers.
    ++generation_;
    reconnectTimer_.cancel();
    retryTimer_.cancel();
    staleTimer_.cancel();
    watchlist_.dispose();
    if (accountSubscription_) {
        accountSubscription_->cancel();
    }
    connectionSubscription_.cancel();
    prefsListener_.reset();
    closingTimers_.clear();
    if (!alerts_.isClosed()) {
        alerts_.close();
    }
    // Coroutines still waiting see the guard gone and touch nothing.
    life_.renew();
}

// --- Queries -----------------------------------------------------------------------------------

const market::SymbolInfo* AccountFeed::infoFor(const QString& symbol) const {
    // The index holds positions in the current contract list, so the two must be replaced
    // together. The returned pointer points into that list: do not keep it past a catalog change
    // unless the list is held too, through sharedContracts().
    const auto found = contractIndex_.constFind(symbol);
    return found == contractIndex_.constEnd() ? nullptr
                                              : &(*contracts_)[static_cast<std::size_t>(*found)];
}

std::optional<broker::Position> AccountFeed::positionFor(const QString& symbol) const {
    const auto& state = account.value();
    return state ? state->positionFor(symbol) : std::nullopt;
}

std::optional<broker::TrailStatus> AccountFeed::trailFor(const QString& symbol) const {
    const auto& map = trails.value();
    if (!map) {
        return std::nullopt;
    }
    const auto found = map->constFind(symbol);
    return found == map->constEnd() ? std::nullopt : std::optional(*found);
}

// A symbol counts as closing for either mark: a reversal under way, or a close that waits for the
// account to show it or for its timer.
bool AccountFeed::isClosing(const QString& symbol) const {
    return reversing_.contains(symbol) || closing_.contains(symbol);
}

double AccountFeed::pointValueOf(const QString& symbol) const {
    const market::SymbolInfo* info = infoFor(symbol);
    return info ? info->multiplier : 1.0;
}

std::optional<double> AccountFeed::unrealizedPnl(const broker::Position& position) const {
    return position.qty == 0.0 ? std::nullopt : std::optional(position.unrealizedPnl);
}

// The result is relative to the entry value. With an average price of 50, a quantity of -2 and a
// multiplier of 10 the basis is 50 * 2 * 10 = 1000, so a profit of 25 gives 2.5. The absolute
// quantity keeps the sign of the profit for short positions. A flat position or a zero basis gives
// none, which avoids dividing by zero.
std::optional<double> AccountFeed::unrealizedPnlPercent(const broker::Position& position) const {
    const auto pnl = unrealizedPnl(position);
    const double basis = position.avgPrice * std::abs(position.qty) * pointValueOf(position.symbol);
    if (!pnl || basis == 0.0) {
        return std::nullopt;
    }
    return *pnl / basis * 100.0;
}

// An unknown symbol gets 2 decimals and a tick of 0.01. The last price stays none until a quote
// has arrived; unlike markForSymbol(), a zero price is passed on as it is.
QuoteInfo AccountFeed::quoteOf(const QString& symbol) const {
    const market::SymbolInfo* info = infoFor(symbol);
    QuoteInfo out;
    out.decimals = info ? info->decimals : 2;
    out.tick = info ? info->tickSize : 0.01;
    const auto quote = quotes_.constFind(symbol);
    if (quote != quotes_.constEnd()) {
        out.last = quote->last;
    }
    return out;
}

// --- Contracts and catalog epochs ---------------------------------------------------------------

void AccountFeed::setCatalog() {
    // A new list is built instead of changing the old one, since others may still hold it through
    // sharedContracts(). If the catalog repeats a symbol, the index points to the later entry.
    auto next = std::make_shared<Contracts>();
    QHash<QString, int> index;
    for (const auto& wire : services_.catalog.contracts()) {
        index.insert(wire.symbol, static_cast<int>(next->size()));
        next->push_back(symbolInfoOf(wire));
    }
    contracts_ = std::move(next);
    contractIndex_ = std::move(index);
    // An empty catalog counts as an error the user can read; a filled one clears the text of an
    // earlier failure.
    loadError_ = contracts_->empty() ? std::optional(i18n::t().floor.noContracts()) : std::nullopt;
}

// A catalog installed while the contracts are loaded (another language's, or a listing a view's
// fetch brought in before the next epoch): the contracts follow it at once.
void AccountFeed::onCatalog() {
    // While the list is empty there is nothing to follow: the first fill belongs to
    // loadContracts() or runReload(), which also open the stream.
    if (disposed_ || contracts_->empty() || !services_.catalog.loaded()) {
        return;
    }
    const std::shared_ptr<const Contracts> before = contracts_;
    setCatalog();
    if (*contracts_ == *before) {
        // Nothing changed, so the old list object goes back in place: holders recognise a new list
        // by its address and would otherwise see a change. The rebuilt index still fits, because
        // equal lists have the same symbols at the same positions.
        contracts_ = before;
        return;
    }
    // Quotes of symbols that left the catalog are dropped, as applyQuotes() would never update
    // them again.
    for (auto it = quotes_.begin(); it != quotes_.end();) {
        it = contractIndex_.contains(it.key()) ? std::next(it) : quotes_.erase(it);
    }
    notifyListeners();
}

// The first load and the reloads share this one timer and one growing delay. Both cancel the timer
// when they start and reset the delay once a load succeeds.
void AccountFeed::scheduleContractsRetry(std::function<void()> retry) {
    retryTimer_ =
        services_.clock.singleShot(contractsDelay_.next(services_.random), std::move(retry));
}

QCoro::Task<void> AccountFeed::loadContracts() {
    // Taken before the first wait, since the feed may be destroyed during it. Afterwards the guard
    // must be tested before any member, including disposed_, is read.
    const core::LifeGuard guard = life_.guard();
    retryTimer_.cancel();
    std::exception_ptr failure;
    try {
        co_await services_.catalog.load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || disposed_) {
        co_return;
    }
    if (failure) {
        loadError_ = i18n::t().floor.contractsFailed({.reason = brokerReasonOf(failure)});
        notifyListeners();
        scheduleContractsRetry([this] {
            core::detach(loadContracts(), QStringLiteral("feed: loading the contracts failed: "));
        });
        co_return;
    }
    contractsDelay_.reset();
    setCatalog();
    notifyListeners();
    // An empty catalog opens no stream and schedules no retry. A later reloadCatalog(), which the
    // symbol desks can also trigger, subscribes once contracts exist.
    if (contracts_->empty()) {
        co_return;
    }
    if (!accountSubscription_) {
        subscribe();
    }
    watchlist_.startSparklines();
}

// The first epoch is only recorded, as there is nothing to compare it with. If 7 was recorded,
// another 7 does nothing and an 8 starts a reload; the record stays at 7 until that reload
// succeeds, and reloadCatalog() turns away the repeats meanwhile.
void AccountFeed::catalogEpochSeen(std::int64_t epoch) {
    if (!catalogEpoch_) {
        catalogEpoch_ = epoch;
        return;
    }
    // A retry already scheduled will load the new catalog; frames keep carrying the new epoch
    // four times a second and must not start a reload each.
    if (*catalogEpoch_ != epoch && !reloadRetryPending_) {
        reloadCatalog(epoch);
    }
}

void AccountFeed::reloadCatalog(std::int64_t epoch) {
    if (reloadingCatalog_ || disposed_) {
        return;
    }
    core::detach(runReload(epoch), QStringLiteral("feed: reloading the catalog failed: "));
}

QCoro::Task<void> AccountFeed::runReload(std::int64_t epoch) {
    const core::LifeGuard guard = life_.guard();
    reloadingCatalog_ = true;
    reloadRetryPending_ = false;
    retryTimer_.cancel();
    std::exception_ptr failure;
    try {
        co_await services_.catalog.load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    // Cleared on success and on failure alike; left set, it would block every later reload.
    reloadingCatalog_ = false;
    if (disposed_) {
        co_return;
    }
    if (failure) {
        // The old contracts stay in use and the epoch is not recorded. This flag keeps the
        // following frames, which still carry the new epoch, from bypassing the delay; the retry
        // clears it just before it tries again.
        reloadRetryPending_ = true;
        scheduleContractsRetry([this, epoch] {
            reloadRetryPending_ = false;
            reloadCatalog(epoch);
        });
        co_return;
    }
    contractsDelay_.reset();
    // This is the epoch that started the reload, not the newest one seen. If 8 started it and 9
    // arrived during the load, the next frame with 9 differs from 8 and reloads once more.
    catalogEpoch_ = epoch;
    setCatalog();
    for (auto it = quotes_.begin(); it != quotes_.end();) {
        it = contractIndex_.contains(it.key()) ? std::next(it) : quotes_.erase(it);
    }
    if (!contracts_->empty() && !accountSubscription_) {
        subscribe();
    }
    notifyListeners();
}

// --- The account stream -------------------------------------------------------------------------

void AccountFeed::subscribe() {
    reconnectTimer_.cancel();
    if (accountSubscription_) {
        accountSubscription_->cancel();
    }
    // The callbacks below keep this number by value. After another subscribe() or dispose() it no
    // longer equals generation_, and their calls are ignored.
    const int generation = ++generation_;
    setStatus(market::FeedStatus::connecting);
    staleTimer_ = services_.clock.periodic(kStaleCheck, [this] { checkStale(); });
    accountSubscription_.emplace();
    *accountSubscription_ = services_.accountStream().listen(
        [this, generation](const api::AccountFrameWire& frame) { onFrame(frame, generation); },
        [this, generation](std::exception_ptr error) {
            // The first error ends this subscription.
            if (generation == generation_ && accountSubscription_) {
                accountSubscription_->cancel();
            }
            onDropped(generation, error);
        },
        [this, generation] { onDropped(generation, nullptr); });
}

// Runs every 5 seconds with a limit of 20, so silence is noticed roughly 20 to 25 seconds after
// the last frame. Only a live feed can turn stale. The subscription stays open, and the next frame
// makes the feed live again.
void AccountFeed::checkStale() {
    if (status_ != market::FeedStatus::live || !lastFrameAt_) {
        return;
    }
    if (services_.clock.monotonic() - *lastFrameAt_ >= kStaleAfter) {
        setStatus(market::FeedStatus::stale);
        notifyListeners();
    }
}

// Sets the status without notifying the feed's listeners. With announce off the announcer does not
// see the status at all, so the end of a session raises no outage alert.
void AccountFeed::setStatus(market::FeedStatus status, bool announce) {
    status_ = status;
    if (announce) {
        publish(announcer_.next(status));
    }
}

void AccountFeed::publish(std::optional<FloorAlert> alert) {
    if (alert && !alerts_.isClosed()) {
        alerts_.add(std::move(*alert));
    }
}

// The time and the reconnect delay are updated before the kind is looked at, so a heartbeat also
// proves the stream alive. Quotes go before the account, because the account's alerts read prices
// through quoteOf() and should see those of the same frame.
void AccountFeed::onFrame(const api::AccountFrameWire& frame, int generation) {
    if (disposed_ || generation != generation_) {
        return;
    }
    const core::LifeGuard guard = life_.guard();
    lastFrameAt_ = services_.clock.monotonic();
    reconnectDelay_.reset();
    catalogEpochSeen(frame.catalogEpoch);
    if (frame.kind != u"heartbeat") {
        applyQuotes(frame);
        if (frame.account) {
            applyAccount(*frame.account);
        }
    }
    // Alerts and observable values run listeners inside the calls above. One of them may have
    // destroyed the feed, disposed it or caused a new subscription, so the guard is tested first
    // and the status is left alone.
    if (!guard || disposed_ || generation != generation_) {
        return;  // a listener of the account ended the feed
    }
    setStatus(market::FeedStatus::live);
    notifyListeners();
}

void AccountFeed::applyQuotes(const api::AccountFrameWire& frame) {
    for (const auto& quote : frame.quotes) {
        // A quote without a contract is skipped, since the stored record needs the contract's
        // details.
        const market::SymbolInfo* info = infoFor(quote.symbol);
        if (info == nullptr) {
            continue;
        }
        quotes_.insert(quote.symbol,
                       WatchQuote{.info = *info, .last = quote.last, .dayOpen = quote.dayOpen});
        watchlist_.mark(quote.symbol, frame.timeMs, quote.last);
    }
}

// Handles errors and a plain end of the stream, which comes with a null error. When the session is
// over the feed stays disconnected, because reconnecting could not succeed without a new sign-in.
// Otherwise each drop without a frame in between takes the next delay, and the first frame
// received resets it.
void AccountFeed::onDropped(int generation, std::exception_ptr error) {
    if (disposed_ || generation != generation_) {
        return;
    }
    if (feedSessionOver(error, services_.signIn)) {
        setStatus(market::FeedStatus::disconnected, false);
        notifyListeners();
        return;
    }
    setStatus(market::FeedStatus::disconnected);
    notifyListeners();
    reconnectTimer_ = services_.clock.singleShot(reconnectDelay_.next(services_.random), [this] {
        if (!disposed_) {
            subscribe();
        }
    });
}

// Shows a lost connection at once instead of waiting for the stale check. The subscription and its
// generation are untouched, so a later frame still counts; reopening the stream is left to
// onDropped().
void AccountFeed::onConnection(bool connected) {
    if (connected || disposed_ || feedSignedOut(services_.signIn)) {
        return;
    }
    if (status_ == market::FeedStatus::live || status_ == market::FeedStatus::stale) {
        setStatus(market::FeedStatus::disconnected);
        notifyListeners();
    }
}

// --- Applying an account ------------------------------------------------------------------------

void AccountFeed::applyAccount(const api::AccountStateWire& wire) {
    auto next = std::make_shared<const broker::AccountState>(accountStateOf(wire));
    const std::shared_ptr<const broker::AccountState> previous = account.value();

    std::optional<LiquidationInfo> liquidation;
    // The newest liquidation seen is kept: a frame without a record does not forget it, so an
    // old record that comes back is not reported again. The first account only records it.
    if (wire.liquidation) {
        const auto atMs = wire.liquidation->atMs;
        // If the last record was at 1000, another 1000 is ignored and 1200 is reported. Without a
        // previous account nothing is reported, yet the time is stored below, so a liquidation
        // from before the feed started stays silent.
        if (previous && (!lastLiquidationAt_ || atMs > *lastLiquidationAt_)) {
            liquidation = LiquidationInfo{.equity = wire.liquidation->equity,
                                          .margin = wire.liquidation->marginUsed,
                                          .symbols = wire.liquidation->symbols};
        }
        if (!lastLiquidationAt_ || atMs > *lastLiquidationAt_) {
            lastLiquidationAt_ = atMs;
        }
    }

    strategy::BotMarks marks = strategy::BotMarks::of(wire);
    if (previous) {
        const std::int64_t version = tradesVersion.value();
        // The version starts at -1, so the first one received is not taken for a finished trade.
        // From 4 to 5 this is true, from 5 to 5 false.
        const bool roundTrip = version >= 0 && version < wire.tradesVersion;
        // The old and the new locks are joined, so a symbol whose lock ends with this very frame
        // is still treated as the bot's in its alerts.
        QSet<QString> botSymbols = botMarks.value().locked();
        botSymbols.unite(marks.locked());
        const QuoteLookup lookup = [this](const QString& symbol) { return quoteOf(symbol); };
        const auto alerts = accountAlerts({.previous = *previous,
                                           .next = *next,
                                           .botSymbols = botSymbols,
                                           .liquidation = liquidation,
                                           .quoteOf = lookup,
                                           .roundTrip = roundTrip});
        const core::LifeGuard guard = life_.guard();
        for (const auto& alert : alerts) {
            publish(alert);
        }
        if (!guard || disposed_) {
            return;  // a listener ended the feed
        }
    }
    applyTrails(wire);
    // Both values are read before the marks are moved away. The bot's state is fetched only when
    // locks appear where there were none, not with every frame that has them.
    const bool lockedBefore = botMarks.value().locksAny();
    const bool locksNow = marks.locksAny();
    botMarks.set(std::move(marks));
    if (!lockedBefore && locksNow) {
        core::detach(readBotState(), QStringLiteral("feed: reading the bot failed: "));
    }
    // updateBotFills() reads these positions, so they are stored first.
    lastPositions_ = wire.positions;
    updateBotFills();
    // The closing marks are settled before the account is published, so listeners of the account
    // do not find a mark that this account has already ended. It must also come first because the
    // next line moves the pointer away.
    settleClosing(*next);
    account.set(std::move(next));
    // Any difference reloads the trades, also a lower version, whereas the round-trip test above
    // needs a rise.
    if (wire.tradesVersion != tradesVersion.value()) {
        tradesVersion.set(wire.tradesVersion);
        core::detach(loadRecentTrades(), QStringLiteral("feed: loading the trades failed: "));
    }
}

namespace {

// Both figures are NaN: the wire repeated a figure no comparison finds equal to itself.
bool bothNaN(const std::optional<double>& a, const std::optional<double>& b) {
    return a && b && std::isnan(*a) && std::isnan(*b);
}

// The same status as before. A NaN figure the wire repeats is the same figure, so one bad value
// does not republish the statuses with every frame.
bool sameTrail(api::TrailStatusWire a, api::TrailStatusWire b) {
    // The parameters are copies, so a figure that is NaN on both sides can be cleared in both
    // before the comparison. NaN on one side only still counts as a change.
    for (auto field :
         {&api::TrailStatusWire::stop, &api::TrailStatusWire::best, &api::TrailStatusWire::atr}) {
        if (bothNaN(a.*field, b.*field)) {
            a.*field = b.*field = std::nullopt;
        }
    }
    return a == b;
}

}  // namespace

void AccountFeed::applyTrails(const api::AccountStateWire& wire) {
    // The statuses changed when any symbol's status differs from the last state's.
    QHash<QString, api::TrailStatusWire> seen;
    // Before the first publication the value is null, so the first account publishes a map even
    // when no position has a trail.
    bool same = trails.value() != nullptr;
    for (const auto& position : wire.positions) {
        if (!position.trail) {
            continue;
        }
        const auto last = trailsSeen_.constFind(position.symbol);
        same = same && last != trailsSeen_.constEnd() && sameTrail(*last, *position.trail);
        seen.insert(position.symbol, *position.trail);
    }
    // The loop cannot notice a trail that disappeared. If A and B were seen and only A remains, A
    // matches but the sizes are 1 and 2, so the map is published again.
    same = same && seen.size() == trailsSeen_.size();
    trailsSeen_ = std::move(seen);
    if (same) {
        return;
    }
    auto map = std::make_shared<QHash<QString, broker::TrailStatus>>();
    for (const auto& position : wire.positions) {
        if (position.trail) {
            map->insert(position.symbol, trailStatusOf(*position.trail));
        }
    }
    trails.set(std::move(map));
}

QCoro::Task<void> AccountFeed::readBotState() {
    const core::LifeGuard guard = life_.guard();
    try {
        const api::StrategyStatusWire status = co_await strategy_.status();
        if (guard && !disposed_) {
            botPaused.set(status.state == u"paused");
        }
    } catch (...) {
        // The previous value stays.
    }
}

QCoro::Task<void> AccountFeed::loadRecentTrades() {
    const core::LifeGuard guard = life_.guard();
    // Only the newest request may store its answer. If request 4 starts while 3 is waiting, the
    // answer to 3 is dropped, so a slow reply cannot replace newer trades.
    const int request = ++tradesRequest_;
    try {
        api::ExchangeTradesRequest call{.limit = kRecentTrades, .fills = false};
        std::vector<api::TradeWire> trades = co_await exchange_.trades(std::move(call));
        if (!guard || disposed_ || request != tradesRequest_) {
            co_return;
        }
        recentTrades_ = std::move(trades);
        updateBotFills();
    } catch (...) {
        // The previous trades stay.
    }
}

// Called when either input changes: the positions of a frame or the loaded trades. An unset value
// counts as an empty list, so nothing is published until there is a first fill.
void AccountFeed::updateBotFills() {
    auto fills = strategy::botFillsOf(recentTrades_, lastPositions_);
    const auto& current = botFills.value();
    if (current ? *current == fills : fills.empty()) {
        return;
    }
    botFills.set(std::make_shared<const std::vector<strategy::BotFill>>(std::move(fills)));
}

// --- Close and reverse marks --------------------------------------------------------------------

void AccountFeed::startClosing(const broker::Position& position) {
    // The mark remembers the quantity at the time of the request, which settleClosing() compares
    // with later accounts. The timer removes the mark after 10 seconds if the account never shows
    // a change.
    const QString symbol = position.symbol;
    closing_.insert(symbol, position.qty);
    closingTimers_.insert(symbol, std::make_shared<core::Timer>(services_.clock.singleShot(
                                      kCloseMark, [this, symbol] { endClosing(symbol); })));
    closingChanges.set(closingChanges.value() + 1);
}

void AccountFeed::endClosing(const QString& symbol) {
    // The timer may be the caller: keep it alive until this returns.
    const auto timer = closingTimers_.take(symbol);
    // The counter rises only if a mark was really removed, so calling this for an unmarked symbol
    // notifies nobody.
    if (closing_.remove(symbol) > 0) {
        closingChanges.set(closingChanges.value() + 1);
    }
}

void AccountFeed::settleClosing(const broker::AccountState& state) {
    // The keys are copied because endClosing() removes entries from closing_ during the loop.
    const QList<QString> symbols = closing_.keys();
    for (const QString& symbol : symbols) {
        const auto position = state.positionFor(symbol);
        // Any change of the quantity ends the mark, not just a full close. Marked at 3, the symbol
        // stays marked while the account shows 3, and is released at 1, at -3 or when the position
        // is gone.
        if (!position || position->qty != closing_.value(symbol)) {
            endClosing(symbol);
        }
    }
}

// --- Adopting the preferences -------------------------------------------------------------------

void AccountFeed::onPrefs() {
    // Preferences that are no longer loaded, as after a sign-out, make the feed forget the adopted
    // values and clear the flag, so the next document is adopted afresh.
    if (!services_.prefs.loaded()) {
        prefsAdopted_ = false;
        quickTicket_.forget();
        watchlist_.forget();
        return;
    }
    if (prefsAdopted_ || disposed_) {
        return;
    }
    // Set before the replay, because replayed sections are put into the preferences, whose change
    // can call this method again; the flag stops a second adoption.
    prefsAdopted_ = true;
    quickTicket_.adopt();
    watchlist_.adopt();
    replayEarlyChanges();
}

void AccountFeed::replayEarlyChanges() {
    // Each replayed section is put whether or not it differs from the adopted values; the
    // preferences skip a section equal to the stored one.
    const Watchlist::Replayed watches = watchlist_.replayEarlyChanges();
    quickTicket_.replayEarlyChanges();
    watchlist_.saveReplayed(watches);
}

std::optional<double> AccountFeed::markForSymbol(const QString& symbol) const {
    const auto found = quotes_.constFind(symbol);
    // Written as a negated comparison so that NaN is rejected together with zero and negative
    // prices.
    if (found == quotes_.constEnd() || !(found->last > 0.0)) {
        return std::nullopt;
    }
    return found->last;
}

// --- Prices and the account reads ----------------------------------------------------------

double AccountFeed::quantize(const QString& symbol, double price) const {
    return trading::quantizedPrice(infoFor(symbol), price);
}

// Makes its own request and leaves recentTrades_ alone. Any failure becomes a BrokerException with
// a readable reason and a flag for an unknown outcome. After the wait this body uses only local
// values, so it needs no life guard.
QCoro::Task<std::vector<broker::TradeRecord>> AccountFeed::tradeHistory() {
    std::vector<api::TradeWire> trades;
    try {
        api::ExchangeTradesRequest request{.limit = kRecentTrades, .fills = false};
        trades = co_await exchange_.trades(std::move(request));
    } catch (...) {
        throw broker::BrokerException(brokerReasonOf(std::current_exception()),
                                      outcomeUnknownOf(std::current_exception()));
    }
    std::vector<broker::TradeRecord> out;
    out.reserve(trades.size());
    for (const auto& trade : trades) {
        out.push_back(tradeRecordOf(trade));
    }
    co_return out;
}

// Unlike tradeHistory(), it passes the errors of the call on unchanged, so callers must handle
// both kinds.
QCoro::Task<std::vector<EquityPoint>> AccountFeed::equityCurve() {
    const std::vector<api::EquityPointWire> points = co_await exchange_.equityCurve();
    std::vector<EquityPoint> out;
    out.reserve(points.size());
    for (const auto& point : points) {
        out.push_back({.equity = point.equity, .timeMs = point.timeMs});
    }
    co_return out;
}

}  // namespace pm::app::terminal
