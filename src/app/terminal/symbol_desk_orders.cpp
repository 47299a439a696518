// The symbol desk's order and account actions and the price-driven defaults.

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/symbol_desk.h"

namespace pm::app::terminal {

namespace {

constexpr double kDefaultTick = 0.01;
constexpr std::int64_t kTakeProfitTicks = 40;
constexpr std::int64_t kStopLossTicks = 20;
// Whole quantities beyond this are no order anyone means; keeps the cast defined.
constexpr double kLargestQty = 9.0e15;

// A price the ticket gave: a finite number above 0, else none.
std::optional<double> usablePrice(const std::optional<double>& price) {
    if (price && std::isfinite(*price) && *price > 0.0) {
        return price;
    }
    return std::nullopt;
}

QString priceKey(const std::optional<double>& price) {
    return price ? QString::number(*price, 'g', 17) : QStringLiteral("-");
}

// Half away from zero; NaN and infinities give 0, which no check lets through.
double roundedQty(double quantity) {
    if (!std::isfinite(quantity)) {
        return 0.0;
    }
    return std::min(std::round(quantity), kLargestQty);
}

}  // namespace

QCoro::Task<void> SymbolDesk::submitTicket(broker::OrderSide side, std::int64_t stopLossTicks,
                                           std::int64_t takeProfitTicks, broker::OrderType type,
                                           double quantity, Prices prices) {
    const std::optional<QString> symbol = activeSymbol.value();
    // The intent, not the request: a market order's brackets follow the touch, so a second
    // press of the same order after a time-out must name the same action.
    QString fingerprint = prices.fingerprint.value_or(QStringList{
        QStringLiteral("place"), symbol.value_or(QString()), broker::orderSideName(side),
        broker::orderTypeName(type), QString::number(roundedQty(quantity), 'f', 0),
        priceKey(prices.limitPrice), priceKey(prices.stopPrice), QString::number(takeProfitTicks),
        QString::number(stopLossTicks)}
                                                          .join(u':'));
    AccountFeed::Action<void> place = [this, side, stopLossTicks, takeProfitTicks, type, quantity,
                                       prices](api::CallOptions options) {
        return placeChecked(side, stopLossTicks, takeProfitTicks, type, quantity, prices,
                            std::move(options));
    };
    // Named, not a temporary inside the co_await (g++ 12 would destroy it twice).
    const ActOptions voiced{.sayRefusal = true, .symbol = symbol};
    co_await services_.feed.act<void>(std::move(fingerprint), std::move(place), voiced);
}

QCoro::Task<void> SymbolDesk::placeChecked(broker::OrderSide side, std::int64_t stopLossTicks,
                                           std::int64_t takeProfitTicks, broker::OrderType type,
                                           double quantity, Prices prices,
                                           api::CallOptions options) {
    const auto& floor = i18n::t().floor;
    if (!contract_) {
        throw broker::BrokerException(floor.noContract());
    }
    const QString symbol = contract_->symbol;
    if (services_.feed.botMarks.value().locks(symbol)) {
        throw broker::BrokerException(i18n::t().errors.order.managedByStrategy());
    }
    const double qty = roundedQty(quantity);
    if (!(qty >= 1.0)) {
        throw broker::BrokerException(floor.qtyAtLeastOne());
    }
    std::optional<double> own;
    if (type == broker::OrderType::stop) {
        own = usablePrice(prices.stopPrice);
        if (!own) {
            throw broker::BrokerException(floor.stopNeedsPrice());
        }
    } else if (type == broker::OrderType::limit) {
        own = usablePrice(prices.limitPrice);
        if (!own) {
            throw broker::BrokerException(floor.limitNeedsPrice());
        }
    }
    const bool buying = side == broker::OrderSide::buy;
    std::optional<double> reference = own;
    if (!reference && type == broker::OrderType::market) {
        reference = buying ? ask_ : bid_;
    }
    if (!reference && last_ > 0.0) {
        reference = last_;
    }
    const bool withTakeProfit = takeProfitTicks >= 1;
    const bool withStopLoss = stopLossTicks >= 1;
    if (!reference && (withTakeProfit || withStopLoss)) {
        throw broker::BrokerException(floor.noPriceFor({.symbol = symbol}));
    }

    const double tick = tickOrDefault();
    const double g = buying ? 1.0 : -1.0;
    AccountFeed& feed = services_.feed;
    api::ExchangePlaceRequest request{
        .symbol = symbol,
        .side = broker::orderSideName(side),
        .kind = broker::orderTypeName(type),
        .qty = static_cast<std::int64_t>(qty),
        .price = own ? std::optional(feed.quantize(symbol, *own)) : std::nullopt,
        .takeProfit =
            withTakeProfit
                ? std::optional(feed.quantize(
                      symbol, *reference + g * static_cast<double>(takeProfitTicks) * tick))
                : std::nullopt,
        .stopLoss = withStopLoss
                        ? std::optional(feed.quantize(
                              symbol, *reference - g * static_cast<double>(stopLossTicks) * tick))
                        : std::nullopt,
    };
    co_await feed.exchange().place(std::move(request), std::move(options));
}

double SymbolDesk::tickOrDefault() const {
    return contract_ && contract_->tickSize > 0.0 ? contract_->tickSize : kDefaultTick;
}

double SymbolDesk::marketableLimit(broker::OrderSide side) const {
    const auto& floor = i18n::t().floor;
    if (side == broker::OrderSide::buy) {
        if (ask_) {
            return *ask_;
        }
        throw broker::BrokerException(contract_ ? floor.noAskFor({.symbol = contract_->symbol})
                                                : floor.noAskYet());
    }
    if (bid_) {
        return *bid_;
    }
    throw broker::BrokerException(contract_ ? floor.noBidFor({.symbol = contract_->symbol})
                                            : floor.noBidYet());
}

// --- Auto-trail -------------------------------------------------------------------------------

broker::TrailPlan SymbolDesk::armable(broker::TrailPlan plan) const {
    if (plan.distance == broker::TrailDistance::atr ||
        plan.update == broker::TrailUpdate::barClose) {
        plan.interval = timeframe_.code();  // the server computes on the chart's interval
    }
    return plan;
}

QCoro::Task<void> SymbolDesk::setTrail(QString symbol, std::optional<broker::TrailPlan> plan) {
    std::optional<broker::TrailPlan> armed;
    if (plan) {
        armed = armable(*plan);
    }
    co_await services_.feed.setTrail(std::move(symbol), std::move(armed));
}

// --- Defaults that follow the price -----------------------------------------------------------

std::int64_t SymbolDesk::quickTpTicks() const {
    if (const auto saved = services_.feed.quickTpTicks()) {
        return *saved;
    }
    return kTakeProfitTicks * market::ContractSpecs::tickScaleFor(last_, tickOrDefault());
}

std::int64_t SymbolDesk::quickSlTicks() const {
    if (const auto saved = services_.feed.quickSlTicks()) {
        return *saved;
    }
    return kStopLossTicks * market::ContractSpecs::tickScaleFor(last_, tickOrDefault());
}

broker::TrailPlan SymbolDesk::trailPlan() const {
    if (auto saved = services_.feed.trailPlan()) {
        return *saved;
    }
    return broker::TrailPlan::defaultFor(last_, tickOrDefault());
}

std::optional<double> SymbolDesk::chartAtr(int length) const {
    const auto& source = chart_.sourceSeries();
    if (!source || source->length() < 2) {
        return std::nullopt;
    }
    const int completed = source->length() - 1;  // the newest bar is still forming
    const int from = std::max(0, completed - kAtrBars);
    std::vector<market::Bar> bars;
    bars.reserve(static_cast<std::size_t>(completed - from));
    for (int i = from; i < completed; ++i) {
        bars.push_back(market::Bar{.timeMs = source->timeMs(i),
                                   .open = source->open(i),
                                   .high = source->high(i),
                                   .low = source->low(i),
                                   .close = source->close(i),
                                   .volume = 0.0});
    }
    return broker::wilderAtr(bars, length);
}

// --- Marks and profit -------------------------------------------------------------------------

std::optional<double> SymbolDesk::markForSymbol(const QString& symbol) const {
    if (const auto quote = services_.feed.markForSymbol(symbol)) {
        return quote;
    }
    if (contract_ && contract_->symbol == symbol && last_ > 0.0) {
        return last_;
    }
    return std::nullopt;
}

std::optional<double> SymbolDesk::unrealizedPnl(const broker::Position& position) const {
    return services_.feed.unrealizedPnl(position);
}

std::optional<double> SymbolDesk::unrealizedPnlPercent(const broker::Position& position) const {
    return services_.feed.unrealizedPnlPercent(position);
}

}  // namespace pm::app::terminal
