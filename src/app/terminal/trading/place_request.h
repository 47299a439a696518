#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

#include "api/generated/records.h"
#include "broker/broker_records.h"
#include "market/market_records.h"

namespace pm::app::terminal::trading {

// The contract an order is for, as the window knows it.
struct OrderContract {
    // The window's contract; none before one is chosen.
    std::optional<market::SymbolInfo> active;
    // The catalog's entry for that symbol, whose tick the prices are rounded to; none once the
    // contract left the catalog.
    std::optional<market::SymbolInfo> listed;
    // The bot holds the symbol.
    bool managedByBot = false;
};

// The window's touch when the order goes.
struct OrderTouch {
    std::optional<double> bid;
    std::optional<double> ask;
    double last = 0.0;  // 0 before the first print
};

// An order as the ticket or the chart asks for it.
struct TicketOrder {
    broker::OrderSide side = broker::OrderSide::buy;
    broker::OrderType type = broker::OrderType::market;
    double quantity = 0.0;  // rounded half away from zero
    std::optional<double> limitPrice;
    std::optional<double> stopPrice;
    std::int64_t takeProfitTicks = 0;  // below 1: no take profit
    std::int64_t stopLossTicks = 0;    // below 1: no stop loss
};

enum class PlaceRefusalKind {
    noContract,
    managedByBot,
    qtyBelowOne,
    stopNeedsPrice,
    limitNeedsPrice,
    noReferencePrice,
};

// Why an order is not sent, with the text the trader reads.
struct PlaceRefusal {
    PlaceRefusalKind kind;
    QString message;
};

using PlaceOutcome = std::variant<api::ExchangePlaceRequest, PlaceRefusal>;

// The request that places `order`, or why it cannot go. A limit or stop order keeps its own
// price; the brackets are set off that price, else off the side's touch (market orders), else
// off the last price. Every price is rounded to the listed contract's tick. The server judges
// the rest (the position limit, a symbol no longer traded).
PlaceOutcome placeRequestOf(const OrderContract& contract, const OrderTouch& touch,
                            const TicketOrder& order);

// `price` rounded to the tick of `info` (0.01 with 2 decimals without a contract or a usable
// tick), halves away from zero, written with the contract's decimals so no noise is left.
double quantizedPrice(const market::SymbolInfo* info, double price);

// Names an order by its intent, for a retry after an unknown outcome: a market order's brackets
// follow the touch, so a second press of the same order must name the same action.
QString placeFingerprint(const std::optional<QString>& symbol, const TicketOrder& order);

}  // namespace pm::app::terminal::trading
