#pragma once

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api/endpoint_caller.h"
#include "api/generated/endpoints.h"
#include "api/generated/records.h"
#include "app/settings/trader_prefs.h"
#include "app/terminal/account_alerts.h"
#include "app/terminal/bot_marks.h"
#include "app/terminal/floor_mapping.h"
#include "app/terminal/order_actions.h"
#include "app/terminal/quick_ticket.h"
#include "app/terminal/watchlist.h"
#include "broker/broker_records.h"
#include "broker/trail_plan.h"
#include "chart/chart_intent.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/life_token.h"
#include "core/observable.h"
#include "core/random.h"
#include "core/retry_delay.h"
#include "core/stream.h"
#include "market/market_records.h"

namespace pm::api {
class Client;
class ClientAuthSessionManager;
}  // namespace pm::api

namespace pm::app::terminal {

class ContractCatalog;

// Who is signed in, as the stream rules read it: the app-wide signing-out flag and the sign-in
// session. Either may be missing (tests); a missing session counts as signed out.
struct SignInState {
    const core::Observable<bool>* signingOut = nullptr;
    api::ClientAuthSessionManager* session = nullptr;
};

// True while this device signs out, else when nobody is signed in.
bool feedSignedOut(const SignInState& state);
// True when signed out, or when the error is exactly an unauthorised reply or a deleted account;
// then, unless already signed out, the user is first signed out here.
bool feedSessionOver(const std::exception_ptr& error, const SignInState& state);
// Why the session ended: the account was deleted, else the session is over.
QString feedEndReason(const std::exception_ptr& error);
// Why the stream went (none: it ended): closed, lost, or lost with the client error's message.
QString feedLostReason(const std::exception_ptr& error);

// What the feed reads and writes of the trader's preference document. The app's trader
// preferences serve it; tests give their own.
class FeedPreferences {
  public:
    virtual ~FeedPreferences() = default;
    // The server document arrived since the last sign-in.
    virtual bool loaded() const = 0;
    // The section as an object; an empty object when missing or not an object.
    virtual core::Json map(const QString& section) const = 0;
    // The section as stored, any JSON value, or none.
    virtual std::optional<core::Json> section(const QString& section) const = 0;
    // Replaces the section (unless equal as JSON) and saves the document later.
    virtual void put(const QString& section, core::Json map) = 0;
    // Told of every change, of the load and of the reset at sign-out.
    virtual core::ChangeNotifier& notifier() = 0;
};

// The app's trader preferences as the feed reads and writes them.
class TraderPrefsSections final : public FeedPreferences {
  public:
    explicit TraderPrefsSections(shell::TraderPrefs& prefs) : prefs_(prefs) {}

    bool loaded() const override { return prefs_.isLoaded(); }
    core::Json map(const QString& section) const override { return prefs_.map(section); }
    std::optional<core::Json> section(const QString& section) const override {
        return prefs_.section(section);
    }
    void put(const QString& section, core::Json map) override {
        prefs_.put(section, std::move(map));
    }
    core::ChangeNotifier& notifier() override { return prefs_; }

  private:
    shell::TraderPrefs& prefs_;
};

// The latest quote of a contract.
struct WatchQuote {
    market::SymbolInfo info;
    double last = 0.0;
    double dayOpen = 0.0;
};

// One point of the equity curve.
struct EquityPoint {
    double equity = 0.0;
    std::int64_t timeMs = 0;
    friend bool operator==(const EquityPoint&, const EquityPoint&) = default;
};

// The trader's side of the floor, one per signed-in floor session and shared by every window:
// follows the account stream and keeps the account, the quotes, the trail statuses, the bot's
// marks and fills and the contracts; holds the watchlist with its sparklines, the quick ticket
// and the order actions. Notifies on status, contracts, quotes, error text, watchlist and
// sparkline changes; the per-topic values notify one by one. Main thread only.
class AccountFeed : public core::ChangeNotifier {
    Q_OBJECT

  public:
    using Contracts = std::vector<market::SymbolInfo>;
    using Trails = std::shared_ptr<const QHash<QString, broker::TrailStatus>>;
    using Fills = std::shared_ptr<const std::vector<strategy::BotFill>>;

