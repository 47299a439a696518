#pragma once

// The short order texts of the phone's cards, rows and sheets, the phone's order of the working
// orders, and the kind of a bracket leg. Widget-free.

#include <QString>

#include <optional>
#include <vector>

#include "broker/broker_records.h"
#include "chart/chart_intent.h"

namespace pm::app::i18n {
class Translations;
}

namespace pm::app::phone {

// The account's working orders as the phone lists them: the plain orders in the account's
// order, then the bracket legs by symbol (code units), a symbol's stop-loss legs first.
std::vector<broker::WorkingOrder> phoneOrders(const broker::AccountState& state);

// A bracket leg's kind: a stop leg is the stop loss, any other leg the take profit; none for an
// ordinary order.
std::optional<chart::BracketKind> legKindOf(const broker::WorkingOrder& order);

// One line of an order row: "Buy 3", "Buy 3 Limit", "Buy 3 @ 101.50", "Buy 3 Limit @ 101.50".
QString phoneOrderDetail(const i18n::Translations& t, const std::optional<QString>& price,
                         const QString& quantity, const QString& side,
                         const std::optional<QString>& type);

// "Buy" or "Sell", "Market", "Limit" or "Stop", "stop loss" or "take profit", in the current
// language.
QString orderSideLabel(broker::OrderSide side);
QString orderTypeLabel(broker::OrderType type);
QString legLabel(chart::BracketKind kind);

// "Long 3" or "Short 3" with the size text.
QString phonePositionSide(const i18n::Translations& t, bool isLong, const QString& size);

}  // namespace pm::app::phone
