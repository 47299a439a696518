/*
 * Answers the sign-in, account, catalog, market-data and trading calls of one request, passing the
 * work to the stores behind the shared floor state. A call that acts for a trader first turns the
 * grant into a trader record through trader(), and the id from that record, not one from the
 * request, picks the account acted on. Requests that cannot be met leave as exceptions. Where a
 * store needs the time, it is handed the floor clock's reading. Calls that may trade on the spot
 * end by flushing the chat, so shared fills are not left waiting.
 */
#include "floor_server/floor_methods.h"

#include "floor_server/floor_errors.h"
#include "floor_server/stream_server.h"

namespace pm::floor {

namespace {

// One week, 7 * 1440 = 10080 minutes. The refusal text in exchangeHistory spells out 10080 by
// hand, so the two have to change together.
constexpr int kMaxIntervalMinutes = 7 * 1440;
// The largest page of bars one history call returns. A larger limit is lowered to this, not
// refused.
constexpr int kMaxBars = 5000;

}  // namespace

FloorMethods::FloorMethods(FloorState& state, StreamServer& stream, std::optional<Grant> grant)
    : state_(state), stream_(stream), grant_(grant) {}

// Works from the names alone, so it can be asked before any FloorMethods exists. Whatever is not
// named here falls through to true, which means a new endpoint or method is closed to anonymous
// callers until it is listed. For example, exchange/history gives false, exchange/place gives
// true, and an endpoint whose name ends in "Idp" gives false, because signing in cannot require
// being signed in. The comparisons are case-sensitive.
bool FloorMethods::needsTrader(QStringView endpoint, QStringView method) {
    if (endpoint == u"jwtRefresh" || endpoint == u"catalog" || endpoint.endsWith(u"Idp")) {
        return false;
    }
    // Only isSignedIn is open here: its answer for a caller without a trader is false, not a 401.
    if (endpoint == u"corvane_auth_core.status") {
        return method != u"isSignedIn";
    }
    if (endpoint == u"exchange") {
        // The floor's market data is public; a trader's history is not.
        return method != u"history" && method != u"sparklines" && method != u"heatmap";
    }
    return true;
}

// Looks the trader up again on each call, so a grant whose trader has since been deleted is
// refused just like a missing one. Once this has returned, grant_ is known to hold a value, and
// methods that read the session id depend on that.
Trader& FloorMethods::trader() {
    Trader* found = grant_ ? state_.auth.trader(grant_->traderId) : nullptr;
    if (found == nullptr) {
        throw Unauthorized();
    }
    return *found;
}

// The shared end of the Google and Apple logins: the provider, subject and email select the
// trader, then a session is opened for it. The identity is taken as already verified, so callers
// must test their optional first.
api::AuthSuccess FloorMethods::signIn(const Identity& identity) {
    return state_.auth.signIn(
        state_.auth.traderFor(identity.provider, identity.subject, identity.email));
}

api::AuthSuccess FloorMethods::jwtRefreshRefreshAccessToken(
    const api::JwtRefreshRefreshAccessTokenRequest& request) {
    return state_.auth.refresh(request.refreshToken);
}

api::AuthSuccess FloorMethods::gitHubIdpLogin(const api::GitHubIdpLoginRequest& request) {
    const std::optional<Identity> identity =
        state_.identity.redeemGitHubCode(request.code, request.codeVerifier, request.redirectUri);
    if (!identity) {
        throw refusal(api::GitHubAccessTokenVerificationException{});
    }
    // Does the two steps of signIn separately, because the handle has to be tried between finding
    // the trader and opening the session. If the handle cannot be used, the login still succeeds
    // and the trader stays unnamed.
    Trader& trader = state_.auth.traderFor(identity->provider, identity->subject, identity->email);
    nameByHandle(trader);
    return state_.auth.signIn(trader);
}

api::AuthSuccess FloorMethods::googleIdpLogin(const api::GoogleIdpLoginRequest& request) {
    const std::optional<Identity> identity =
        state_.identity.verifyGoogle(request.idToken, request.accessToken);
    if (!identity) {
        throw refusal(api::GoogleIdTokenVerificationException{});
    }
    return signIn(*identity);
}

api::AuthSuccess FloorMethods::appleIdpLogin(const api::AppleIdpLoginRequest& request) {
    // codeVerifier may be absent; redeemApple then gets a null QString, so its absence alone is
    // not refused here.
    const std::optional<Identity> identity = state_.identity.redeemApple(
        request.identityToken, request.authorizationCode, request.codeVerifier.value_or(QString()));
    if (!identity) {
        throw plainRefusal(QStringLiteral("AppleIdTokenVerificationException"),
                           QStringLiteral("The Apple identity token or code did not verify."));
    }
    return signIn(*identity);
}

// Makes the same test as trader(), but reports the outcome instead of throwing.
bool FloorMethods::statusIsSignedIn(const api::StatusIsSignedInRequest&) {
    return grant_ && state_.auth.trader(grant_->traderId) != nullptr;
}

void FloorMethods::statusSignOutDevice(const api::StatusSignOutDeviceRequest&) {
    // Called for its check alone: it throws without a live trader, which is what makes reading
    // grant_->sessionId below valid. Both calls that follow take the session id, not the trader's
    // id.
    trader();
    // The devices this sign-in registered hear nothing more.
    state_.traderIdentity.dropSession(grant_->sessionId);
    state_.auth.signOut(grant_->sessionId);
}

void FloorMethods::accountDeleteMyAccount(const api::AccountDeleteMyAccountRequest&) {
    // Copied rather than held by reference, since the id is still needed after deleteTrader has
    // removed the record it came from.
    const QUuid id = trader().id;
    // Open streams are closed while the trader still exists; only then is the stored data dropped,
    // one store at a time. A new store keyed by trader id needs its own line below, or its data
    // would outlive the account.
    stream_.closeTrader(id, api::PbCloseReason::accountDeleted,
                        QStringLiteral("The account was deleted."));
    state_.auth.deleteTrader(id);
    state_.accounts.forget(id);
    state_.prefs.forget(id);
    state_.traderIdentity.forget(id);
    state_.chat.forget(id);
    state_.strategy.bots().remove(id);  // the bot and its versions go with the account
}

api::CatalogWire FloorMethods::catalogGet(const api::CatalogGetRequest& request) {
    return state_.catalog.catalog(request.language);
}

std::vector<api::MinuteBarWire> FloorMethods::exchangeHistory(
    const api::ExchangeHistoryRequest& request) {
    // Tests only that the catalog knows the symbol, not whether the contract is listed.
    if (state_.catalog.find(request.symbol) == nullptr) {
        throw plainRefusal(QStringLiteral("UnknownSymbol"),
                           QStringLiteral("Unknown symbol: ") + request.symbol);
    }
    // The interval is refused when out of range, while the limit is clamped: a limit of 0 becomes
    // 1 and 9000 becomes 5000. Both are bounded before the cast to int, so narrowing cannot alter
    // them.
    if (request.intervalMinutes < 1 || request.intervalMinutes > kMaxIntervalMinutes) {
        throw plainRefusal(QStringLiteral("BadInterval"),
                           QStringLiteral("intervalMinutes must be 1 to 10080"));
    }
    const int limit = static_cast<int>(std::clamp<std::int64_t>(request.limit, 1, kMaxBars));
    return state_.market.history(request.symbol, static_cast<int>(request.intervalMinutes),
                                 request.beforeMs, limit);
}

std::vector<api::SparklineWire> FloorMethods::exchangeSparklines(
    const api::ExchangeSparklinesRequest& request) {
    // Out-of-range values are pulled to the nearest bound instead of refused, unlike in
    // exchangeHistory. An interval of 0 becomes 1, and 10080 becomes 1440, one day.
    const int interval =
        static_cast<int>(std::clamp<std::int64_t>(request.intervalMinutes, 1, 1440));
    const int points = static_cast<int>(std::clamp<std::int64_t>(request.points, 1, 1000));
    return state_.market.sparklines(interval, points);
}

std::vector<api::HeatTileWire> FloorMethods::exchangeHeatmap(const api::ExchangeHeatmapRequest&) {
    return state_.market.heatmap();
}

std::vector<api::TradeWire> FloorMethods::exchangeTrades(
    const api::ExchangeTradesRequest& request) {
    return state_.accounts.ledger().trades(trader().id, request);
}

std::vector<api::JournalDayWire> FloorMethods::exchangeJournal(
    const api::ExchangeJournalRequest& request) {
    const QUuid id = trader().id;
    // Days are held to 1 to 3660, so 0 or a negative count still asks for one day.
    return state_.accounts.ledger().journal(id, std::clamp<std::int64_t>(request.days, 1, 3660),
                                            state_.clock.nowMilliseconds());
}

std::vector<api::EquityPointWire> FloorMethods::exchangeEquityCurve(
    const api::ExchangeEquityCurveRequest&) {
    return state_.accounts.ledger().equityCurve(trader().id);
}

std::vector<api::LeaderRow> FloorMethods::exchangeLeaderboard(
    const api::ExchangeLeaderboardRequest& request) {
    const QUuid id = trader().id;
    return state_.standings.leaderboard(id, request.period, request.limit,
                                        state_.clock.nowMilliseconds());
}

std::optional<api::LeaderRow> FloorMethods::exchangeStanding(
    const api::ExchangeStandingRequest& request) {
    // Two ids are in play: id is the caller, request.userId the trader asked about. An empty
    // result is a normal answer here, whereas exchangeTraderProfile turns one into a refusal.
    const QUuid id = trader().id;
    return state_.standings.standing(id, request.userId, request.period,
                                     state_.clock.nowMilliseconds());
}

api::TraderProfileWire FloorMethods::exchangeTraderProfile(
    const api::ExchangeTraderProfileRequest& request) {
    // The result is dropped on purpose: the profile does not depend on who asks, but the caller
    // must be signed in.
    trader();
    std::optional<api::TraderProfileWire> profile =
        state_.standings.profile(request.userId, state_.clock.nowMilliseconds());
    if (!profile) {
        throw plainRefusal(QStringLiteral("UnknownTrader"),
                           QStringLiteral("No trader has the id ") + request.userId);
    }
    return *profile;
}

QString FloorMethods::exchangePlace(const api::ExchangePlaceRequest& request) {
    const QUuid id = trader().id;
    const QString orderId =
        state_.accounts.place(id,
                              FloorAccounts::Placement{.symbol = request.symbol,
                                                       .side = request.side,
                                                       .kind = request.kind,
                                                       .qty = request.qty,
                                                       .price = request.price,
                                                       .takeProfit = request.takeProfit,
                                                       .stopLoss = request.stopLoss},
                              state_.clock.nowMilliseconds());
    stream_.flushChat();  // a fill of a trader who shares trades reaches the room now
    return orderId;
}

void FloorMethods::exchangeModify(const api::ExchangeModifyRequest& request) {
    const QUuid id = trader().id;
    state_.accounts.modify(id, request.orderId, request.price, state_.clock.nowMilliseconds());
}

void FloorMethods::exchangeCancel(const api::ExchangeCancelRequest& request) {
    state_.accounts.cancel(trader().id, request.orderId);
}

void FloorMethods::exchangeFlatten(const api::ExchangeFlattenRequest& request) {
    const QUuid id = trader().id;
    state_.accounts.flatten(id, request.symbol, state_.clock.nowMilliseconds());
    // Flattening can trade at once, as placing can, so the chat is flushed here and in
    // exchangeReverse for the same reason as in exchangePlace.
    stream_.flushChat();
}

void FloorMethods::exchangeReverse(const api::ExchangeReverseRequest& request) {
    const QUuid id = trader().id;
    state_.accounts.reverse(id, request.symbol, state_.clock.nowMilliseconds());
    stream_.flushChat();
}

void FloorMethods::exchangeSetTrail(const api::ExchangeSetTrailRequest& request) {
    const QUuid id = trader().id;
    state_.accounts.setTrail(id, request.symbol, request.plan, state_.clock.nowMilliseconds());
}

void FloorMethods::exchangeSetBrackets(const api::ExchangeSetBracketsRequest& request) {
    state_.accounts.setBrackets(trader().id, request.symbol, request.takeProfit, request.stopLoss);
}

}  // namespace pm::floor