    static constexpr std::chrono::seconds kStaleCheck{5};
    static constexpr std::chrono::seconds kStaleAfter{20};
    static constexpr std::chrono::seconds kReconnectFirst{2};
    static constexpr std::chrono::seconds kReconnectLongest{30};
    static constexpr std::chrono::seconds kContractsRetryFirst{3};
    static constexpr std::chrono::seconds kContractsRetryLongest{60};
    static constexpr std::chrono::seconds kCloseMark{10};
    static constexpr std::chrono::seconds kSparklineReload = Watchlist::kSparklineReload;
    static constexpr int kRecentTrades = 200;

    struct Services {
        api::EndpointCaller& caller;  // the exchange's and the strategy's calls
        std::function<core::Stream<api::AccountFrameWire>()> accountStream;
        core::Stream<bool> connection;  // true when the live session is welcomed, false lost
        FeedPreferences& prefs;
        ContractCatalog& catalog;
        SignInState signIn;
        core::Clock& clock;
        core::RandomSource& random;
        std::function<QString()> makeIdempotencyKey;  // random UUIDs when none
    };
    // The calls, streams and connection of `client`.
    static Services servicesOf(api::Client& client, FeedPreferences& prefs,
                               ContractCatalog& catalog, SignInState signIn, core::Clock& clock,
                               core::RandomSource& random);

    explicit AccountFeed(Services services, QObject* parent = nullptr);
    ~AccountFeed() override;
    AccountFeed(const AccountFeed&) = delete;
    AccountFeed& operator=(const AccountFeed&) = delete;

    // Ends every timer, subscription and wait; answers that arrive later are dropped.
    void dispose();
    bool disposed() const { return disposed_; }

    // Observable values.
    core::Observable<std::shared_ptr<const broker::AccountState>> account;
    core::Observable<std::int64_t> tradesVersion{-1};
    core::Observable<Trails> trails;
    core::Observable<strategy::BotMarks> botMarks;
    core::Observable<bool> botPaused{false};
    core::Observable<Fills> botFills;
    core::Observable<int> closingChanges{0};

    // Alerts for the floor host, delivered as they are published; late listeners miss earlier
    // ones.
    core::Stream<FloorAlert> alerts() const { return alerts_.stream(); }
    core::Stream<bool> connection() const { return services_.connection; }
    // The catalog the feed's contracts come with, for the views over this feed.
    ContractCatalog& catalog() const { return services_.catalog; }

