// The methods of a trader's identity and settings, preferences, the floor chat and listings.
#include "floor_server/floor_errors.h"
#include "floor_server/floor_methods.h"
#include "floor_server/strategy_live.h"
#include "floor_server/stream_server.h"

namespace pm::floor {

namespace {

// Fills in the part of a chat item that says who it is about, and the caller adds the rest, such
// as symbol and price for a listing. A trader without a name gets an empty handle rather than no
// item. The user id goes through chatUserId and is not the raw trader id.
api::ChatItemWire aboutTrader(const Trader& trader, const QString& kind) {
    api::ChatItemWire item;
    item.kind = kind;
    item.userId = chatUserId(trader.id);
    item.handle = trader.handle.value_or(QString());
    item.github = trader.provider == u"github";
    return item;
}

}  // namespace

// The order matters: positions settle first, then the bots are brought in line with the accounts,
// and only then is the contract delisted and announced. A second call for the same symbol finds
// listed off and returns false, so nothing is settled or posted twice.
bool delistContract(FloorState& state, StreamServer& stream, const QString& symbol,
                    const QString& reason) {
    const ContractTerms* terms = state.catalog.find(symbol);
    if (terms == nullptr || !terms->listed) {
        return false;
    }
    // Read once, so the settlement, the bots' reconciliation and the chat item all carry the same
    // time.
    const std::int64_t now = state.clock.nowMilliseconds();
    // In ticks. One reading serves the settlement, the stream notice and the chat, so they cannot
    // quote different prices.
    const std::int64_t last = state.market.lastTicks(symbol);
    state.accounts.settle(symbol, last, now);
    // The bots that held it hold it no more.
    for (const QUuid& trader : state.strategy.bots().keys()) {
        // Runs for each bot, not only for holders of the symbol. It has to follow settle, or a bot
        // would be compared with a position that is about to vanish.
        reconcileBot(state, trader, now);
    }
    // terms is read again below for the tick size, so delist must leave the catalog entry in place
    // and only change its state.
    state.catalog.delist(symbol);
    stream.delisted(symbol, last);
    api::ChatItemWire item;
    item.kind = QStringLiteral("delisted");
    item.symbol = symbol;
    // Ticks become a price here: 1250 ticks with a tick size of 0.01 give 12.5.
    item.price = static_cast<double>(last) * terms->wire.tickSize;
    item.text = reason;
    state.chat.post(std::move(item), now);
    stream.flushChat();
    return true;
}

api::TraderNameWire FloorMethods::exchangeHandle(const api::ExchangeHandleRequest&) {
    const Trader& me = trader();
    api::TraderNameWire name = state_.traderIdentity.nameOf(me);
    name.strategyAvailable = strategyAvailable(me);
    const TraderBot* bot = state_.strategy.find(me.id);
    // A bot with no saved version counts as no strategy, so both the record and a version are
    // needed.
    name.hasStrategy = bot != nullptr && !bot->versions.empty();
    return name;
}

api::UsernameStatus FloorMethods::usernameCheckUsername(
    const api::UsernameCheckUsernameRequest& request) {
    // Trimmed just as in usernameClaimUsername, so the verdict is on the very text that would be
    // claimed: " ada " is judged as "ada".
    return state_.traderIdentity.verdict(trader(), request.name.trimmed());
}

QString FloorMethods::usernameClaimUsername(const api::UsernameClaimUsernameRequest& request) {
    Trader& me = trader();
    // The claim comes before the post because aboutTrader reads the handle from the same record.
    // If the claim throws, the room is told nothing.
    const QString name = state_.traderIdentity.claim(me, request.name.trimmed());
    // With a name the trader is on the floor: the room hears of it.
    state_.chat.post(aboutTrader(me, QStringLiteral("joined")), state_.clock.nowMilliseconds());
    stream_.flushChat();
    return name;
}

// Called on each GitHub login, but it acts only while the trader has no name: the handle test
// comes first and skips the verdict once one is set. So "joined" is not posted again at later
// logins.
void FloorMethods::nameByHandle(Trader& trader) {
    // Only a handle that another trader holds, or that breaks the floor's rules for names,
    // leaves the trader to choose a name.
    if (trader.handle ||
        state_.traderIdentity.handleVerdict(trader) != api::UsernameStatus::available) {
        return;
    }
    // For a GitHub trader, the subject is the text claimed as the floor name.
    state_.traderIdentity.claim(trader, trader.subject);
    state_.chat.post(aboutTrader(trader, QStringLiteral("joined")), state_.clock.nowMilliseconds());
    stream_.flushChat();
}

QString FloorMethods::usernameSuggestUsername(const api::UsernameSuggestUsernameRequest&) {
    return state_.traderIdentity.suggest(trader());
}

api::UsernameStatus FloorMethods::usernameCheckGitHubHandle(
    const api::UsernameCheckGitHubHandleRequest&) {
    return state_.traderIdentity.handleVerdict(trader());
}

QString FloorMethods::usernameGitHubHandle(const api::UsernameGitHubHandleRequest&) {
    return state_.traderIdentity.gitHubHandle(trader());
}

api::EmailSettingsWire FloorMethods::emailsSettings(const api::EmailsSettingsRequest&) {
    return trader().emails;
}

void FloorMethods::emailsSetSettings(const api::EmailsSetSettingsRequest& request) {
    state_.traderIdentity.setEmails(trader(), request.s);
}

void FloorMethods::emailsSetLanguage(const api::EmailsSetLanguageRequest& request) {
    state_.traderIdentity.setEmailLanguage(trader(), request.language);
}

api::PushSettingsWire FloorMethods::pushSettings(const api::PushSettingsRequest&) {
    return trader().push;
}

void FloorMethods::pushSetSettings(const api::PushSetSettingsRequest& request) {
    // Written straight into the trader's record, whereas the email settings go through the
    // identity store.
    trader().push = request.settings;
}

void FloorMethods::pushRegister(const api::PushRegisterRequest& request) {
    const Trader& me = trader();
    // Comes before registerDevice so that a bad subscription is never stored. No result is read,
    // so a refusal has to arrive as an exception.
    FloorPush::checkSubscription(request.token, request.p256dh, request.auth);
    // sessionId is what statusSignOutDevice later uses to drop this device. Reading grant_ is
    // valid because trader() has returned above.
    state_.traderIdentity.registerDevice(
        me, request.token,
        FloorIdentity::Device{.traderId = me.id,
                              .platform = request.platform,
                              .language = request.language,
                              .registeredAtMs = state_.clock.nowMilliseconds(),
                              .p256dh = request.p256dh,
                              .auth = request.auth,
                              .sessionId = grant_->sessionId});
}

void FloorMethods::pushUnregister(const api::PushUnregisterRequest& request) {
    state_.traderIdentity.unregisterDevice(trader(), request.token);
}

std::optional<QString> FloorMethods::exchangePrefs(const api::ExchangePrefsRequest&) {
    return state_.prefs.document(trader().id);
}

void FloorMethods::exchangeSavePrefs(const api::ExchangeSavePrefsRequest& request) {
    state_.prefs.save(trader().id, request.doc);
}

api::ChatItemWire FloorMethods::chatSend(const api::ChatSendRequest& request) {
    // The item must be in the chat before the flush, which sends it to the room; push is told
    // last, from the same item the sender gets back.
    api::ChatItemWire item =
        state_.chat.send(trader(), request.text, state_.clock.nowMilliseconds());
    stream_.flushChat();
    state_.push.onMessage(item);
    return item;
}

void FloorMethods::chatReport(const api::ChatReportRequest& request) {
    state_.chat.report(trader(), request.id);
}

void FloorMethods::chatDelete(const api::ChatDeleteRequest& request) {
    // The trader goes along with the message id, so the chat can weigh who is asking. The flush
    // then carries the removal to the room.
    state_.chat.remove(trader(), request.id);
    stream_.flushChat();
}

std::vector<QString> FloorMethods::chatHandles(const api::ChatHandlesRequest& request) {
    // Only the sign-in check is wanted; the search by prefix is the same for all callers.
    trader();
    return state_.chat.handles(request.prefix);
}

void FloorMethods::chatSetShareTrades(const api::ChatSetShareTradesRequest& request) {
    // Governs whether the trader's fills are shared in the room, which is why the order methods
    // flush the chat.
    state_.chat.setShareTrades(trader().id, request.share);
}

bool FloorMethods::chatShareTrades(const api::ChatShareTradesRequest&) {
    return state_.chat.sharesTrades(trader().id);
}

api::ListingCheckWire FloorMethods::listingsCheck(const api::ListingsCheckRequest& request) {
    return state_.listings.check(trader(), request.repo, state_.clock.nowMilliseconds());
}

api::ContractWire FloorMethods::listingsList(const api::ListingsListRequest& request) {
    const Trader& me = trader();
    const std::int64_t now = state_.clock.nowMilliseconds();
    const ContractTerms& terms =
        state_.listings.list(me, request.repo, request.ticker, request.category, now);
    // The stream learns of the contract before the chat item naming it is flushed. The terms come
    // back by reference and are read until the return, so the entry must stay put meanwhile.
    stream_.listed(terms.wire.symbol);
    api::ChatItemWire item = aboutTrader(me, QStringLiteral("listed"));
    item.symbol = terms.wire.symbol;
    item.text = terms.wire.repo;
    // startPrice is used as it stands, with no tick conversion, unlike the last price in
    // delistContract.
    item.price = terms.startPrice;
    state_.chat.post(std::move(item), now);
    stream_.flushChat();
    return terms.wire;
}

void FloorMethods::listingsDelist(const api::ListingsDelistRequest& request) {
    const Trader& me = trader();
    // delistContract does not ask who is calling, so this check must come first and must throw to
    // stop the removal: no result is read here.
    state_.listings.checkDelist(request.symbol, state_.traderIdentity.isListingAdmin(me));
    delistContract(state_, stream_, request.symbol, QStringLiteral("admin"));
}

}  // namespace pm::floor
