#include "app/terminal/account_alerts.h"

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::terminal {

using shell::VoiceLine;

namespace {

const i18n::Fmt& fmt() {
    return i18n::Fmt::current();
}
const auto& texts() {
    return i18n::t().alerts;
}

QString symbolText(const QString& symbol) {
    return fmt().ltr(symbol);
}

QString quantity(double qty) {
    return fmt().number(std::abs(qty), 0);
}

QString position(double qty) {
    return qty > 0 ? texts().long_({.qty = quantity(qty)}) : texts().short_({.qty = quantity(qty)});
}

QString price(double value, int decimals) {
    return fmt().number(value, decimals);
}

QString pnlClause(std::optional<double> pnl) {
    if (!pnl) {
        return {};
    }
    return texts().pnlClause({.pnl = fmt().zld(*pnl, {.decimals = 2, .signed_ = true})});
}

QString typeWord(broker::OrderType type) {
    switch (type) {
        case broker::OrderType::stop:
            return texts().typeStop();
        case broker::OrderType::limit:
            return texts().typeLimit();
        case broker::OrderType::market:
            break;
    }
    return texts().typeMarket();
}

QString orderText(const QString& side, const broker::WorkingOrder& order) {
    return texts().order({.qty = quantity(order.qty),
                          .side = side,
                          .symbol = symbolText(order.symbol),
                          .type = typeWord(order.type)});
}

QString orderWithPrice(const broker::WorkingOrder& order, const QuoteLookup& quoteOf) {
    const QString side =
        order.side == broker::OrderSide::sell ? texts().sellInline() : texts().buyInline();
    return texts().orderAt({.order = orderText(side, order),
                            .price = price(order.price, quoteOf(order.symbol).decimals)});
}

double qtyIn(const broker::AccountState& state, const QString& symbol) {
    const auto found = state.positionFor(symbol);
    return found ? found->qty : 0.0;
}

std::vector<QString> changedSymbols(const broker::AccountState& previous,
                                    const broker::AccountState& next) {
    std::vector<QString> seen;
    QSet<QString> met;
    for (const auto* state : {&previous, &next}) {
        for (const auto& held : state->positions) {
            if (!met.contains(held.symbol)) {
                met.insert(held.symbol);
                seen.push_back(held.symbol);
            }
        }
    }
    std::erase_if(seen, [&](const QString& symbol) {
        return qtyIn(previous, symbol) == qtyIn(next, symbol);
    });
    return seen;
}

FloorAlert fillAlert(const std::optional<broker::Position>& previous, const broker::Position& next,
                     const QuoteInfo& quote, std::optional<double> pnl) {
    const double p = previous ? previous->qty : 0.0;
    const double n = next.qty;
    const bool buy = p < n;
    const QString symbol = symbolText(next.symbol);
    const QString head = buy ? texts().bought({.qty = quantity(n - p), .symbol = symbol})
                             : texts().sold({.qty = quantity(n - p), .symbol = symbol});
    QString text;
    if (p == 0) {
        text = texts().opened({.head = head, .price = price(next.avgPrice, quote.decimals)});
    } else if ((p > 0) == (n > 0) && std::abs(n) > std::abs(p)) {
        const double added = (std::abs(n) * next.avgPrice - std::abs(p) * previous->avgPrice) /
                             (std::abs(n) - std::abs(p));
        text = texts().added(
            {.head = head, .position = position(n), .price = price(added, quote.decimals)});
    } else if ((p > 0) != (n > 0)) {
        text = texts().turned({.head = head,
                               .pnl = pnlClause(pnl),
                               .position = position(n),
                               .price = price(next.avgPrice, quote.decimals)});
    } else {
        text = texts().reduced({.head = head, .pnl = pnlClause(pnl), .position = position(n)});
    }
    return {.line = buy ? VoiceLine::buyFilled : VoiceLine::sellFilled,
            .text = text,
            .kind = ToastKind::success};
}

FloorAlert closeAlert(const broker::Position& previous, const QuoteInfo& quote,
                      std::optional<double> pnl) {
    const QString base =
        texts().closed({.position = position(previous.qty), .symbol = symbolText(previous.symbol)});
    const bool isLong = previous.qty > 0;
    const auto& last = quote.last;
    VoiceLine line = VoiceLine::positionClosed;
    QString message;
    if (last && previous.stopLoss &&
        (isLong ? *last <= *previous.stopLoss + quote.tick
                : *last >= *previous.stopLoss - quote.tick)) {
        message =
            texts().stopLossHit({.price = price(*previous.stopLoss, quote.decimals), .what = base});
        line = VoiceLine::stopLossHit;
    } else if (last && previous.takeProfit &&
               (isLong ? *last >= *previous.takeProfit - quote.tick
                       : *last <= *previous.takeProfit + quote.tick)) {
        message = texts().takeProfitHit(
            {.price = price(*previous.takeProfit, quote.decimals), .what = base});
        line = VoiceLine::takeProfitHit;
    } else if (last) {
        message = texts().closedNear({.price = price(*last, quote.decimals), .what = base});
    } else {
        message = base;
    }
    return {.line = line,
            .text = texts().withPnl({.message = message, .pnl = pnlClause(pnl)}),
            .kind = pnl && *pnl >= 0 ? ToastKind::success : ToastKind::info};
}

FloorAlert liquidationAlert(const LiquidationInfo& record, const broker::AccountState& previous,
                            std::optional<double> pnl) {
    QString closed;
    for (const auto& symbol : record.symbols) {
        if (!closed.isEmpty()) {
            closed += texts().listSeparator();
        }
        const auto held = previous.positionFor(symbol);
        closed += held ? texts().symbolPosition(
                             {.position = position(held->qty), .symbol = symbolText(symbol)})
                       : symbolText(symbol);
    }
    return {.line = VoiceLine::liquidated,
            .text = texts().liquidated({.closed = closed,
                                        .equity = fmt().zld(record.equity),
                                        .margin = fmt().zld(record.margin),
                                        .pnl = pnlClause(pnl)}),
            .kind = ToastKind::error};
}

std::vector<const broker::WorkingOrder*> ordersMissingFrom(const broker::AccountState& from,
                                                           const broker::AccountState& other) {
    QSet<QString> ids;
    for (const auto& order : other.orders) {
        if (!order.bracket) {
            ids.insert(order.id);
        }
    }
    std::vector<const broker::WorkingOrder*> missing;
    for (const auto& order : from.orders) {
        if (!order.bracket && !ids.contains(order.id)) {
            missing.push_back(&order);
        }
    }
    return missing;
}

std::optional<FloorAlert> orderAlerts(const broker::AccountState& previous,
                                      const broker::AccountState& next,
                                      const std::vector<QString>& changed,
                                      const QuoteLookup& quoteOf, bool placed) {
    auto orders = placed ? ordersMissingFrom(next, previous) : ordersMissingFrom(previous, next);
    if (!placed) {
        std::erase_if(orders, [&](const broker::WorkingOrder* order) {
            return std::find(changed.begin(), changed.end(), order->symbol) != changed.end();
        });
    }
    if (orders.empty()) {
        return std::nullopt;
    }
    const auto count = static_cast<int>(orders.size());
    QString text;
    if (count == 1) {
        const QString order = orderWithPrice(*orders.front(), quoteOf);
        text = placed ? texts().orderWorking({.order = order})
                      : texts().orderCanceled({.order = order});
    } else {
        const QString number = fmt().number(count, 0);
        text = placed ? texts().ordersPlaced({.count = number, .n = count})
                      : texts().ordersCanceled({.count = number, .n = count});
    }
    return FloorAlert{.line = placed ? VoiceLine::orderPlaced : VoiceLine::orderCanceled,
                      .text = text,
                      .kind = ToastKind::info};
}

}  // namespace

bool FloorAlert::fill() const {
    switch (line) {
        case VoiceLine::buyFilled:
        case VoiceLine::sellFilled:
        case VoiceLine::positionClosed:
        case VoiceLine::stopLossHit:
        case VoiceLine::takeProfitHit:
        case VoiceLine::liquidated:
            return true;
        default:
            return false;
    }
}

QString FloorAlert::toString() const {
    return QStringLiteral("FloorAlert(") + shell::voiceLineName(line) + QStringLiteral(", ") +
           text.value_or(QStringLiteral("null")) + QStringLiteral(")");
}

std::vector<FloorAlert> accountAlerts(const AccountChange& change) {
    const auto& [previous, next, botSymbols, liquidation, quoteOf, roundTrip] = change;
    const std::vector<QString> changed = changedSymbols(previous, next);
    const double realized = next.dayRealized - previous.dayRealized;
    // The P&L belongs to the change only when a single symbol changed.
    std::optional<double> pnl;
    if (changed.size() == 1) {
        pnl = realized;
    }

    std::vector<FloorAlert> alerts;
    QSet<QString> liquidated;
    if (liquidation) {
        for (const auto& symbol : liquidation->symbols) {
            liquidated.insert(symbol);
        }
        const bool allLiquidated =
            std::all_of(changed.begin(), changed.end(),
                        [&](const QString& s) { return liquidated.contains(s); });
        alerts.push_back(liquidationAlert(*liquidation, previous,
                                          allLiquidated ? std::optional(realized) : std::nullopt));
    }
    for (const auto& symbol : changed) {
        if (liquidated.contains(symbol)) {
            continue;
        }
        const QuoteInfo quote = quoteOf(symbol);
        const auto held = next.positionFor(symbol);
        FloorAlert alert = held ? fillAlert(previous.positionFor(symbol), *held, quote, pnl)
                                : closeAlert(*previous.positionFor(symbol), quote, pnl);
        if (botSymbols.contains(symbol) && alert.text) {
            alert.text = texts().byBot({.message = *alert.text});
        }
        alerts.push_back(std::move(alert));
    }
    if (roundTrip && alerts.empty()) {
        alerts.push_back({.line = VoiceLine::positionClosed,
                          .text = texts().roundTripClosed({.pnl = pnlClause(realized)}),
                          .kind = realized >= 0 ? ToastKind::success : ToastKind::info});
    }
    for (const bool placed : {true, false}) {
        if (auto alert = orderAlerts(previous, next, changed, quoteOf, placed)) {
            alerts.push_back(std::move(*alert));
        }
    }
    return alerts;
}

FloorAlert orderMovedAlert(const broker::WorkingOrder& order, int decimals, double newPrice) {
    const QString side =
        order.side == broker::OrderSide::sell ? texts().orderSell() : texts().orderBuy();
    return {.line = VoiceLine::orderMoved,
            .text = texts().orderMoved(
                {.order = orderText(side, order), .price = price(newPrice, decimals)}),
            .kind = ToastKind::info};
}

FloorAlert bracketAlert(const QString& symbol, chart::BracketKind kind, int decimals,
                        std::optional<double> newPrice, std::optional<double> oldPrice) {
    const QString name = symbolText(symbol);
    const bool target = kind == chart::BracketKind::takeProfit;
    if (!newPrice) {
        return {.line = target ? VoiceLine::takeProfitRemoved : VoiceLine::stopLossRemoved,
                .text = target ? texts().takeProfitRemoved({.symbol = name})
                               : texts().stopLossRemoved({.symbol = name}),
                .kind = ToastKind::info};
    }
    const QString at = price(*newPrice, decimals);
    if (!oldPrice) {
        return {.line = target ? VoiceLine::takeProfitSet : VoiceLine::stopLossSet,
                .text = target ? texts().takeProfitSet({.price = at, .symbol = name})
                               : texts().stopLossSet({.price = at, .symbol = name}),
                .kind = ToastKind::info};
    }
    return {.line = target ? VoiceLine::takeProfitMoved : VoiceLine::stopLossMoved,
            .text = target ? texts().takeProfitMoved({.price = at, .symbol = name})
                           : texts().stopLossMoved({.price = at, .symbol = name}),
            .kind = ToastKind::info};
}

FloorAlert trailAlert(const QString& symbol, bool on) {
    const QString name = symbolText(symbol);
    if (on) {
        return {.line = VoiceLine::trailOn,
                .text = texts().trailOn({.note = i18n::t().trail.runsOnServer(), .symbol = name}),
                .kind = ToastKind::info};
    }
    return {.line = VoiceLine::trailOff,
            .text = texts().trailOff({.symbol = name}),
            .kind = ToastKind::info};
}

std::optional<FloorAlert> FeedAnnouncer::next(market::FeedStatus status) {
    switch (status) {
        case market::FeedStatus::live:
            wasLive_ = true;
            if (outageAnnounced_) {
                outageAnnounced_ = false;
                return FloorAlert{.line = VoiceLine::feedBack,
                                  .text = texts().feedBack(),
                                  .kind = ToastKind::success};
            }
            return std::nullopt;
        case market::FeedStatus::stale:
        case market::FeedStatus::disconnected:
            if (!wasLive_ || outageAnnounced_) {
                return std::nullopt;
            }
            outageAnnounced_ = true;
            if (status == market::FeedStatus::stale) {
                return FloorAlert{.line = VoiceLine::feedStale,
                                  .text = texts().feedStale(),
                                  .kind = ToastKind::error};
            }
            return FloorAlert{
                .line = VoiceLine::feedLost, .text = texts().feedLost(), .kind = ToastKind::error};
        case market::FeedStatus::connecting:
            break;
    }
    return std::nullopt;
}

}  // namespace pm::app::terminal
