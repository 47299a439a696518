// What a trader reads of the floor's replies where sizing and the backtest's periods meet the
// bot views: the card of a backtest whose held-back days stay flat after a kill, and the last
// rebalance of a bot whose contracts are too dear for one contract.

#include <gtest/gtest.h>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/strategy/backtest_text.h"
#include "app/strategy/bot_activity.h"
#include "app/strategy/strategy_controller.h"
#include "core/clock.h"
#include "floor_server/strategy_bot_fixture.h"
#include "own_catalog.h"

namespace pm::app::strategy {
namespace sizing_and_periods_floor_test {

using test::kHourMs;
using test::kTenMs;
using test::runTask;

constexpr int kHours = 32 * 24;

// LNX at 1,000, then 900 from twenty days before the end, inside the earlier history.
std::map<QString, std::vector<double>> fallThenFlat() {
    std::vector<double> lnx(kHours, 1000);
    for (int h = kHours - 20 * 24; h < kHours; ++h)
        lnx[h] = 900;
    return {{"LNX", lnx},
            {"BTC", std::vector<double>(kHours, 42'500)},
            {"NDQ", std::vector<double>(kHours, 16'800)}};
}

class ControllerOverBars : public test::BotFloorTest {
  protected:
    ControllerOverBars() : BotFloorTest(fallThenFlat()) {}
    void SetUp() override {
        signIn();
        runTask(controller->refresh());
    }
    void TearDown() override {
        controller.reset();
        test::drainEvents();
    }

    const i18n::Translations texts;
    const i18n::Fmt& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
    core::FakeClock clock{server.clock().nowMilliseconds()};
    std::unique_ptr<StrategyController> controller =
        std::make_unique<StrategyController>(StrategyController::Dependencies{
            .strategy = client.strategy, .signIns = manager.authInfo(), .clock = clock});
};

// The kill switch sells at 900 within the earlier history: its drawdown is the card's, and the
// flat held-back days that follow have none of their own. The tips say which span each figure
// covers.
TEST_F(ControllerOverBars, TheCardShowsTheLargerPeriodsDrawdownAndSaysItsSpan) {
    controller->edit(
        QStringLiteral("strategy \"Kill\"\nuniverse LNX\ncap 10000\nscore close\n"
                       "pick top 1\nrebalance daily at 00:00 UTC\n"
                       "kill at drawdown 5%\n"));
    runTask(controller->backtestDraft(), std::chrono::seconds(60));
    ASSERT_NE(controller->backtest(), nullptr);
    const api::BacktestReportWire& report = *controller->backtest();
    ASSERT_TRUE(report.killedAtMs);
    EXPECT_EQ(report.heldBack.maxDrawdownPercent, 0.0);
    EXPECT_GT(report.earlier.maxDrawdownPercent, 5.0);
    const std::vector<FigureRow> rows = figureRows(texts, fmt, report);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].value, fmt.percent(-report.earlier.maxDrawdownPercent, {.decimals = 1}));
    EXPECT_EQ(rows[1].tip, texts.strategy.backtest.drawdownTip());
    EXPECT_EQ(rows[2].tip, texts.strategy.backtest.wholeTestTip());
    EXPECT_EQ(rows[3].tip, texts.strategy.backtest.wholeTestTip());
}

// Half of a cap of 15,000 buys no BTC at 42,500, and the whole of it, BTC's half passed on, still
// buys no NDQ at 16,800: the last rebalance says why each was skipped, and nothing is bought.
TEST_F(ControllerOverBars, PicksTooDearForOneContractReadAsSkippedWithTheReason) {
    controller->edit(
        QStringLiteral("strategy \"Dear\"\nuniverse BTC, NDQ\ncap 15000\n"
                       "score close\npick top 2\nrebalance hourly\n"));
    runTask(controller->save(std::nullopt));
    runTask(controller->start());
    advanceTo(kTenMs + 1000);
    clock.advance(std::chrono::milliseconds(server.clock().nowMilliseconds() -
                                            clock.nowMilliseconds()));
    runTask(controller->refresh());
    runTask(controller->refreshToday());
    const std::optional<api::StrategyEventWire> last = controller->lastRebalance();
    ASSERT_TRUE(last);
    test::OwnCatalog own;
    api::ContractWire btc, ndq;
    btc.symbol = QStringLiteral("BTC");
    btc.tickSize = 1;
    ndq.symbol = QStringLiteral("NDQ");
    ndq.tickSize = 0.25;
    own.install({btc, ndq});
    const LastRebalanceText text =
        lastRebalanceText(texts, fmt, own.catalog, *last, server.clock().nowMilliseconds());
    QStringList lines;
    for (const LastRebalanceText::Line& line : text.lines) {
        lines << line.text;
    }
    EXPECT_EQ(lines.join(u'\n').toStdString(),
              "BTC skipped: its share, 7,500 ZLD, buys less than one contract at 42,500\n"
              "NDQ skipped: its share, 15,000 ZLD, buys less than one contract at 16,800");
    EXPECT_TRUE(server.state().accounts.state(me()).positions.empty());
}

}  // namespace sizing_and_periods_floor_test
}  // namespace pm::app::strategy
