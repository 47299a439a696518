// The Today and Trades tabs over the strategy controller on the local floor server, after a live
// rebalance; and the replay card and a trade row from reports the test makes.

#include "app/strategy/ui/today_tabs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/i18n/fmt.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_activity_views.h"
#include "app/strategy/ui/bot_event_list.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/strategy_explain.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "controller_views_fixture.h"
#include "core/clock.h"
#include "floor_server/strategy_bot_fixture.h"
#include "support/widget_probes.h"

namespace pm::app::strategy {
namespace today_tabs_test {

using namespace std::chrono_literals;

// Hourly closes of the 08:00 and 09:00 bars: the bot buys LNX and VSC at 10:00 and, with the
// prices below, sells LNX for RCT at 11:00.
const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {100, 103}}, {"RST", {100, 101}}, {"VSC", {100, 103}}, {"RCT", {100, 98}}};
// The score is the last close minus the one before. From kCloses that gives LNX +3, VSC +3, RST +1
// and RCT -2, so the top two at 10:00 are LNX and VSC.
const QString kBot = QStringLiteral(
    "strategy \"Momentum\"\nuniverse LNX, RST, VSC, RCT\ncap 10000\nscore close - close[1]\n"
    "pick top 2\nrebalance hourly\n");

// For views that are built from a report or a trade made in the test: a window with its context,
// without a controller or a floor.
class TodayViews : public ::testing::Test {
  protected:
    TodayViews() {
        window->resize(700, 600);
        // Installed before a test builds its view, so that the view finds a context in its window.
        terminal::WindowContext::install(window.get(), {.styleWindow = false});
    }
    // The initializer runs before the constructor's body, which already uses the window.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

// One card is given three reports in turn. It shows either the reason for a missing replay or the
// comparison, and setReport has to switch between them.
TEST_F(TodayViews, TheReplayCardSaysWhyOrComparesTheDays) {
    api::StrategyReportWire report;
    report.replayRefusal = api::StrategyRefusal::busy;
    auto* card = new ReplayView(report, window.get());
    ASSERT_NE(card->reason(), nullptr);
    EXPECT_EQ(card->reason()->text(),
              "The replay waits for another backtest of yours. It shows on the next refresh.");
    report.replayRefusal = api::StrategyRefusal::tooLong;
    card->setReport(report);
    EXPECT_EQ(card->reason()->text(), "The replay ran out of time.");

    api::StrategyReplayWire replay;
    replay.livePnl = 5;
    replay.replayPnl = 6;
    replay.liveTrades = 2;
    replay.replayTrades = 3;
    replay.gap = -1;
    replay.skippedSymbols = {QStringLiteral("<b>X</b>")};
    replay.refusalCount = 1;
    // The refusal from the step before is still set in the report, so this also checks that a
    // replay, once there, wins over it.
    report.replay = replay;
    card->setReport(report);
    EXPECT_EQ(card->reason(), nullptr);
    // Row 0 holds the headings. Column 1 is the live day and column 2 the replay, so row 3, column
    // 2 is the replay's 3 trades. The gap is live less replay: 5 - 6 = -1.
    EXPECT_EQ(card->cell(0, 1)->text(), "Live");
    EXPECT_EQ(card->cell(3, 2)->text(), "3");
    EXPECT_EQ(card->gap()->text(), i18n::Fmt::current().zld(-1, {.signed_ = true}));
    ASSERT_EQ(card->parts().size(), 4u);
    // Qt shows a tool tip that looks like markup as rich text, so a symbol with tags has to pass
    // through plainToolTip to be read as typed.
    EXPECT_EQ(card->parts()[2]->toolTip(),
              terminal::plainToolTip("Contracts left out because you trade them: <b>X</b>"));
    EXPECT_EQ(card->parts()[3]->toolTip(), terminal::plainToolTip("1 order refused for margin"));
}

TEST_F(TodayViews, ATradeRowShowsItsPnlAfterFeesAndOpensItsSymbol) {
    api::TradeWire trade;
    trade.id = 4;
    trade.symbol = QStringLiteral("ABC");
    trade.qty = 3;
    trade.entryPrice = 1;
    trade.exitPrice = 2;
    trade.pnl = 3;
    trade.fees = 0.5;
    int whys = 0;
    QString opened;
    // The row has two targets: the button calls the first action, the rest of the row calls the
    // second with the symbol.
    auto* row = new BotTradeRow(
        trade, [&] { ++whys; }, [&](const QString& symbol) { opened = symbol; }, window.get());
    row->resize(500, 30);
    window->show();
    pm::test::settle();
    // 3 less the fees of 0.5.
    EXPECT_DOUBLE_EQ(row->pnl()->value(), 2.5);
    EXPECT_TRUE(row->detail()->text().startsWith(u"3 · "));
    EXPECT_EQ(row->whyButton()->text(), "Why?");
    QTest::mouseClick(row->whyButton(), Qt::LeftButton);
    EXPECT_EQ(whys, 1);
    EXPECT_TRUE(opened.isEmpty()) << "the button is not the row";
    // The point lies over the detail text, away from the Why? button.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->detail()->geometry().center());
    EXPECT_EQ(opened, "ABC");
}

// Gives the floor the closes above, so the first rebalance has known scores. The base fixture
// brings the controller, its clock and the window.
class TodayOnTheFloor : public test::ControllerViewsTest<test::BotFloorTest> {
  protected:
    TodayOnTheFloor() : ControllerViewsTest(kCloses) {}

