// The symbol desk's order and account actions and the price-driven defaults.

#include <algorithm>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/trading/place_request.h"

namespace pm::app::terminal {

namespace {

// Stands in when no contract is active or its tick size is not above zero, so tick arithmetic in
// this class has a positive step to work with.
constexpr double kDefaultTick = 0.01;
// Both counts are for a scale of 1 and are multiplied by tickScaleFor before use. At a tick of
// 0.01 and scale 1 the take-profit sits 0.40 away and the stop 0.20; at scale 5 the counts become
// 200 and 100.
constexpr std::int64_t kTakeProfitTicks = 40;
constexpr std::int64_t kStopLossTicks = 20;

}  // namespace

// Reads the contract, the quotes and the bot lock before its single co_await, so the order is
// judged on the values of one moment. A refusal is not handled here: it travels in the outcome to
// place(), together with the fingerprint.
QCoro::Task<void> SymbolDesk::submitTicket(broker::OrderSide side, std::int64_t stopLossTicks,
                                           std::int64_t takeProfitTicks, broker::OrderType type,
                                           double quantity, Prices prices) {
    const std::optional<QString> symbol = activeSymbol.value();
    const trading::TicketOrder order{.side = side,
                                     .type = type,
                                     .quantity = quantity,
                                     .limitPrice = prices.limitPrice,
                                     .stopPrice = prices.stopPrice,
                                     .takeProfitTicks = takeProfitTicks,
                                     .stopLossTicks = stopLossTicks};
    // A fingerprint the caller brought takes precedence. Otherwise it is built from the ticket as
    // entered, before any price is quantized.
    QString fingerprint = prices.fingerprint ? std::move(*prices.fingerprint)
                                             : trading::placeFingerprint(symbol, order);
    AccountFeed& feed = services_.feed;
    // Null when there is no contract or the feed has no entry for it; the entry is then copied
    // into the OrderContract, so building the request no longer depends on the feed's pointer.
    const market::SymbolInfo* listed = contract_ ? feed.infoFor(contract_->symbol) : nullptr;
    const trading::OrderContract orderContract{
        .active = contract_,
        .listed = listed ? std::optional(*listed) : std::nullopt,
        .managedByBot = contract_ && feed.botMarks.value().locks(contract_->symbol)};
    trading::PlaceOutcome outcome =
        trading::placeRequestOf(orderContract, {.bid = bid_, .ask = ask_, .last = last_}, order);
    // Named, not a temporary inside the co_await (g++ 12 would destroy it twice).
    const ActOptions voiced{.sayRefusal = true, .symbol = symbol};
    co_await feed.orders().place(std::move(fingerprint), std::move(outcome), voiced);
}

double SymbolDesk::tickOrDefault() const {
    return contract_ && contract_->tickSize > 0.0 ? contract_->tickSize : kDefaultTick;
}

// The price at which a limit order would meet the other side: a buy takes the ask, a sell the bid.
// With 99.5 bid and 100 asked, a buy gets 100 and a sell 99.5. A missing quote throws rather than
// falling back to the last price, so callers must expect a BrokerException.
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
    // Only these two choices depend on bars and need an interval. Any other plan keeps the
    // interval it came with.
    if (plan.distance == broker::TrailDistance::atr ||
        plan.update == broker::TrailUpdate::barClose) {
        plan.interval = timeframe_.code();  // the server computes on the chart's interval
    }
    return plan;
}

// An empty plan is passed on as empty. A given plan gets its interval before the await, so a later
// change of the chart's interval does not alter the request under way.
QCoro::Task<void> SymbolDesk::setTrail(QString symbol, std::optional<broker::TrailPlan> plan) {
    std::optional<broker::TrailPlan> armed;
    if (plan) {
        armed = armable(*plan);
    }
    co_await services_.feed.orders().setTrail(std::move(symbol), std::move(armed));
}

// --- Defaults that follow the price -----------------------------------------------------------

std::int64_t SymbolDesk::quickTpTicks() const {
    // A saved count is returned as it stands; the price scale applies only to the default below.
    // The same holds for the stop-loss count.
    if (const auto saved = services_.feed.quickTicket().quickTpTicks()) {
        return *saved;
    }
    return kTakeProfitTicks * market::ContractSpecs::tickScaleFor(last_, tickOrDefault());
}

std::int64_t SymbolDesk::quickSlTicks() const {
    if (const auto saved = services_.feed.quickTicket().quickSlTicks()) {
        return *saved;
    }
    return kStopLossTicks * market::ContractSpecs::tickScaleFor(last_, tickOrDefault());
}

broker::TrailPlan SymbolDesk::trailPlan() const {
    if (auto saved = services_.feed.quickTicket().trailPlan()) {
        return *saved;
    }
    return broker::TrailPlan::defaultFor(last_, tickOrDefault());
}

std::optional<double> SymbolDesk::chartAtr(int length) const {
    const auto& source = chart_.sourceSeries();
    // With a single bar, that bar is the forming one and nothing completed is left to measure.
    if (!source || source->length() < 2) {
        return std::nullopt;
    }
    const int completed = source->length() - 1;  // the newest bar is still forming
    // Keeps the newest kAtrBars completed bars, or all of them when there are fewer. Were kAtrBars
    // 3, a series of 10 bars would give completed 9 and from 6, thus bars 6, 7 and 8.
    const int from = std::max(0, completed - kAtrBars);
    std::vector<market::Bar> bars;
    bars.reserve(static_cast<std::size_t>(completed - from));
    for (int i = from; i < completed; ++i) {
        // True range is built from highs, lows and closes, so the volume can stay at zero.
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
    // last_ belongs to the active contract, so it may answer for that symbol alone; without this
    // test another symbol would be valued at the wrong price. A last price of 0 counts as none.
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
