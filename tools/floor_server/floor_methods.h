/*
 * Declares the object that answers one API call, and the routine that takes a contract off the
 * floor. Each override is named after its endpoint and method, so exchange/history arrives at
 * exchangeHistory. The object keeps no trading data of its own: it joins the caller's grant to the
 * shared state and the stream server, both held by reference, so they must outlive it. Handlers
 * that need a trader go through the private trader(), which throws when the grant leads to none.
 * delistContract stands outside the class because it needs no caller, and it makes no check on who
 * asks.
 */
#pragma once

#include <optional>

#include "floor_server/floor_state.h"
#include "server_methods.h"

namespace pm::floor {

// A forward declaration is enough, as only references to it appear here. Source files that call it
// include stream_server.h themselves.
class StreamServer;

// The endpoint methods the floor serves, for one call: made per request with the caller's grant
// (none when no valid token came). Methods left to the base answer "not served".
class FloorMethods final : public api::ServerMethods {
  public:
    // Stores the grant without looking at it. A missing or outdated one shows up only when a
    // method asks for the trader, so calls open to anyone work without a grant.
    FloorMethods(FloorState& state, StreamServer& stream, std::optional<Grant> grant);

    // Whether the method needs a signed-in trader (401 without one).
    static bool needsTrader(QStringView endpoint, QStringView method);

    // Works from the refresh token in the request and never reads the grant, so a caller with no
    // grant can still renew a sign-in.
    api::AuthSuccess jwtRefreshRefreshAccessToken(
        const api::JwtRefreshRefreshAccessTokenRequest& request) override;
    // The three logins throw when the provider's proof does not verify, so a returned AuthSuccess
    // stands for a verified identity.
    api::AuthSuccess gitHubIdpLogin(const api::GitHubIdpLoginRequest& request) override;
    api::AuthSuccess googleIdpLogin(const api::GoogleIdpLoginRequest& request) override;
    api::AuthSuccess appleIdpLogin(const api::AppleIdpLoginRequest& request) override;
    // Answers false for a caller who is not signed in, where the other status method throws.
    bool statusIsSignedIn(const api::StatusIsSignedInRequest& request) override;
    void statusSignOutDevice(const api::StatusSignOutDeviceRequest& request) override;
    void accountDeleteMyAccount(const api::AccountDeleteMyAccountRequest& request) override;

    // Needs no trader; the request's language is the only input.
    api::CatalogWire catalogGet(const api::CatalogGetRequest& request) override;
    std::vector<api::MinuteBarWire> exchangeHistory(
        const api::ExchangeHistoryRequest& request) override;
    std::vector<api::SparklineWire> exchangeSparklines(
        const api::ExchangeSparklinesRequest& request) override;
    std::vector<api::HeatTileWire> exchangeHeatmap(
        const api::ExchangeHeatmapRequest& request) override;
    std::vector<api::TradeWire> exchangeTrades(const api::ExchangeTradesRequest& request) override;
    std::vector<api::JournalDayWire> exchangeJournal(
        const api::ExchangeJournalRequest& request) override;
    std::vector<api::EquityPointWire> exchangeEquityCurve(
        const api::ExchangeEquityCurveRequest& request) override;
    // Returns the order's id, the handle that exchangeModify and exchangeCancel take to name the
    // order later.
    QString exchangePlace(const api::ExchangePlaceRequest& request) override;
    // Passes on the order id and a price, nothing else: changing the side or quantity means
    // cancelling and placing again.
    void exchangeModify(const api::ExchangeModifyRequest& request) override;
    void exchangeCancel(const api::ExchangeCancelRequest& request) override;
    // This and the three methods after it address the caller's position by symbol, not by order
    // id.
    void exchangeFlatten(const api::ExchangeFlattenRequest& request) override;
    void exchangeReverse(const api::ExchangeReverseRequest& request) override;
    void exchangeSetTrail(const api::ExchangeSetTrailRequest& request) override;
    void exchangeSetBrackets(const api::ExchangeSetBracketsRequest& request) override;
    // Gives more than the name: it also tells whether bots are open to the trader and whether a
    // saved strategy exists.
    api::TraderNameWire exchangeHandle(const api::ExchangeHandleRequest& request) override;
    std::vector<api::LeaderRow> exchangeLeaderboard(
        const api::ExchangeLeaderboardRequest& request) override;
    // An empty optional is an answer, not an error.
    std::optional<api::LeaderRow> exchangeStanding(
        const api::ExchangeStandingRequest& request) override;
    // Throws UnknownTrader when no profile is found, so the result always holds one.
    api::TraderProfileWire exchangeTraderProfile(
        const api::ExchangeTraderProfileRequest& request) override;

