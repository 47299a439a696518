#include "app/terminal/ui/tables/positions_rows.h"

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/refusal_texts.h"
#include "app/i18n/translations.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/trading/trail_texts.h"
#include "broker/trail_plan.h"

namespace pm::app::terminal {

namespace {

// The colour of the money figure as it shows, with 2 decimals.
QColor pnlColor(std::optional<double> value, const TerminalTheme& theme) {
    const chart::ChartTheme& chart = *theme.chart;
    const int sign = value ? i18n::Fmt::shownSign(*value, 2) : 0;
    if (sign > 0) {
        return argb(chart.up);
    }
    if (sign < 0) {
        return argb(chart.down);
    }
    return argb(chart.textSoft.value_or(chart.text));
}

BracketView bracketOf(std::optional<double> price, const broker::Position& position,
                      bool takeProfit, bool locked, int decimals, double tick) {
    if (!price) {
        return {};
    }
    const auto& texts = i18n::t();
    const auto& fmt = i18n::Fmt::current();
    const QString ticks =
        fmt.number(static_cast<double>(bracketTicks(*price, position.avgPrice, tick)), 0);
    BracketView view{.price = fmt.number(*price, decimals),
                     .ticks = texts.positions.ticksShort({.ticks = ticks})};
    if (locked) {
        view.tooltip = texts.strategyTrading.managedTip();
        return view;
    }
    view.tooltip = takeProfit ? texts.positions.removeTakeProfit({.ticks = ticks})
                              : texts.positions.removeStopLoss({.ticks = ticks});
    view.removable = true;
    return view;
}

TrailToggleView trailToggleOf(const SymbolDesk& desk, const broker::Position& position, double tick,
                              const TerminalTheme& theme) {
    const auto& texts = i18n::t().positions;
    const std::optional<broker::TrailStatus> status = desk.trailFor(position.symbol);
    if (!position.stopLoss && !status) {
        return {.enabled = false, .tooltip = texts.trailNeedsStop({.symbol = position.symbol})};
    }
    const broker::TrailPlan plan = status ? status->plan : desk.armable(desk.trailPlan());
    const QString summary = trading::trailPlanSummary(plan);
    TrailToggleView view{.enabled = true, .editable = true, .turnsOff = status.has_value()};
    if (!status) {
        view.tooltip = texts.trailOff({.note = trading::trailRunsOnServer(), .plan = summary});
        return view;
    }
    const QString atr =
        status->atr ? texts.atrNow({.atr = trading::trailNumber(*status->atr)}) : QString();
    const bool isLong = position.qty > 0;
    const broker::TrailOutlook outlook = broker::nextTrailMove(
        status->atr, status->best, isLong, plan, position.stopLoss, position.avgPrice, tick);
    const QString state = trading::trailStateText(isLong, outlook, status->phase, plan,
                                                  i18n::trailReasonText(*status),
                                                  trading::TrailUnits{.tickSize = tick});
    const chart::ChartTheme& chart = *theme.chart;
    switch (status->phase) {
        case broker::TrailPhase::armed:
        case broker::TrailPhase::trailing:
            view.iconColor =
                argb(status->phase == broker::TrailPhase::armed ? theme.chrome.accent : chart.up);
            view.tooltip = texts.trailOn({.note = trading::trailRunsOnServer(),
                                          .plan = trading::trailPlanDescription(plan),
                                          .state = state + atr,
                                          .summary = summary});
            break;
        case broker::TrailPhase::paused:
            view.iconColor = argb(chart.down);
            view.icon = TrailIcon::paused;
            view.tooltip = texts.trailPaused({.state = state});
            break;
    }
    return view;
}

}  // namespace

int positionDecimals(const SymbolDesk& desk, const QString& symbol) {
    const auto& quotes = desk.feed().quotes();
    if (const auto it = quotes.constFind(symbol); it != quotes.constEnd()) {
        return it->info.decimals;
    }
    return 2;
}

double positionTick(const SymbolDesk& desk, const QString& symbol) {
    const auto& quotes = desk.feed().quotes();
    if (const auto it = quotes.constFind(symbol);
        it != quotes.constEnd() && it->info.tickSize > 0) {
        return it->info.tickSize;
    }
    for (const auto& contract : desk.feed().contracts()) {
        if (contract.symbol == symbol && contract.tickSize > 0) {
            return contract.tickSize;
        }
    }
    if (desk.contract() && desk.contract()->tickSize > 0) {
        return desk.contract()->tickSize;
    }
    return 0.01;
}

std::int64_t bracketTicks(double price, double average, double tick) {
    // A distance a hair under a half from binary rounding (70.005 − 70) still counts as the half.
    const double ratio = (price - average) / tick;
    return static_cast<std::int64_t>(std::round(ratio + std::copysign(1e-9, ratio)));
}

std::optional<SortKey> positionSortKey(const SymbolDesk& desk, const broker::Position& position,
                                       int column) {
    switch (static_cast<PositionsColumn>(column)) {
        case PositionsColumn::symbol:
            return SortKey(position.symbol);
        case PositionsColumn::side:
            return SortKey(position.qty > 0 ? 0.0 : 1.0);
        case PositionsColumn::qty:
            return sortKeyOf(std::abs(position.qty));
        case PositionsColumn::avgPrice:
            return sortKeyOf(position.avgPrice);
        case PositionsColumn::takeProfit:
            return sortKeyOf(position.takeProfit);
        case PositionsColumn::stopLoss:
            return sortKeyOf(position.stopLoss);
        case PositionsColumn::last:
            return sortKeyOf(desk.markForSymbol(position.symbol));
        case PositionsColumn::pnl:
            return sortKeyOf(desk.unrealizedPnl(position));
        case PositionsColumn::pnlPercent:
            return sortKeyOf(desk.unrealizedPnlPercent(position));
        case PositionsColumn::actions:
            return std::nullopt;
    }
    return std::nullopt;
}

std::vector<broker::Position> positionRows(const SymbolDesk& desk,
                                           const std::optional<QString>& filter,
                                           const std::optional<SortState>& sort) {
    std::vector<broker::Position> rows;
    if (const auto& account = desk.feed().account.value()) {
        for (const auto& position : account->positions) {
            if (position.qty != 0.0 && (!filter || position.symbol == *filter)) {
                rows.push_back(position);
            }
        }
    }
    return sortRows(rows, sort, [&](const broker::Position& position, int column) {
        return positionSortKey(desk, position, column);
    });
}

PositionRowView positionRowOf(const SymbolDesk& desk, const broker::Position& position,
                              const TerminalTheme& theme) {
    const auto& texts = i18n::t();
    const auto& fmt = i18n::Fmt::current();
    const chart::ChartTheme& chart = *theme.chart;
    const QString& symbol = position.symbol;
    const int decimals = positionDecimals(desk, symbol);
    const double tick = positionTick(desk, symbol);
    const auto& marks = desk.feed().botMarks.value();
    const bool locked = marks.locks(symbol);
    const std::optional<double> mark = desk.markForSymbol(symbol);
    const std::optional<double> pnl = desk.unrealizedPnl(position);
    const std::optional<double> percent = desk.unrealizedPnlPercent(position);
    const QString none = QStringLiteral("—");
    PositionRowView view{
        .symbol = symbol,
        .side = position.qty > 0 ? texts.positions.long_() : texts.positions.short_(),
        .sideColor = argb(position.qty > 0 ? chart.up : chart.down),
        .bot = marks.holds(symbol),
        .qty = fmt.number(std::abs(position.qty), 0),
        .avgPrice = fmt.number(position.avgPrice, decimals),
        .takeProfit = bracketOf(position.takeProfit, position, true, locked, decimals, tick),
        .stopLoss = bracketOf(position.stopLoss, position, false, locked, decimals, tick),
        .last = mark ? fmt.number(*mark, decimals) : none,
        .pnl = pnl ? fmt.zld(*pnl, {.signed_ = true}) : none,
        .pnlBare = pnl ? fmt.ltr(fmt.signed_(*pnl, 2)) : none,
        .pnlPercent = percent ? fmt.percent(*percent, {.signed_ = true}) : none,
        .pnlColor = pnlColor(pnl, theme),
        .textColor = argb(theme.textPrimary()),
        .softColor = argb(chart.textSoft.value_or(chart.text)),
        .trail = trailToggleOf(desk, position, tick, theme),
        .closeTip = texts.positions.closeAtMarket({.symbol = symbol}),
        .reverseTip = texts.positions.reverse({.symbol = symbol}),
        .closingTip = texts.positions.closing({.symbol = symbol}),
        .managedTip = texts.strategyTrading.managedTip(),
    };
    if (desk.isClosingRow(position)) {
        view.actions = PositionActions::closing;
    } else if (locked) {
        view.actions = PositionActions::botLocked;
        view.trail = {.enabled = false, .tooltip = view.managedTip};
    }
    return view;
}

PositionRowView positionRowOf(const SymbolDesk& desk, const broker::Position& position,
                              const TerminalTheme& theme, PositionRowCache& cache) {
    const QString& symbol = position.symbol;
    const chart::ChartTheme& chart = *theme.chart;
    const auto& marks = desk.feed().botMarks.value();
    PositionRowInputs inputs{.position = position,
                             .decimals = positionDecimals(desk, symbol),
                             .tick = positionTick(desk, symbol),
                             .locked = marks.locks(symbol),
                             .holds = marks.holds(symbol),
                             .closing = desk.isClosingRow(position),
                             .mark = desk.markForSymbol(symbol),
                             .pnl = desk.unrealizedPnl(position),
                             .percent = desk.unrealizedPnlPercent(position),
                             .plan = desk.armable(desk.trailPlan()),
                             .up = argb(chart.up),
                             .down = argb(chart.down),
                             .soft = argb(chart.textSoft.value_or(chart.text)),
                             .text = argb(theme.textPrimary()),
                             .accent = argb(theme.chrome.accent),
                             .fmt = &i18n::Fmt::current(),
                             .texts = &i18n::t()};
    if (const std::optional<broker::TrailStatus> status = desk.trailFor(symbol)) {
        inputs.trailPlan = status->plan;
        inputs.trailPhase = status->phase;
        inputs.trailAtr = status->atr;
        inputs.trailBest = status->best;
        inputs.trailReason = i18n::trailReasonText(*status);
    }
    return cache.get(symbol, inputs, [&] { return positionRowOf(desk, position, theme); });
}

std::vector<std::pair<QString, bool>> positionsHeaders() {
    const auto& texts = i18n::t().positions;
    return {{texts.symbol(), false},
            {texts.side(), false},
            {texts.qty(), true},
            {texts.avgFillPrice(), true},
            {texts.takeProfit(), true},
            {texts.stopLoss(), true},
            {texts.lastPrice(), true},
            {texts.unrealizedPnl(), true},
            {texts.unrealizedPercent(), true},
            {texts.actions(), true}};
}

}  // namespace pm::app::terminal
