/*
 * Turns a trading ticket into an exchange request or a refusal with a translated message, and
 * builds the text that identifies the same ticket. Checks run in a fixed order, and the first that
 * fails decides the refusal: contract, bot lock, quantity, the order's own price, then a reference
 * price for the brackets. Request and fingerprint round the quantity through the same helper and
 * so agree on it. Prices in the request are quantized, while the fingerprint keeps them as
 * entered. Nothing here holds state between calls.
 */
#include "app/terminal/trading/place_request.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "core/number_text.h"

namespace pm::app::terminal::trading {

namespace {

constexpr double kDefaultTick = 0.01;
constexpr int kDefaultDecimals = 2;
// Whole quantities beyond this are no order anyone means; keeps the cast defined.
constexpr double kLargestQty = 9.0e15;

// A price the ticket gave: a finite number above 0, else none.
std::optional<double> usablePrice(const std::optional<double>& price) {
    // The finite test is needed beside the comparison, because infinity is also above 0.
    if (price && std::isfinite(*price) && *price > 0.0) {
        return price;
    }
    return std::nullopt;
}

QString priceKey(const std::optional<double>& price) {
    // Seventeen significant digits tell any two different doubles apart, so the smallest price
    // change gives another key. The dash keeps a missing price distinct from 0.
    return price ? QString::number(*price, 'g', 17) : QStringLiteral("-");
}

// Half away from zero; NaN and infinities give 0, which no check lets through.
double roundedQty(double quantity) {
    if (!std::isfinite(quantity)) {
        return 0.0;
    }
    // Gives 3 for 2.5 and 0 for 0.4. Negative values stay negative and are left for the quantity
    // check to refuse.
    return std::min(std::round(quantity), kLargestQty);
}

PlaceRefusal refusal(PlaceRefusalKind kind, QString message) {
    return PlaceRefusal{.kind = kind, .message = std::move(message)};
}

}  // namespace

PlaceOutcome placeRequestOf(const OrderContract& contract, const OrderTouch& touch,
                            const TicketOrder& order) {
    const auto& floor = i18n::t().floor;
    if (!contract.active) {
        return refusal(PlaceRefusalKind::noContract, floor.noContract());
    }
    const QString& symbol = contract.active->symbol;
    if (contract.managedByBot) {
        return refusal(PlaceRefusalKind::managedByBot, i18n::t().errors.order.managedByStrategy());
    }
    const double qty = roundedQty(order.quantity);
    // Tests the rounded quantity: 0.5 has become 1 and passes, 0.49 has become 0 and is refused.
    if (!(qty >= 1.0)) {
        return refusal(PlaceRefusalKind::qtyBelowOne, floor.qtyAtLeastOne());
    }
    // Stays empty for an order that is neither stop nor limit, and the request then carries no
    // price.
    std::optional<double> own;
    if (order.type == broker::OrderType::stop) {
        own = usablePrice(order.stopPrice);
        if (!own) {
            return refusal(PlaceRefusalKind::stopNeedsPrice, floor.stopNeedsPrice());
        }
    } else if (order.type == broker::OrderType::limit) {
        own = usablePrice(order.limitPrice);
        if (!own) {
            return refusal(PlaceRefusalKind::limitNeedsPrice, floor.limitNeedsPrice());
        }
    }
    const bool buying = order.side == broker::OrderSide::buy;
    // The price the brackets are measured from: the order's own, else for a market order the side
    // it would trade against, else the last price.
    std::optional<double> reference = own;
    if (!reference && order.type == broker::OrderType::market) {
        reference = buying ? touch.ask : touch.bid;
    }
    if (!reference && touch.last > 0.0) {
        reference = touch.last;
    }
    const bool withTakeProfit = order.takeProfitTicks >= 1;
    const bool withStopLoss = order.stopLossTicks >= 1;
    // Only brackets need a reference, so a market order without them goes through even when no
    // quote has arrived.
    if (!reference && (withTakeProfit || withStopLoss)) {
        return refusal(PlaceRefusalKind::noReferencePrice, floor.noPriceFor({.symbol = symbol}));
    }

    // The brackets' distance is in the window's ticks; the prices land on the listed ones.
    const double tick = contract.active->tickSize > 0.0 ? contract.active->tickSize : kDefaultTick;
    const market::SymbolInfo* listed = contract.listed ? &*contract.listed : nullptr;
    // Flips the brackets for a sell. From 100 with a tick of 0.01, 40 ticks of profit and 20 of
    // stop give 100.40 and 99.80 for a buy, 99.60 and 100.20 for a sell.
    const double g = buying ? 1.0 : -1.0;
    // Dereferences the reference unchecked, so it may be called only for a requested bracket; the
    // refusal above guarantees a value in that case.
    auto offset = [&](std::int64_t ticks, double direction) {
        return quantizedPrice(listed,
                              *reference + direction * g * static_cast<double>(ticks) * tick);
    };
    return api::ExchangePlaceRequest{
        .symbol = symbol,
        .side = broker::orderSideName(order.side),
        .kind = broker::orderTypeName(order.type),
        .qty = static_cast<std::int64_t>(qty),
        .price = own ? std::optional(quantizedPrice(listed, *own)) : std::nullopt,
        .takeProfit =
            withTakeProfit ? std::optional(offset(order.takeProfitTicks, 1.0)) : std::nullopt,
        .stopLoss = withStopLoss ? std::optional(offset(order.stopLossTicks, -1.0)) : std::nullopt,
    };
}

// Moves a price to the nearest multiple of the tick. With a tick of 0.25 and 2 decimals, 101.37 is
// 405.48 steps, rounds to 405 and gives 101.25. Without a listing the defaults apply.
double quantizedPrice(const market::SymbolInfo* info, double price) {
    double tick = info ? info->tickSize : kDefaultTick;
    // NaN needs its own test, since it compares false with everything and would slip past the
    // second condition.
    if (std::isnan(tick) || tick <= 0.0) {
        tick = kDefaultTick;
    }
    const int decimals = info ? info->decimals : kDefaultDecimals;
    const double steps = std::round(price / tick);  // halves away from zero
    const double product = steps * tick;
    // Infinity and NaN are handed back as they are, before the conversion to decimal text.
    if (!std::isfinite(product)) {
        return product;
    }
    // Written with the decimals and read back, so no floating-point noise is left.
    return QString::fromStdString(core::doubleToFixedString(product, std::clamp(decimals, 0, 20)))
        .toDouble();
}

QString placeFingerprint(const std::optional<QString>& symbol, const TicketOrder& order) {
    return QStringList{QStringLiteral("place"),
                       symbol.value_or(QString()),
                       broker::orderSideName(order.side),
                       broker::orderTypeName(order.type),
                       QString::number(roundedQty(order.quantity), 'f', 0),
                       priceKey(order.limitPrice),
                       priceKey(order.stopPrice),
                       QString::number(order.takeProfitTicks),
                       QString::number(order.stopLossTicks)}
        .join(u':');
}

}  // namespace pm::app::terminal::trading