    // Moves the floor's clock and the controller's together.
    void advanceBoth(std::int64_t ms) {
        // The floor goes first, so its rebalance is due before the controller's timers run and ask
        // about it.
        advanceTo(ms);
        // ms is a point in time, not a distance: with the clock at 1000, a call with 1500 moves it
        // by 500. A point already reached leaves the controller's clock alone, since it must not
        // go back.
        if (ms > clock.nowMilliseconds())
            clock.advance(std::chrono::milliseconds(ms - clock.nowMilliseconds()));
        test::drainEvents();
    }
};

// Follows both tabs from no report through a rebalance that just buys to one that closes a trade,
// then to a stopped bot. The tabs are built before the bot exists, so all they show later comes
// from following the controller.
TEST_F(TodayOnTheFloor, TodayAndTradesAfterALiveRebalance) {
    auto* today = new TodayTab(*controller, {}, window.get());
    auto* trades = new TradesTab(*controller, {}, window.get());
    today->resize(900, 450);
    trades->move(0, 450);
    trades->resize(900, 350);
    window->show();
    pm::test::settle();
    // The window is on screen by now, so a hidden part was hidden by the tab itself.
    EXPECT_FALSE(today->figures()->isVisible()) << "no report yet";
    EXPECT_FALSE(today->picksSlot()->isVisible());
    EXPECT_FALSE(today->lastRebalanceSlot()->isVisible());
    EXPECT_TRUE(trades->none()->isVisible());
    EXPECT_EQ(trades->none()->text(), "The bot closed no trades today.");

    controller->edit(kBot);
    test::runTask(controller->save(QString()));
    test::runTask(controller->start());
    // One second past ten, so the 10:00 rebalance is behind both clocks before the report is
    // fetched.
    advanceBoth(test::kTenMs + 1000);
    test::runTask(controller->refresh());
    ASSERT_TRUE(controller->today().has_value());
    ASSERT_TRUE(controller->lastRebalance().has_value());
    EXPECT_TRUE(today->figures()->isVisible());
    EXPECT_TRUE(today->picksSlot()->isVisible());
    EXPECT_TRUE(today->lastRebalanceSlot()->isVisible());
    auto* picks = today->picksSlot()->findChild<BotPickList*>();
    ASSERT_NE(picks, nullptr);
    EXPECT_EQ(picks->rowCount(), 2u) << "LNX and VSC";
    auto* last = today->lastRebalanceSlot()->findChild<LastRebalanceCard*>();
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisible());
    EXPECT_TRUE(today->replay()->isVisible());
    EXPECT_FALSE(today->feed()->rows().empty()) << "the rebalance is today's event";
    EXPECT_TRUE(trades->none()->isVisible()) << "bought, nothing closed yet";

