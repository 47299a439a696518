#pragma once

#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"

namespace pm::app::strategy {

// True when the tag marks the bot's work: it begins with "strategy:". False for none.
bool isStrategyTag(const std::optional<QString>& tag);

// Which symbols, positions and orders of the account belong to the trader's bot. Symbols the bot
// holds or works an order on are locked against manual trading. An immutable value: equal when
// the four sets are equal as sets, whatever their order of insertion.
class BotMarks {
  public:
    BotMarks() = default;
    BotMarks(QSet<QString> locked, QSet<QString> held, QSet<QString> botOrders,
             QSet<QString> takeProfits);

    // The marks of one account snapshot.
    static BotMarks of(const api::AccountStateWire& account);

    // These marks with one more locked symbol; a copy equal to these when it is locked already.
    BotMarks lock(const QString& symbol) const;

    bool locks(const std::optional<QString>& symbol) const;
    bool holds(const QString& symbol) const { return held_.contains(symbol); }
    bool placed(const QString& orderId) const { return botOrders_.contains(orderId); }
    bool locksAny() const { return !locked_.isEmpty(); }

    const QSet<QString>& locked() const { return locked_; }
    const QSet<QString>& held() const { return held_; }
    const QSet<QString>& botOrders() const { return botOrders_; }
    // Every take-profit order of the account, the bot's or not.
    const QSet<QString>& takeProfits() const { return takeProfits_; }

    friend bool operator==(const BotMarks&, const BotMarks&) = default;

  private:
    QSet<QString> locked_;
    QSet<QString> held_;
    QSet<QString> botOrders_;
    QSet<QString> takeProfits_;
};

// Combines an order-independent hash of each set, so equal marks hash equally.
size_t qHash(const BotMarks& marks, size_t seed = 0);

// One fill of the bot.
struct BotFill {
    bool buy = false;
    double price = 0.0;
    double quantity = 0.0;  // never negative
    QString symbol;
    std::int64_t timeMs = 0;

    friend bool operator==(const BotFill&, const BotFill&) = default;
};

// The bot's fills: both ends of each bot trade and the open lots of its positions, quantities
// summed per symbol, time, price and side, sorted by time (equal times in no set order).
std::vector<BotFill> botFillsOf(const std::vector<api::TradeWire>& trades,
                                const std::vector<api::PositionWire>& positions);

}  // namespace pm::app::strategy
