#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>

#include "api/generated/records.h"
#include "floor_server/strategy_engine.h"

namespace pm::floor {

struct FloorState;

// A saved text checked against the floor's catalog, its universe resolved; none when it no
// longer checks (a contract it names was delisted).
std::shared_ptr<const CompiledStrategy> compileStrategy(const FloorState& state, int version,
                                                        const QString& text);

// The contracts a universe ranges over: the listed ones, in code-unit order.
std::vector<QString> resolveUniverse(const FloorState& state,
                                     const strategy_language::StrategyUniverse& universe);

// A floor bar (whole ticks) in price units, each price the nearest to its whole ticks as the
// floor writes prices (20,381 ticks of 0.1 are 2,038.1, not 2,038.1000000000001).
MinuteBar minuteBarOf(const api::PbBar& bar, double tickSize);

// The floor's bars that the strategy reads at `nowMs`: its lookback on every timeframe, and
// back to the entry of every position it holds.
StrategyBars liveBars(const FloorState& state, const CompiledStrategy& strategy,
                      const TraderBot& bot, std::int64_t nowMs);

// The bot's broker on the floor: its orders are the trader's own, tagged "strategy:v<N>".
class LiveBroker final : public StrategyBroker {
  public:
    LiveBroker(FloorState& state, QUuid trader, std::int64_t nowMs)
        : state_(state), trader_(trader), nowMs_(nowMs) {}
    double equity() const override;
    std::optional<double> price(const QString& symbol) const override;
    double tickSize(const QString& symbol) const override;
    std::int64_t held(const QString& symbol) const override;
    double entryPrice(const QString& symbol) const override;
    bool traderHolds(const QString& symbol) const override;
    std::optional<Terms> terms(const QString& symbol) const override;
    double accountEquity() const override;
    double marginInUse() const override;
    std::optional<Closed> closedWithoutBot(const QString& symbol,
                                           std::int64_t sinceMs) const override;
    std::optional<QString> order(const QString& symbol, std::int64_t signedQty,
                                 int version) override;
    void setStop(const QString& symbol, std::optional<double> level) override;
    void setEntryStop(const QString& symbol, double distance) override;
    void setTrail(const QString& symbol, const broker::TrailPlan& plan) override;

  private:
    FloorState& state_;
    QUuid trader_;
    std::int64_t nowMs_;
};

QString strategyTag(int version);

// What the strategy methods do to the trader's bot; each throws the endpoint's refusal
// (StrategyRefusedException) when it cannot.
void startBot(FloorState& state, const QUuid& trader, std::int64_t nowMs);
void pauseBot(FloorState& state, const QUuid& trader, std::int64_t nowMs);
void stopBot(FloorState& state, const QUuid& trader, bool closePositions, std::int64_t nowMs);
// The holdings of the trader's running, paused or stopping bot reconciled with its fills: those
// that went without the bot (its stop leg, a liquidation, a delisting) are dropped with their
// event at the closing fill, so that the bot never counts the trader's own later position there
// as its own. The floor calls it as such fills happen.
void reconcileBot(FloorState& state, const QUuid& trader, std::int64_t nowMs);
// The exchange liquidated the trader's account: a running bot pauses until the trader starts it
// again.
void pauseBotForLiquidation(FloorState& state, const QUuid& trader, std::int64_t nowMs);
// A rebalance now; the pending version takes over. Counts toward the rebalances by hand.
void rebalanceBotNow(FloorState& state, const QUuid& trader, std::int64_t nowMs);
// Refuses rateLimited past the rebalances by hand an hour.
void requireManualRebalance(TraderBot& bot, std::int64_t nowMs);

// Every running bot's minute, once per minute of the floor's clock.
void runBots(FloorState& state, std::int64_t nowMs);

}  // namespace pm::floor