    // Half past ten, so the prices below fall into the 10:00 bar that the next rebalance scores.
    advanceBoth(test::kTenMs + 30 * 60'000);
    // Against the 09:00 closes the scores become LNX 101 - 103 = -2, VSC +3, RST +3 and RCT +1.
    // LNX drops out of the top two, and selling it makes the closed trade the checks below need.
    print("LNX", 101);
    print("VSC", 106);
    print("RST", 104);
    print("RCT", 99);
    advanceBoth(test::kTenMs + test::kHourMs + 1000);
    test::runTask(controller->refresh());
    ASSERT_TRUE(controller->today().has_value());
    // Refers into the controller's report, so it is good just until the next refresh replaces that
    // report.
    const std::vector<api::TradeWire>& made = controller->today()->trades;
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(today->wins()->text(),
              QString::number(controller->today()->wins) + " / " + QString::number(made.size()));
    ASSERT_EQ(trades->rows().size(), made.size());
    // The report lists trades oldest first and the tab turns them round, so the tab's first row
    // matches the report's last trade.
    EXPECT_EQ(trades->rows().front()->trade(), made.back()) << "newest first";
    EXPECT_DOUBLE_EQ(trades->rows().front()->pnl()->value(), made.back().pnl - made.back().fees);
    EXPECT_FALSE(trades->none()->isVisible());

    BotTradeRow* row = trades->rows().front();
    QTest::mouseClick(row->whyButton(), Qt::LeftButton);
    StrategyExplainView* why = nullptr;
    // The view opens first and gets its answer later, so the wait is for the answered state;
    // before that the table may be missing.
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            why = window->findChild<StrategyExplainView*>();
            return why && why->state() == StrategyExplainView::State::answered;
        },
        20s));
    EXPECT_EQ(why->title()->text(), "Why your bot traded " + row->trade().symbol);
    ASSERT_NE(why->table(), nullptr) << "the floor keeps today's rebalance";
    EXPECT_NE(why->row(row->trade().symbol), nullptr) << "the traded contract was weighed";
    EXPECT_NE(why->row(QStringLiteral("RST")), nullptr) << "every contract weighed";
    // The explanation is closed before the bot is stopped, leaving the Today tab uncovered for the
    // last check.
    context->overlays().closeSheet();

    test::runTask(controller->stop(false));
    // Today's report may still hold picks; a stopped bot hides them all the same.
    EXPECT_FALSE(today->picksSlot()->isVisible()) << "stopped";
}

// Closes at 09:00 are LNX 103, VSC 103, RST 101 and RCT 98. The rule skips below 101, so RST stays
// in exactly at the limit and RCT alone is skipped.
TEST_F(TodayOnTheFloor, EverySkippedContractReadsWithItsReason) {
    // RCT closed at 98 at 09:00: the skip if leaves it out of the 10:00 rebalance.
    controller->edit(
        QStringLiteral("strategy \"Momentum\"\nuniverse LNX, RST, VSC, RCT\n"
                       "cap 10000\nskip if close < 101\nscore close - close[1]\n"
                       "pick top 2\nrebalance hourly\n"));
    test::runTask(controller->save(QString()));
    test::runTask(controller->start());
    auto* today = new TodayTab(*controller, {}, window.get());
    today->resize(900, 600);
    window->show();
    advanceBoth(test::kTenMs + 1000);
    test::runTask(controller->refresh());
    pm::test::settle();

    auto* last = today->lastRebalanceSlot()->findChild<LastRebalanceCard*>();
    ASSERT_NE(last, nullptr);
    QStringList lines;
    for (const QLabel* line : last->lines())
        lines << line->text();
    // The whole list is compared, so a line for any other contract would fail too.
    EXPECT_EQ(lines, QStringList{"RCT skipped: close is 98, below 101"});
    // The line gives the numbers in words; its tool tip keeps the condition as it is written in
    // the strategy.
    EXPECT_EQ(last->lines().front()->toolTip(), terminal::plainToolTip("close < 101"));

    auto* picks = today->picksSlot()->findChild<BotPickList*>();
    ASSERT_NE(picks, nullptr);
    QStringList sentences;
    for (std::size_t i = 0; i < picks->rowCount(); ++i)
        sentences << picks->rowSentence(i);
    EXPECT_TRUE(sentences.contains("skipped, close is 98, below 101"))
        << sentences.join(" | ").toStdString();
    // QStringList::contains compares whole entries, so the longer sentence with its reason doesn't
    // match here.
    EXPECT_FALSE(sentences.contains("skipped")) << "no skipped pick without its reason";
}

}  // namespace today_tabs_test
}  // namespace pm::app::strategy
