#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/chart_tape.h"
#include "app/terminal/symbol_desk/desk_chart_link.h"
#include "broker/broker_records.h"
#include "broker/trail_plan.h"
#include "chart/chart_controller.h"
#include "chart/chart_intent.h"
#include "core/clock.h"
#include "core/life_token.h"
#include "core/observable.h"
#include "core/random.h"
#include "core/retry_delay.h"
#include "core/stream.h"
#include "market/bar_series.h"
#include "market/market_records.h"
#include "market/timeframe.h"

namespace pm::app::terminal {

// The day's high, low and volume as the market stream reports them.
struct DayStats {
    double high = 0.0;
    double low = 0.0;
    std::int64_t volume = 0;
    friend bool operator==(const DayStats&, const DayStats&) = default;
};

// The per-window trading state: one contract's market stream (touch, book, prints, day figures,
// minute bars), the chart tape and bar series its chart shows, the interval's history, one
// status and one error text for the window, and every account action of the window, forwarded
// to the session's feed. Notifies when the contract, the stream state, the prices or the
// history state change. Main thread only.
class SymbolDesk : public core::ChangeNotifier {
    Q_OBJECT

  public:
    static constexpr int kMaxPrints = 200;
    static constexpr int kHistoryLimit = 2200;
    static constexpr int kDayPathMinutes = 5;
    static constexpr int kDayPathLimit = 288;
    static constexpr int kAtrBars = 500;
    static constexpr std::chrono::seconds kStaleCheck{5};
    static constexpr std::chrono::seconds kStaleAfter{20};
    static constexpr std::chrono::seconds kResubscribeFirst{2};
    static constexpr std::chrono::seconds kResubscribeLongest{30};
    static constexpr std::chrono::seconds kHistoryRetryFirst{3};
    static constexpr std::chrono::seconds kHistoryRetryLongest{60};

    using FloorStream = std::function<core::Stream<api::MarketFrameWire>(const QString& symbol)>;

    struct Services {
        AccountFeed& feed;
        // The contract's market frames; the feed's exchange stream when none.
        FloorStream floorStream;
        // Who is signed in, for the session-over rule of a dropped stream.
        SignInState signIn;
        core::Clock& clock;
        core::RandomSource& random;
        // A symbol window's record of its chart settings; the main window keeps them in the
        // trader preferences when none.
        DeskChartStore* chartStore = nullptr;
    };

    SymbolDesk(Services services, QString symbol, QObject* parent = nullptr);
    ~SymbolDesk() override;
    SymbolDesk(const SymbolDesk&) = delete;
    SymbolDesk& operator=(const SymbolDesk&) = delete;

    void dispose();
    bool disposed() const { return disposed_; }

    // --- Contract, stream and history (symbol_desk.cpp) ---
    QCoro::Task<void> selectSymbol(QString symbol);
    QCoro::Task<void> setTimeframe(market::Timeframe timeframe);
    market::FeedStatus status() const;
    std::optional<QString> loadError() const;
    // Today's 5-minute closes of the active contract, oldest first.
    QCoro::Task<std::vector<double>> dayPath();

    AccountFeed& feed() const { return services_.feed; }
    core::Clock& clock() const { return services_.clock; }
    chart::ChartController& chart() { return chart_; }
    const std::shared_ptr<market::BarSeries>& series() const { return series_; }
    const ChartTape& tape() const { return tape_; }
    // Notifies when the desk or its feed does; made on first use.
    core::ChangeNotifier& market();

    const std::optional<market::SymbolInfo>& contract() const { return contract_; }
    const market::Timeframe& timeframe() const { return timeframe_; }
    double last() const { return last_; }
    std::optional<double> bid() const { return bid_; }
    std::optional<double> ask() const { return ask_; }
    const std::optional<DayStats>& dayStats() const { return dayStats_; }
    // Wall-clock arrival of the last market frame, epoch milliseconds.
    std::optional<std::int64_t> lastFrameAt() const { return lastFrameAt_; }
    // The same arrival on the monotonic clock, for ages that a clock set back cannot upset.
    std::optional<std::chrono::milliseconds> lastFrameMonotonic() const {
        return lastFrameMonotonic_;
    }
    bool historyLoading() const { return historyLoading_; }

    core::Observable<std::optional<QString>> activeSymbol;
    core::Observable<std::shared_ptr<const market::OrderBook>> book;
    core::Observable<std::shared_ptr<const std::vector<market::TradePrint>>> prints{
        std::make_shared<const std::vector<market::TradePrint>>()};

    // --- Orders and account actions (symbol_desk_orders.cpp) ---
    struct Prices {
        std::optional<double> limitPrice;
        std::optional<double> stopPrice;
        // Names the order for a retry after an unknown outcome; derived from the order when none.
        std::optional<QString> fingerprint;
    };
    QCoro::Task<void> submitTicket(broker::OrderSide side, std::int64_t stopLossTicks,
                                   std::int64_t takeProfitTicks, broker::OrderType type,
                                   double quantity, Prices prices);
    double marketableLimit(broker::OrderSide side) const;
    QCoro::Task<void> setTrail(QString symbol, std::optional<broker::TrailPlan> plan);
    broker::TrailPlan armable(broker::TrailPlan plan) const;
    std::optional<double> chartAtr(int length) const;
    std::optional<double> markForSymbol(const QString& symbol) const;
    std::optional<double> unrealizedPnl(const broker::Position& position) const;
    std::optional<double> unrealizedPnlPercent(const broker::Position& position) const;
    bool canReverse(const QString& symbol) const { return services_.feed.canReverse(symbol); }

