#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "broker/broker_records.h"
#include "broker/exit_legs.h"
#include "chart/chart_intent.h"
#include "chart/chart_style.h"
#include "core/json.h"
#include "core/life_token.h"
#include "core/observable.h"
#include "core/stream.h"
#include "market/market_records.h"
#include "market/timeframe.h"

namespace pm::app::terminal {

class FeedPreferences;
class SymbolDesk;

// A symbol window's own record of its chart: the interval and the style map it last saved.
class DeskChartStore {
  public:
    virtual ~DeskChartStore() = default;
    virtual std::optional<market::Timeframe> interval() const = 0;
    virtual std::optional<core::Json> style() const = 0;
    // Either or both.
    virtual void save(std::optional<market::Timeframe> interval,
                      std::optional<core::Json> style) = 0;
};

// What ties a desk to its chart beyond the bars: the legend (title, quantity chip, trade
// lock), the account's position, working orders and bot fills as chart objects, the stored
// interval and style, and the chart's intents turned into the desk's order actions. The main
// window keeps its chart settings in the trader preferences' "chart" section; a symbol window
// in its own store.
//
// The desk owns the link and calls it at the moments it must act. Main thread only.
class DeskChartLink {
  public:
    static inline const QString kLegendId = QStringLiteral("legend-trade");
    static inline const QString kPositionPrefix = QStringLiteral("position:");
    static inline const QString kOrderPrefix = QStringLiteral("order:");
    static inline const QString kBotFillPrefix = QStringLiteral("bot-fill:");

    // Without a store the settings go to `prefs`' "chart" section.
    DeskChartLink(SymbolDesk& desk, FeedPreferences& prefs, DeskChartStore* store);
    ~DeskChartLink();
    DeskChartLink(const DeskChartLink&) = delete;
    DeskChartLink& operator=(const DeskChartLink&) = delete;

    // Once, from the desk's constructor: listen, adopt the stored chart settings.
    void attach();
    // After a contract became active, before the desk subscribes.
    void activated();
    // After an accepted interval change.
    void intervalChanged();
    // The active contract is listed under another name now (the catalog of another language).
    void renamed();
    // The desk is going; nothing follows.
    void detach();

    // "Crude Oil · 1h · ZLD": the name (the symbol when blank), the interval, the currency.
    static QString legendTitle(const market::SymbolInfo& info, const market::Timeframe& timeframe);
    // The stored style as the chart shows it: a footprint comes back as candles. Throws the
    // style's read error.
    static chart::ChartStylePtr styleOf(const core::Json& map);
    // "bot-fill:CLD:1700000000000:b:101.5"
    static QString botFillId(const QString& symbol, std::int64_t timeMs, bool buy, double price);

    // The "order:" ids drawn by the last sync, with their orders.
    const std::map<QString, broker::WorkingOrder>& linedOrders() const { return linedOrders_; }

  private:
    void onAccount();
    void syncChart(const broker::AccountState& state);
    void syncPosition(const QString& symbol, const std::optional<broker::Position>& position,
                      const std::optional<broker::PositionExits>& exits);
    void syncOrders(const QString& symbol, const broker::AccountState& state,
                    const std::optional<broker::PositionExits>& exits);
    void syncBotFills();
    void onQuickQty();
    void syncGhostTicks();
    void setLegend();
    void onIntent(const chart::ChartIntent& intent);
    void onPrefs();
    void adoptStored();
    void saveInterval();
    void saveStyle();
    void restoreStyle(const core::Json& map);
    // Awaits the desk action of a drag the chart shows already; true when the action failed
    // and this link still stands to put the chart back as the account has it.
    QCoro::Task<bool> mustPutBack(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> moveOrder(QString lineId, double price);
    QCoro::Task<void> dragBracket(broker::Position position, chart::BracketDragged intent);
    // Starts a desk action nobody waits for; its failure was reported by the action wrapper.
    void start(QCoro::Task<void> action);
    bool gone() const;

    SymbolDesk& desk_;
    FeedPreferences& prefs_;
    DeskChartStore* store_;
    std::map<QString, broker::WorkingOrder> linedOrders_;
    bool prefsAdopted_ = false;
    // Set while a stored interval is applied at construction: it is not saved back.
    bool adopting_ = false;
    bool detached_ = false;
    std::vector<core::ListenerList<>::Handle> listeners_;
    core::StreamSubscription intents_;

    core::LifeToken life_;  // last: dies first
};

}  // namespace pm::app::terminal
