#include "app/terminal/ui/tables/trades_rows.h"

#include <QTimeZone>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/bot_marks.h"

namespace pm::app::terminal {

namespace {

QDate localDayOf(std::int64_t ms, const QDateTime& now) {
    return QDateTime::fromMSecsSinceEpoch(ms, now.timeZone()).date();
}

double netOf(const broker::TradeRecord& trade) {
    return trade.pnl - trade.fees;
}

}  // namespace

QColor resultColor(double value, const TerminalTheme& theme) {
    const chart::ChartTheme& chart = *theme.chart;
    const int sign = i18n::Fmt::shownSign(value, 2);
    if (sign > 0) {
        return argb(chart.up);
    }
    if (sign < 0) {
        return argb(chart.down);
    }
    return argb(chart.textSoft.value_or(chart.text));
}

QString tradeTimeText(std::int64_t closedAtMs, const QDateTime& now, const i18n::Fmt& fmt) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(closedAtMs, now.timeZone());
    if (at.date() == now.date()) {
        return fmt.time(at);
    }
    return fmt.dayMonth(at) + QLatin1Char(' ') + fmt.time(at);
}

QString tradeQtyText(double qty, const i18n::Fmt& fmt) {
    return fmt.number(qty, qty == std::trunc(qty) ? 0 : 4);
}

TradeRowView tradeRowOf(const broker::TradeRecord& trade, const TradesContext& context) {
    const auto& texts = i18n::t().trades;
    const chart::ChartTheme& chart = *context.theme.chart;
    const i18n::Fmt& fmt = context.fmt;
    const int decimals = context.decimalsOf(trade.symbol);
    const double net = netOf(trade);
    return TradeRowView{
        .time = tradeTimeText(trade.closedAtMs, context.now, fmt),
        .symbol = trade.symbol,
        .side = trade.long_ ? texts.long_() : texts.short_(),
        .sideColor = argb(trade.long_ ? chart.up : chart.down),
        .liquidated = trade.liquidation,
        .bot = strategy::isStrategyTag(trade.tag),
        .qty = tradeQtyText(trade.qty, fmt),
        .entry = fmt.number(trade.entryPrice, decimals),
        .exit = fmt.number(trade.exitPrice, decimals),
        .gross = fmt.zld(trade.pnl, {.signed_ = true}),
        .grossColor = resultColor(trade.pnl, context.theme),
        .fees = fmt.zld(trade.fees),
        .net = fmt.zld(net, {.signed_ = true}),
        .netColor = resultColor(net, context.theme),
        .grossBare = fmt.ltr(fmt.signed_(trade.pnl, 2)),
        .feesBare = fmt.ltr(fmt.number(trade.fees, 2)),
        .netBare = fmt.ltr(fmt.signed_(net, 2)),
        .textColor = argb(context.theme.textPrimary()),
        .softColor = argb(chart.textSoft.value_or(chart.text)),
    };
}

std::optional<SortKey> tradeSortKey(const broker::TradeRecord& trade, int column) {
    switch (static_cast<TradesColumn>(column)) {
        case TradesColumn::time:
            return SortKey(static_cast<double>(trade.closedAtMs));
        case TradesColumn::symbol:
            return SortKey(trade.symbol);
        case TradesColumn::side:
            return SortKey(trade.long_ ? 0.0 : 1.0);
        case TradesColumn::qty:
            return sortKeyOf(trade.qty);
        case TradesColumn::entry:
            return sortKeyOf(trade.entryPrice);
        case TradesColumn::exit:
            return sortKeyOf(trade.exitPrice);
        case TradesColumn::gross:
            return sortKeyOf(trade.pnl);
        case TradesColumn::fees:
            return sortKeyOf(trade.fees);
        case TradesColumn::net:
            return sortKeyOf(netOf(trade));
    }
    return std::nullopt;
}

std::vector<broker::TradeRecord> sortTrades(const std::vector<broker::TradeRecord>& trades,
                                            const std::optional<SortState>& sort) {
    return sortRows(trades, sort, tradeSortKey);
}

TradesTally tradesTally(const std::vector<broker::TradeRecord>& trades, const QDateTime& now) {
    TradesTally tally;
    const QDate today = now.date();
    for (const auto& trade : trades) {
        if (localDayOf(trade.closedAtMs, now) != today) {
            continue;
        }
        tally.gross += trade.pnl;
        tally.fees += trade.fees;
        ++tally.trades;
        const double net = netOf(trade);
        tally.wins += net > 0 ? 1 : 0;
        tally.losses += net < 0 ? 1 : 0;
    }
    tally.net = tally.gross - tally.fees;
    return tally;
}

QString tallyText(const TradesTally& tally, const i18n::Fmt& fmt) {
    const auto& texts = i18n::t().trades;
    const QString count = texts.count({.count = fmt.number(tally.trades, 0), .n = tally.trades});
    return texts.tally({
        .fees = fmt.zld(tally.fees),
        .gross = fmt.zld(tally.gross, {.signed_ = true}),
        .losses = fmt.number(tally.losses, 0),
        .net = fmt.zld(tally.net, {.signed_ = true}),
        .trades = count,
        .wins = fmt.number(tally.wins, 0),
    });
}

std::vector<std::pair<QString, bool>> tradesHeaders() {
    const auto& texts = i18n::t().trades;
    return {{texts.time(), false}, {texts.symbol(), false}, {texts.side(), false},
            {texts.qty(), true},   {texts.entry(), true},   {texts.exit(), true},
            {texts.gross(), true}, {texts.fees(), true},    {texts.net(), true}};
}

}  // namespace pm::app::terminal