    std::int64_t quickQty() const { return services_.feed.quickTicket().quickQty(); }
    void setQuickQty(std::int64_t qty) { services_.feed.quickTicket().setQuickQty(qty); }
    std::int64_t quickTpTicks() const;
    std::int64_t quickSlTicks() const;
    void setQuickTpTicks(std::int64_t ticks) {
        services_.feed.quickTicket().setQuickTpTicks(ticks);
    }
    void setQuickSlTicks(std::int64_t ticks) {
        services_.feed.quickTicket().setQuickSlTicks(ticks);
    }
    broker::TrailPlan trailPlan() const;
    void setTrailPlan(const broker::TrailPlan& plan) {
        services_.feed.quickTicket().setTrailPlan(plan);
    }

    QCoro::Task<void> flatten(QString symbol) {
        return services_.feed.orders().flatten(std::move(symbol));
    }
    QCoro::Task<void> reverse(QString symbol) {
        return services_.feed.orders().reverse(std::move(symbol));
    }
    QCoro::Task<void> cancelOrder(QString id) {
        return services_.feed.orders().cancelOrder(std::move(id));
    }
    QCoro::Task<void> cancelOrders(std::vector<broker::WorkingOrder> orders) {
        return services_.feed.orders().cancelOrders(std::move(orders));
    }
    QCoro::Task<void> moveOrder(QString id, double price) {
        return services_.feed.orders().moveOrder(std::move(id), price);
    }
    QCoro::Task<void> moveBracket(QString symbol, chart::BracketKind kind, double price) {
        return services_.feed.orders().moveBracket(std::move(symbol), kind, price);
    }
    QCoro::Task<void> removeBracket(QString symbol, chart::BracketKind kind) {
        return services_.feed.orders().removeBracket(std::move(symbol), kind);
    }
    QCoro::Task<void> pauseBot() { return services_.feed.orders().pauseBot(); }
    QCoro::Task<std::vector<broker::TradeRecord>> tradeHistory() {
        return services_.feed.tradeHistory();
    }
    QCoro::Task<std::vector<EquityPoint>> equityCurve() { return services_.feed.equityCurve(); }
    bool isClosing(const QString& symbol) const { return services_.feed.isClosing(symbol); }
    bool isClosingRow(const broker::Position& position) const {
        return services_.feed.isClosing(position.symbol);
    }
    std::optional<broker::TrailStatus> trailFor(const QString& symbol) const {
        return services_.feed.trailFor(symbol);
    }

    // The feed's notifiers under the desk's names.
    auto& account() { return services_.feed.account; }
    auto& trails() { return services_.feed.trails; }
    auto& botMarks() { return services_.feed.botMarks; }
    auto& botPaused() { return services_.feed.botPaused; }
    auto& tradesVersion() { return services_.feed.tradesVersion; }
    auto& closingChanges() { return services_.feed.closingChanges; }
    auto& quickQtyListenable() { return services_.feed.quickTicket().quickQtyListenable; }
    auto& trailPlanListenable() { return services_.feed.quickTicket().trailPlanListenable; }

  private:
    class Market;

    // Stream (symbol_desk.cpp).
    void onFeed();
    void activate(const market::SymbolInfo& info);
    void subscribe();
    void checkStale();
    void onDropped(int generation, std::exception_ptr error);
    void onConnection(bool connected);
    void onFrame(const api::MarketFrameWire& frame, int generation);
    void onDelisted(std::int64_t epoch);
    void applyTouch(const api::MarketFrameWire& frame);
    void addPrints(const QString& symbol, const std::vector<api::PrintWire>& wire, bool snapshot);
    void applyBar(const market::Bar& bar);
    void rebuildSeries(const std::vector<market::Bar>& bars);
    // History (symbol_desk.cpp).
    void startHistory(TapeRequest request, bool retry = false);
    QCoro::Task<void> loadHistory(TapeRequest request, bool retry);
    void notify() { notifyListeners(); }

    // Orders (symbol_desk_orders.cpp).
    double tickOrDefault() const;

    Services services_;
    chart::ChartController chart_;
    std::unique_ptr<Market> market_;
    std::shared_ptr<market::BarSeries> series_ = std::make_shared<market::BarSeries>();
    ChartTape tape_;

    std::optional<core::StreamSubscription> marketSubscription_;
    core::StreamSubscription connectionSubscription_;
    std::vector<core::ListenerList<>::Handle> feedListeners_;
    core::Timer reconnectTimer_;
    core::Timer historyRetryTimer_;
    core::Timer staleTimer_;
    core::RetryDelay resubscribeDelay_{kResubscribeFirst, kResubscribeLongest};
    core::RetryDelay historyDelay_{kHistoryRetryFirst, kHistoryRetryLongest};

    bool historyLoading_ = false;
    int generation_ = 0;
    bool disposed_ = false;
    // The generation whose first frame reset the resubscribe back-off.
    int liveGeneration_ = 0;
    std::optional<QString> wantedSymbol_;
    std::optional<market::SymbolInfo> contract_;
    market::Timeframe timeframe_{market::IntervalUnit::minute, 1};
    const AccountFeed::Contracts* seenContracts_ = nullptr;
    bool seenOnce_ = false;
    std::optional<QString> seenFeedError_;
    market::FeedStatus streamStatus_ = market::FeedStatus::connecting;
    std::optional<QString> streamError_;
    std::optional<QString> historyError_;
    std::optional<std::int64_t> lastFrameAt_;
    std::optional<std::chrono::milliseconds> lastFrameMonotonic_;
    std::optional<DayStats> dayStats_;
    double last_ = 0.0;
    std::optional<double> bid_;
    std::optional<double> ask_;

    std::unique_ptr<DeskChartLink> link_;

    core::LifeToken life_;  // last: dies first
};

}  // namespace pm::app::terminal
