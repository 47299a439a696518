#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/strategy/backtest_text.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

// The Today and Trades tabs as texts: the replay card and the rows of closed trades.
namespace pm::app::strategy {

// Why a report has no replay: waiting for another backtest, out of time, or nothing to replay.
QString replayLine(const i18n::Translations& texts,
                   const std::optional<api::StrategyRefusal>& refusal);

struct ReplayTableRow {
    QString label;
    QString live;
    QString replay;
    // Coloured by sign (P&L) or in the number style's own colour (none).
    std::optional<FigureTone> liveTone;
    std::optional<FigureTone> replayTone;

    friend bool operator==(const ReplayTableRow&, const ReplayTableRow&) = default;
};

struct ReplayPartRow {
    QString label;
    QString amount;
    FigureTone tone = FigureTone::soft;
    QString tip;

    friend bool operator==(const ReplayPartRow&, const ReplayPartRow&) = default;
};

struct ReplayRows {
    std::vector<ReplayTableRow> table;  // P&L, fees, trades
    QString gap;
    FigureTone gapTone = FigureTone::soft;
    std::vector<ReplayPartRow> parts;  // slippage, partial fills, skipped, refusals
};

ReplayRows replayRows(const i18n::Translations& texts, const i18n::Fmt& fmt,
                      const api::StrategyReplayWire& replay);

struct TradeRowText {
    QString symbol;
    QString detail;  // "3 · 1.20 → 1.35" in the symbol's price decimals
    double pnl = 0;  // after fees
};

TradeRowText tradeRowText(const i18n::Fmt& fmt, const api::TradeWire& trade, int priceDecimals);

// The report's trades, newest (last received) first; none without a report.
std::vector<api::TradeWire> tradesNewestFirst(const std::optional<api::StrategyReportWire>& report);

}  // namespace pm::app::strategy
