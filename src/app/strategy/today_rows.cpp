#include "app/strategy/today_rows.h"

#include <QStringList>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"

namespace pm::app::strategy {

namespace {

QString signedMoney(const i18n::Fmt& fmt, double amount) {
    return fmt.zld(amount, {.decimals = 2, .signed_ = true});
}

ReplayPartRow replayPart(const i18n::Fmt& fmt, QString label, double amount, QString tip) {
    return {.label = std::move(label),
            .amount = signedMoney(fmt, amount),
            .tone = signTone(amount),
            .tip = std::move(tip)};
}

}  // namespace

QString replayLine(const i18n::Translations& texts,
                   const std::optional<api::StrategyRefusal>& refusal) {
    const auto& replay = texts.strategy.today.replay;
    if (refusal == api::StrategyRefusal::busy)
        return replay.busy();
    if (refusal == api::StrategyRefusal::tooLong)
        return replay.tooLong();
    return replay.none();
}

ReplayRows replayRows(const i18n::Translations& texts, const i18n::Fmt& fmt,
                      const api::StrategyReplayWire& replay) {
    const auto& words = texts.strategy.today.replay;
    ReplayRows rows;
    rows.table = {
        {.label = words.pnl(),
         .live = signedMoney(fmt, replay.livePnl),
         .replay = signedMoney(fmt, replay.replayPnl),
         .liveTone = signTone(replay.livePnl),
         .replayTone = signTone(replay.replayPnl)},
        {.label = words.fees(),
         .live = fmt.zld(replay.liveFees),
         .replay = fmt.zld(replay.replayFees)},
        {.label = words.trades(),
         .live = fmt.number(static_cast<double>(replay.liveTrades), 0),
         .replay = fmt.number(static_cast<double>(replay.replayTrades), 0)},
    };
    rows.gap = signedMoney(fmt, replay.gap);
    rows.gapTone = signTone(replay.gap);
    rows.parts = {
        replayPart(fmt, words.slippage(), replay.slippage, words.slippageTip()),
        replayPart(fmt, words.partialFills(), replay.partialFills, words.partialFillsTip()),
        replayPart(fmt, words.skipped(), replay.skipped,
                   words.skippedTip({.symbols = QStringList(replay.skippedSymbols.begin(),
                                                            replay.skippedSymbols.end())
                                                    .join(QStringLiteral(", "))})),
        replayPart(
            fmt, words.refusals(), replay.refusals,
            words.refusalsTip({.count = fmt.number(static_cast<double>(replay.refusalCount), 0),
                               .n = replay.refusalCount})),
    };
    return rows;
}

TradeRowText tradeRowText(const i18n::Fmt& fmt, const api::TradeWire& trade, int priceDecimals) {
    return {.symbol = trade.symbol,
            .detail = fmt.number(trade.qty, 0) + QStringLiteral(" · ") +
                      fmt.number(trade.entryPrice, priceDecimals) + QStringLiteral(" → ") +
                      fmt.number(trade.exitPrice, priceDecimals),
            .pnl = trade.pnl - trade.fees};
}

std::vector<api::TradeWire> tradesNewestFirst(
    const std::optional<api::StrategyReportWire>& report) {
    if (!report)
        return {};
    return {report->trades.rbegin(), report->trades.rend()};
}

}  // namespace pm::app::strategy