    market::FeedStatus status() const { return status_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    const Contracts& contracts() const { return *contracts_; }
    // The same list, replaced whole when it changes: holders can tell a new one by its address.
    const std::shared_ptr<const Contracts>& sharedContracts() const { return contracts_; }

    // Queries.
    const market::SymbolInfo* infoFor(const QString& symbol) const;
    std::optional<broker::Position> positionFor(const QString& symbol) const;
    std::optional<broker::TrailStatus> trailFor(const QString& symbol) const;
    bool isClosing(const QString& symbol) const;
    bool canReverse(const QString&) const { return true; }
    double pointValueOf(const QString& symbol) const;
    std::optional<double> unrealizedPnl(const broker::Position& position) const;
    std::optional<double> unrealizedPnlPercent(const broker::Position& position) const;

    // Catalog hooks, also called by the symbol desks.
    void catalogEpochSeen(std::int64_t epoch);
    void reloadCatalog(std::int64_t epoch);

    // The watchlist and the sparklines.
    Watchlist& watchlist() { return watchlist_; }
    const Watchlist& watchlist() const { return watchlist_; }

    // Quotes.
    const QHash<QString, WatchQuote>& quotes() const { return quotes_; }
    std::optional<double> markForSymbol(const QString& symbol) const;

    // The quick-ticket values and the auto-trail plan.
    QuickTicket& quickTicket() { return quickTicket_; }
    const QuickTicket& quickTicket() const { return quickTicket_; }

    // The order actions; the only sender of them.
    OrderActions& orders() { return orders_; }

    // A price on the symbol's tick; the account's trades and equity curve.
    double quantize(const QString& symbol, double price) const;
    QCoro::Task<std::vector<broker::TradeRecord>> tradeHistory();
    QCoro::Task<std::vector<EquityPoint>> equityCurve();

    // The trader preferences the feed reads; the main window's chart settings live there too.
    FeedPreferences& prefs() { return services_.prefs; }

    // The exchange endpoint the actions use; the symbol desks read their markets through it.
    api::EndpointExchange& exchange() { return exchange_; }

    QuoteInfo quoteOf(const QString& symbol) const;

  private:
    friend class OrderActions;  // marks closing positions and bot locks, announces alerts

    // Stream, frames and marks (account_feed.cpp).
    QCoro::Task<void> loadContracts();
    QCoro::Task<void> runReload(std::int64_t epoch);
    void setCatalog();
    void onCatalog();
    void scheduleContractsRetry(std::function<void()> retry);
    void subscribe();
    void onFrame(const api::AccountFrameWire& frame, int generation);
    void onDropped(int generation, std::exception_ptr error);
    void onConnection(bool connected);
    void checkStale();
    void setStatus(market::FeedStatus status, bool announce = true);
    void applyQuotes(const api::AccountFrameWire& frame);
    void applyAccount(const api::AccountStateWire& wire);
    void applyTrails(const api::AccountStateWire& wire);
    void updateBotFills();
    QCoro::Task<void> readBotState();
    QCoro::Task<void> loadRecentTrades();
    void startClosing(const broker::Position& position);
    void endClosing(const QString& symbol);
    void settleClosing(const broker::AccountState& state);
    void publish(std::optional<FloorAlert> alert);

    // Preferences.
    void onPrefs();
    void replayEarlyChanges();

    Services services_;
    api::EndpointExchange exchange_;
    api::EndpointStrategy strategy_;
    // Delivered at once, so a listener hears a frame's alerts before its account value changes.
    core::StreamController<FloorAlert> alerts_{{.broadcast = true, .sync = true}};
    FeedAnnouncer announcer_;

    market::FeedStatus status_ = market::FeedStatus::connecting;
    std::optional<QString> loadError_;
    std::shared_ptr<const Contracts> contracts_ = std::make_shared<const Contracts>();
    QHash<QString, int> contractIndex_;
    QHash<QString, WatchQuote> quotes_;
    Watchlist watchlist_{{.prefs = services_.prefs,
                          .exchange = exchange_,
                          .clock = services_.clock,
                          .contracts = contracts_,
                          .life = life_,
                          .changed = [this] { notifyListeners(); }}};
    QuickTicket quickTicket_{services_.prefs};

    std::optional<core::StreamSubscription> accountSubscription_;
    core::StreamSubscription connectionSubscription_;
    core::ListenerList<>::Handle prefsListener_;
    int generation_ = 0;
    bool disposed_ = false;
    std::optional<std::chrono::milliseconds> lastFrameAt_;
    core::Timer reconnectTimer_;
    core::Timer retryTimer_;
    core::Timer staleTimer_;
    core::RetryDelay reconnectDelay_{kReconnectFirst, kReconnectLongest};
    core::RetryDelay contractsDelay_{kContractsRetryFirst, kContractsRetryLongest};
    bool reloadRetryPending_ = false;
    std::optional<std::int64_t> catalogEpoch_;
    bool reloadingCatalog_ = false;

    bool prefsAdopted_ = false;

    std::optional<std::int64_t> lastLiquidationAt_;
    std::vector<api::TradeWire> recentTrades_;
    int tradesRequest_ = 0;
    std::vector<api::PositionWire> lastPositions_;
    // Each position's trail status as last seen.
    QHash<QString, api::TrailStatusWire> trailsSeen_;
    QHash<QString, double> closing_;
    QHash<QString, std::shared_ptr<core::Timer>> closingTimers_;
    QSet<QString> reversing_;

    OrderActions orders_{*this, life_};

    core::LifeToken life_;  // last: dies first
};

}  // namespace pm::app::terminal
