#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QString>
#include <QStringView>

#include "api/generated/records.h"
#include "broker/trail_plan.h"

namespace pm::broker {

enum class OrderSide { buy, sell };
enum class OrderType { market, limit, stop };
// Every order the account holds is working.
enum class OrderStatus { working };

QString orderSideName(OrderSide side);
QString orderTypeName(OrderType type);
// The server's side text: "sell" is a sell, anything else a buy.
OrderSide orderSideFromServer(QStringView text);
// The server's kind text: "limit", "stop", anything else a market order.
OrderType orderTypeFromServer(QStringView text);

// An open position; qty is signed (above 0 long, below 0 short).
struct Position {
    QString symbol;
    double qty = 0.0;
    double avgPrice = 0.0;
    double unrealizedPnl = 0.0;
    std::optional<double> takeProfit;
    std::optional<double> stopLoss;

    friend bool operator==(const Position&, const Position&) = default;
};

// A resting order. price is the limit or stop price, 0 when the server gives none (market
// orders). bracket: the order is a take-profit or stop-loss leg of a position.
struct WorkingOrder {
    QString id;
    QString symbol;
    OrderSide side = OrderSide::buy;
    OrderType type = OrderType::market;
    double qty = 0.0;
    double price = 0.0;
    OrderStatus status = OrderStatus::working;
    bool bracket = false;

    friend bool operator==(const WorkingOrder&, const WorkingOrder&) = default;
};

// The trader's account as of one account frame; a new state replaces the old one.
struct AccountState {
    std::vector<Position> positions;   // the mapping leaves out flat positions
    std::vector<WorkingOrder> orders;  // in the server's order
    double cash = 0.0;
    double freeMargin = 0.0;  // equity − margin used
    double dayRealized = 0.0;
    double dayFees = 0.0;
    double equity = 0.0;
    double marginUsed = 0.0;

    // The first position of the symbol whose quantity is not 0.
    std::optional<Position> positionFor(QStringView symbol) const;
};

// One closed round trip.
struct TradeRecord {
    QString symbol;
    bool long_ = true;  // the server's side was "long"
    double qty = 0.0;
    double entryPrice = 0.0;
    std::int64_t closedAtMs = 0;
    double exitPrice = 0.0;
    double pnl = 0.0;
    double fees = 0.0;
    std::optional<QString> tag;  // a bot's trade carries "strategy:..."
    bool liquidation = false;

    bool isStrategyTrade() const { return tag && tag->startsWith(QStringLiteral("strategy:")); }
};

enum class TrailPhase { armed, trailing, paused };

QString trailPhaseName(TrailPhase phase);
// The phase whose name equals the server's text; armed for any other text.
TrailPhase trailPhaseFromServer(QStringView text);

// The server's state of a position's automatic trailing stop.
struct TrailStatus {
    TrailPlan plan;
    TrailPhase phase = TrailPhase::armed;
    std::optional<double> atr;   // the average true range the server uses
    std::optional<double> best;  // the best price since the trail armed
    // The last refusal of a stop move; the account mapping sets only code and long_.
    std::optional<api::OrderRejectedException> rejection;

    // The plan of the server's JSON text; TrailPlan::usableStandard() when the text is not a
    // JSON object that reads as a plan.
    static TrailPlan planFromServer(const QString& planJson);
};

// The validation problem of a server refusal, by name; invalidPlan for any other.
TrailProblem trailProblemFromWire(api::TrailProblemWire wire);

// The error of the broker layer: a refused or failed order action. The message is already
// translated for the user. outcomeUnknown: the call timed out or its transport failed, so the
// server may have acted on it.
class BrokerException : public std::runtime_error {
  public:
    explicit BrokerException(QString message, bool outcomeUnknown = false)
        : std::runtime_error(message.toStdString()),
          message_(std::move(message)),
          outcomeUnknown_(outcomeUnknown) {}

    const QString& message() const { return message_; }
    bool outcomeUnknown() const { return outcomeUnknown_; }

  private:
    QString message_;
    bool outcomeUnknown_ = false;
};

}  // namespace pm::broker
