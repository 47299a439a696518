// The strategy controller against the local floor server: the trader's bot from the first save
// to a stop, backtests of the draft, and sign-out.

#include "app/strategy/strategy_controller.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "floor_server/floor_fixture.h"
#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"

namespace pm::app::strategy {
namespace strategy_controller_floor_test {

using namespace std::chrono_literals;
using test::processEventsUntil;
using test::runTask;

const QString kTyped = QStringLiteral(
    "strategy  \"Mine\"\nuniverse all\n\nscore close - close[1] on 1h\npick top 3\n"
    "rebalance hourly");

class ControllerOnTheFloor : public test::FloorTest {
  protected:
    void SetUp() override { signIn(); }
    void TearDown() override {
        controller.reset();
        test::drainEvents();
    }

    // A first saved version of kTyped.
    api::StrategyVersionWire saveFirst() {
        runTask(controller->refresh());
        controller->edit(kTyped);
        return runTask(controller->save(QStringLiteral("first")));
    }

    // The controller's clock reads the floor's time, so that "today" is the floor's today.
    core::FakeClock clock{server.clock().nowMilliseconds()};
    std::unique_ptr<StrategyController> controller =
        std::make_unique<StrategyController>(StrategyController::Dependencies{
            .strategy = client.strategy, .signIns = manager.authInfo(), .clock = clock});
};

TEST_F(ControllerOnTheFloor, AttachedViewsRefreshOnceAndPollUntilTheLastDetaches) {
    controller->attach();
    EXPECT_TRUE(controller->loading()) << "the first view starts a refresh";
    EXPECT_TRUE(controller->polling());
    ASSERT_TRUE(processEventsUntil([&] { return !controller->loading(); }));
    ASSERT_TRUE(controller->status().has_value());
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->hasBot());
    EXPECT_TRUE(controller->versions().empty());
    EXPECT_FALSE(controller->catalog().contracts().empty());
    EXPECT_TRUE(controller->catalog().isSymbol(QStringLiteral("CLD")));
    ASSERT_TRUE(controller->templates().has_value());
    EXPECT_FALSE(controller->templates()->empty()) << "templates while there is no bot";
    const ClientStrategyCatalog* catalog = &controller->catalog();

    controller->attach();
    EXPECT_FALSE(controller->loading()) << "only the first view refreshes";
    EXPECT_EQ(controller->attachCount(), 2);

    int notified = 0;
    const auto listening = controller->addListener([&] { ++notified; });
    clock.advance(StrategyController::kPollInterval);
    ASSERT_TRUE(processEventsUntil([&] { return notified > 0; })) << "a poll";

    controller->detach();
    EXPECT_TRUE(controller->polling());
    controller->detach();
    EXPECT_FALSE(controller->polling());
    controller->detach();
    EXPECT_EQ(controller->attachCount(), 0);
    EXPECT_FALSE(controller->polling());

    runTask(controller->refresh());
    EXPECT_EQ(&controller->catalog(), catalog) << "the contracts load once";
}

TEST_F(ControllerOnTheFloor, SavingSendsTheFormattedTextAndTheDraftBecomesIt) {
    const api::StrategyVersionWire made = saveFirst();
    const QString formatted =
        strategy_language::formatStrategy(strategy_language::parseStrategy(kTyped));
    ASSERT_NE(formatted, kTyped);
    EXPECT_EQ(made.text, formatted);
    EXPECT_EQ(made.note, "first");
    EXPECT_EQ(controller->text(), formatted);
    EXPECT_EQ(controller->adoptedText(), formatted);
    ASSERT_EQ(controller->versions().size(), 1u);
    EXPECT_EQ(controller->current()->version, made.version);
    EXPECT_FALSE(controller->dirty());
    EXPECT_FALSE(controller->composing());
    EXPECT_FALSE(controller->rules().empty());

    // The floor checks what it is sent: a text that does not parse arrives as typed.
    const QString broken = QStringLiteral("strategy \"x\"\nscore (close");
    controller->edit(broken);
    EXPECT_THROW(runTask(controller->save(QString())), api::StrategyRefusedException);
    const auto refusal = strategyRefusalOf(controller->error());
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->code, api::StrategyRefusal::doesNotCheck);
    ASSERT_TRUE(refusal->errors.has_value());
    ASSERT_FALSE(refusal->errors->empty());
    EXPECT_EQ(refusal->errors->front().line, 2);
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(controller->versions().size(), 1u);
    EXPECT_EQ(controller->text(), broken);
}