    // The check methods give only a verdict. A name judged available is not reserved, and another
    // trader may take it before usernameClaimUsername is called.
    api::UsernameStatus usernameCheckUsername(
        const api::UsernameCheckUsernameRequest& request) override;
    QString usernameClaimUsername(const api::UsernameClaimUsernameRequest& request) override;
    QString usernameSuggestUsername(const api::UsernameSuggestUsernameRequest& request) override;
    api::UsernameStatus usernameCheckGitHubHandle(
        const api::UsernameCheckGitHubHandleRequest& request) override;
    QString usernameGitHubHandle(const api::UsernameGitHubHandleRequest& request) override;

    api::EmailSettingsWire emailsSettings(const api::EmailsSettingsRequest& request) override;
    void emailsSetSettings(const api::EmailsSetSettingsRequest& request) override;
    void emailsSetLanguage(const api::EmailsSetLanguageRequest& request) override;
    api::PushSettingsWire pushSettings(const api::PushSettingsRequest& request) override;
    void pushSetSettings(const api::PushSetSettingsRequest& request) override;
    // Ties the device to the sign-in that registered it, not just to the trader, so signing out
    // there also ends its notifications.
    void pushRegister(const api::PushRegisterRequest& request) override;
    void pushUnregister(const api::PushUnregisterRequest& request) override;

    std::optional<QString> exchangePrefs(const api::ExchangePrefsRequest& request) override;
    void exchangeSavePrefs(const api::ExchangeSavePrefsRequest& request) override;

    // Returns the item as the chat made it, so the sender gets the same item that is passed to
    // push.
    api::ChatItemWire chatSend(const api::ChatSendRequest& request) override;
    void chatReport(const api::ChatReportRequest& request) override;
    void chatDelete(const api::ChatDeleteRequest& request) override;
    std::vector<QString> chatHandles(const api::ChatHandlesRequest& request) override;
    void chatSetShareTrades(const api::ChatSetShareTradesRequest& request) override;
    bool chatShareTrades(const api::ChatShareTradesRequest& request) override;

    api::ListingCheckWire listingsCheck(const api::ListingsCheckRequest& request) override;
    // Puts a new contract on the floor and returns its terms as sent to clients; listingsCheck
    // takes the same repo but announces nothing.
    api::ContractWire listingsList(const api::ListingsListRequest& request) override;
    // Checks the caller's right to delist first, then leaves the removal to delistContract.
    void listingsDelist(const api::ListingsDelistRequest& request) override;

    api::StrategyStatusWire strategyStatus(const api::StrategyStatusRequest& request) override;
    std::vector<api::StrategyVersionWire> strategyVersions(
        const api::StrategyVersionsRequest& request) override;
    std::vector<api::StrategyContractWire> strategyContracts(
        const api::StrategyContractsRequest& request) override;
    std::vector<api::StrategyTemplateWire> strategyTemplates(
        const api::StrategyTemplatesRequest& request) override;
    api::StrategyCheckWire strategyCheck(const api::StrategyCheckRequest& request) override;
    api::StrategyVersionWire strategySave(const api::StrategySaveRequest& request) override;
    api::StrategyStatusWire strategyStart(const api::StrategyStartRequest& request) override;
    api::StrategyStatusWire strategyPause(const api::StrategyPauseRequest& request) override;
    api::StrategyStatusWire strategyStop(const api::StrategyStopRequest& request) override;
    api::StrategyStatusWire strategyRebalanceNow(
        const api::StrategyRebalanceNowRequest& request) override;
    api::StrategyReportWire strategyReport(const api::StrategyReportRequest& request) override;
    api::StrategyExplainWire strategyExplain(const api::StrategyExplainRequest& request) override;
    api::StrategyLaunchWire strategyLaunchState(
        const api::StrategyLaunchStateRequest& request) override;
    api::StrategyLaunchWire strategySetLaunched(
        const api::StrategySetLaunchedRequest& request) override;

  private:
    // The reference leads into the auth store's own record, and it is mutable on purpose:
    // pushSetSettings writes through it. Do not keep it across a deletion of the trader.
    Trader& trader();
    // Whether bots are open to the trader: launched, or a listing admin.
    bool strategyAvailable(const Trader& trader) const;
    // Refuses `unavailable` when they are not.
    void requireStrategyAvailable(const Trader& trader) const;

    // Does no verification of its own, so pass only an identity that the provider check has
    // returned.
    api::AuthSuccess signIn(const Identity& identity);
    // A GitHub account's floor name is its handle, where that name is free.
    void nameByHandle(Trader& trader);

    // Shared with the other calls and not owned here, so a change made through it outlives this
    // object.
    FloorState& state_;
    StreamServer& stream_;
    // Empty for an anonymous caller. Read it only after trader() has returned, or behind a test as
    // in statusIsSignedIn.
    std::optional<Grant> grant_;
};

// Takes a contract off the floor: its positions settle at the last price, the catalog's epoch
// moves, the market and symbol channels and the chat say so. `reason` is the chat item's
// ("admin" for the exchange's own decision). False when no listed contract has the symbol.
bool delistContract(FloorState& state, StreamServer& stream, const QString& symbol,
                    const QString& reason);

}  // namespace pm::floor
