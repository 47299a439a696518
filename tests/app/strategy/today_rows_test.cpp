#include "app/strategy/today_rows.h"

#include <gtest/gtest.h>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"

namespace pm::app::strategy {
namespace today_rows_test {

class TodayRows : public ::testing::Test {
  protected:
    const i18n::Translations texts;
    const i18n::Fmt& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
};

TEST_F(TodayRows, TheReplayLineSaysWhyThereIsNoReplay) {
    const QString none = "The bot didn't run today, so there is nothing to replay.";
    const std::vector<std::pair<std::optional<api::StrategyRefusal>, QString>> cases = {
        {api::StrategyRefusal::busy,
         "The replay waits for another backtest of yours. It shows on the next refresh."},
        {api::StrategyRefusal::tooLong, "The replay ran out of time."},
        {api::StrategyRefusal::unknown, none},
        {std::nullopt, none},
    };
    for (const auto& [refusal, text] : cases)
        EXPECT_EQ(replayLine(texts, refusal), text);
}

TEST_F(TodayRows, ReplayRowsSignsColoursAndTips) {
    api::StrategyReplayWire replay;
    replay.livePnl = 12.5;
    replay.replayPnl = -3;
    replay.liveFees = 1.25;
    replay.replayFees = 1;
    replay.liveTrades = 4;
    replay.replayTrades = 5;
    replay.gap = 0;
    replay.slippage = -1.5;
    replay.skipped = 2;
    replay.skippedSymbols = {QStringLiteral("AAA"), QStringLiteral("<i>B</i>")};
    replay.refusals = -0.5;
    replay.refusalCount = 1;

    ReplayRows rows = replayRows(texts, fmt, replay);
    ASSERT_EQ(rows.table.size(), 3u);
    EXPECT_EQ(rows.table[0].live, fmt.zld(12.5, {.signed_ = true}));
    EXPECT_EQ(rows.table[0].liveTone, FigureTone::up);
    EXPECT_EQ(rows.table[0].replayTone, FigureTone::down);
    EXPECT_EQ(rows.table[1].live, fmt.zld(1.25));
    EXPECT_FALSE(rows.table[1].liveTone.has_value()) << "fees in the number style's colour";
    EXPECT_EQ(rows.table[2].replay, "5");
    EXPECT_EQ(rows.gapTone, FigureTone::soft) << "a zero gap";
    ASSERT_EQ(rows.parts.size(), 4u);
    EXPECT_EQ(rows.parts[0].label, "Slippage");
    EXPECT_EQ(rows.parts[0].tone, FigureTone::down);
    EXPECT_EQ(rows.parts[1].tone, FigureTone::soft);
    EXPECT_EQ(rows.parts[2].tip, "Contracts left out because you trade them: AAA, <i>B</i>");
    EXPECT_EQ(rows.parts[3].tip, "1 order refused for margin");

    replay.gap = 0.01;
    replay.refusalCount = 3;
    rows = replayRows(texts, fmt, replay);
    EXPECT_EQ(rows.gapTone, FigureTone::up);
    EXPECT_EQ(rows.gap, fmt.zld(0.01, {.signed_ = true}));
    EXPECT_EQ(rows.parts[3].tip, "3 orders refused for margin");
    replay.refusalCount = 0;
    EXPECT_EQ(replayRows(texts, fmt, replay).parts[3].tip, "0 orders refused for margin");
}

TEST_F(TodayRows, TradesNewestFirstWithTheirPnlAfterFees) {
    EXPECT_TRUE(tradesNewestFirst(std::nullopt).empty());
    api::StrategyReportWire report;
    for (int id = 1; id <= 3; ++id) {
        api::TradeWire trade;
        trade.id = id;
        report.trades.push_back(trade);
    }
    const std::vector<api::TradeWire> trades = tradesNewestFirst(report);
    ASSERT_EQ(trades.size(), 3u);
    EXPECT_EQ(trades[0].id, 3);
    EXPECT_EQ(trades[2].id, 1);

    api::TradeWire trade;
    trade.symbol = QStringLiteral("ABC");
    trade.qty = 3;
    trade.entryPrice = 1.2;
    trade.exitPrice = 1.35;
    trade.pnl = 0.45;
    trade.fees = 0.05;
    const TradeRowText row = tradeRowText(fmt, trade, 4);
    EXPECT_EQ(row.symbol, "ABC");
    EXPECT_EQ(row.detail, "3 · 1.2000 → 1.3500");
    EXPECT_DOUBLE_EQ(row.pnl, 0.40);
}

}  // namespace today_rows_test
}  // namespace pm::app::strategy