TEST_F(ControllerOnTheFloor, StartPauseStopAndRebalanceNow) {
    saveFirst();
    runTask(controller->start());
    EXPECT_TRUE(controller->running());
    EXPECT_TRUE(controller->status()->startedAtMs.has_value());
    EXPECT_FALSE(controller->error());
    runTask(controller->pause());
    EXPECT_TRUE(controller->paused());
    runTask(controller->start());
    EXPECT_TRUE(controller->running()) << "resumed";

    runTask(controller->rebalanceNow());
    ASSERT_TRUE(controller->today().has_value()) << "today's report after the rebalance";
    ASSERT_TRUE(controller->lastRebalance().has_value());
    EXPECT_EQ(controller->lastRebalance()->kind, "rebalance");

    for (const bool closePositions : {false, true}) {
        SCOPED_TRACE(closePositions);
        runTask(controller->stop(closePositions));
        EXPECT_EQ(controller->status()->state, "stopped");
        EXPECT_FALSE(controller->running());
        EXPECT_TRUE(controller->hasBot());
        if (!closePositions) {
            runTask(controller->start());
        }
    }

    EXPECT_THROW(runTask(controller->pause()), api::StrategyRefusedException);
    EXPECT_EQ(strategyRefusalOf(controller->error())->code, api::StrategyRefusal::notRunning);
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(controller->status()->state, "stopped") << "a refusal leaves the status";
}

TEST_F(ControllerOnTheFloor, ABacktestIsKeptOnlyForTheDraftItRanOn) {
    runTask(controller->refresh());
    controller->edit(kTyped);
    const api::BacktestReportWire first = runTask(controller->backtestDraft(), 60s);
    ASSERT_NE(controller->backtest(), nullptr);
    EXPECT_EQ(*controller->backtest(), first);
    EXPECT_EQ(controller->backtestText(), kTyped);
    EXPECT_FALSE(controller->backtesting());

    auto running = controller->runBacktest(kTyped);
    EXPECT_TRUE(controller->backtesting());
    controller->edit(kTyped + QStringLiteral("\nkeep 5"));
    EXPECT_EQ(controller->backtest(), nullptr) << "hidden once the draft differs";
    const api::BacktestReportWire second = runTask(std::move(running), 60s);
    EXPECT_GT(second.toMs, 0);
    EXPECT_FALSE(controller->backtesting());
    EXPECT_EQ(controller->backtestText(), kTyped) << "not stored for the changed draft";
    EXPECT_EQ(controller->backtest(), nullptr);
    EXPECT_FALSE(controller->backtestError());
}

TEST_F(ControllerOnTheFloor, SignOutForgetsTheTraderButKeepsTheCatalog) {
    controller->attach();
    ASSERT_TRUE(processEventsUntil([&] { return !controller->loading(); }));
    saveFirst();
    runTask(controller->start());
    runTask(controller->backtestDraft(), 60s);
    controller->tab.set(BotTab::trades);
    ASSERT_NE(controller->lastBacktest(), std::nullopt);

    runTask(manager.updateSignedInUser(std::nullopt));
    EXPECT_FALSE(controller->status().has_value());
    EXPECT_TRUE(controller->versions().empty());
    EXPECT_FALSE(controller->templates().has_value());
    EXPECT_FALSE(controller->today().has_value());
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->adoptedText().has_value());
    EXPECT_FALSE(controller->check().has_value());
    EXPECT_TRUE(controller->rules().empty());
    EXPECT_TRUE(controller->text().isEmpty());
    EXPECT_FALSE(controller->composing());
    EXPECT_FALSE(controller->lastBacktest().has_value());
    EXPECT_FALSE(controller->backtestText().has_value());
    EXPECT_FALSE(controller->backtestError());
    EXPECT_EQ(controller->tab.value(), BotTab::backtest);
    EXPECT_FALSE(controller->catalog().contracts().empty()) << "the catalog stays";
    EXPECT_EQ(controller->attachCount(), 1);
    EXPECT_TRUE(controller->polling());
    controller->detach();
}

}  // namespace strategy_controller_floor_test
}  // namespace pm::app::strategy
