// Stopping and rebalancing the bot by hand through their dialogs, against the local floor: a
// momentum bot over four contracts of known hourly closes that buys LNX and VSC at 10:00.

#include "app/strategy/ui/bot_actions.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <memory>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/bot_events.h"
#include "app/strategy/strategy_controller.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/detach.h"
#include "floor_server/strategy_bot_fixture.h"
#include "support/widget_probes.h"

namespace pm::app::strategy::bot_actions_floor_test {

using namespace std::chrono_literals;
using pm::test::kTenMs;
using pm::test::processEventsUntil;
using pm::test::runTask;

const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {100, 103}},
    {"RST", {100, 101}},
    {"VSC", {100, 103}},
    {"RCT", {100, 98}},
};

const QString kMomentum = QStringLiteral(
    "strategy \"Momentum\"\nuniverse LNX, RST, VSC, RCT\ncap 10000\nscore close - close[1]\n"
    "pick top 2\nrebalance hourly\n");

class BotActionsOnTheFloor : public pm::test::BotFloorTest {
  protected:
    BotActionsOnTheFloor() : BotFloorTest(kCloses) {}

    void SetUp() override {
        signIn();
        window->resize(800, 600);
        context = &terminal::WindowContext::install(window.get(),
                                                    {.timers = &clock, .styleWindow = false});
        window->show();
    }
    void TearDown() override {
        window.reset();
        controller.reset();
        pm::test::drainEvents();
    }

    // The floor and the controller's clock move together, so that today is the floor's today.
    void moveTo(std::int64_t ms) {
        advanceTo(ms);
        clock.advance(std::chrono::milliseconds(ms - clock.nowMilliseconds()));
    }

    // The bot running since 09:59:30, holding what it bought at 10:00.
    void runningBot() {
        runTask(controller->refresh());
        controller->edit(kMomentum);
        runTask(controller->save(QStringLiteral("first")));
        runTask(controller->start());
        moveTo(kTenMs + 1000);
        runTask(controller->refresh());
        ASSERT_TRUE(controller->running());
        ASSERT_TRUE(position("LNX"));
        ASSERT_EQ(position("LNX")->tag, QStringLiteral("strategy:v1"));
    }

    QString snackBarText() const {
        const terminal::SnackBar* bar = terminal::currentSnackBar(context->overlays());
        return bar ? bar->text() : QString();
    }

    // Starts `ask` on the window, presses what `press` picks in the dialog it opens, and waits
    // until it ends.
    template <typename Dialog>
    void answer(const std::function<QCoro::Task<void>(QWidget*)>& ask,
                const std::function<QAbstractButton*(Dialog&)>& press) {
        terminal::clearSnackBars(context->overlays());
        bool done = false;
        QWidget* on = window.get();
        const auto run = [&]() -> QCoro::Task<void> {
            co_await ask(on);
            done = true;
        };
        core::detach(run(), QStringLiteral("bot dialog"));
        pm::test::settle();
        Dialog* dialog = window->findChild<Dialog*>();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(press(*dialog), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return done; }, 10s));
        pm::test::settle();
        EXPECT_EQ(window->findChild<Dialog*>(), nullptr) << "the dialog went";
    }

    void stopWith(const std::function<QAbstractButton*(StopBotDialog&)>& press) {
        StrategyController& bot = *controller;
        answer<StopBotDialog>([&bot](QWidget* on) { return confirmStop(on, bot); }, press);
    }
    QString rebalanceWith(const std::function<QAbstractButton*(RebalanceNowDialog&)>& press) {
        StrategyController& bot = *controller;
        answer<RebalanceNowDialog>([&bot](QWidget* on) { return confirmRebalanceNow(on, bot); },
                                   press);
        return snackBarText();
    }

    core::FakeClock clock{server.clock().nowMilliseconds()};
    std::unique_ptr<StrategyController> controller =
        std::make_unique<StrategyController>(StrategyController::Dependencies{
            .strategy = client.strategy, .signIns = manager.authInfo(), .clock = clock});
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    terminal::WindowContext* context = nullptr;
};

TEST_F(BotActionsOnTheFloor, ClosingItsPositionsSellsWhatTheBotHeld) {
    runningBot();
    stopWith([](StopBotDialog& d) { return d.closeChoice(); });
    EXPECT_EQ(bot().state, QStringLiteral("stopped"));
    EXPECT_EQ(controller->status()->state, QStringLiteral("stopped"));
    EXPECT_FALSE(position("LNX"));
    EXPECT_FALSE(position("VSC"));
}

TEST_F(BotActionsOnTheFloor, HandingThemOverKeepsThePositionsUntagged) {
    runningBot();
    stopWith([](StopBotDialog& d) { return d.handOverChoice(); });
    EXPECT_EQ(bot().state, QStringLiteral("stopped"));
    for (const QString symbol : {"LNX", "VSC"}) {
        const auto held = position(symbol);
        ASSERT_TRUE(held) << symbol.toStdString();
        EXPECT_EQ(held->netQty, 48.0);
        EXPECT_FALSE(held->tag) << "the trader's now";
    }
}

TEST_F(BotActionsOnTheFloor, CancelLeavesTheBotRunning) {
    runningBot();
    stopWith([](StopBotDialog& d) { return d.cancelButton(); });
    EXPECT_EQ(bot().state, QStringLiteral("running"));
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(position("LNX")->tag, QStringLiteral("strategy:v1"));
    EXPECT_EQ(snackBarText(), "");
}

TEST_F(BotActionsOnTheFloor, RebalancingNowSaysWhatItDidAndTheFourthInAnHourWhenToRetry) {
    runningBot();
    const std::optional<api::StrategyEventWire> scheduled = controller->lastRebalance();
    ASSERT_TRUE(scheduled) << "the 10:00 rebalance";

    // Cancel asks nothing of the floor.
    EXPECT_EQ(rebalanceWith([](RebalanceNowDialog& d) { return d.cancelButton(); }), "");
    EXPECT_TRUE(bot().manualRebalances.empty());

    const std::int64_t first = server.clock().nowMilliseconds();
    QString said;
    {
        StrategyController& bot = *controller;
        answer<RebalanceNowDialog>(
            [&bot](QWidget* on) { return confirmRebalanceNow(on, bot); },
            [](RebalanceNowDialog& d) {
                const QLabel* body = d.findChild<QLabel*>(QStringLiteral("bot-rebalance-body"));
                EXPECT_EQ(body->text(), "Rebalances now with v1; the schedule stays the same.");
                return d.confirmButton();
            });
        said = snackBarText();
    }
    const std::optional<api::StrategyEventWire> manual = controller->lastRebalance();
    ASSERT_TRUE(manual);
    EXPECT_GT(manual->atMs, scheduled->atMs);
    EXPECT_EQ(said, eventSentence(i18n::t(), *manual)) << "the new rebalance's own sentence";
    EXPECT_TRUE(said.startsWith(u"Rebalanced by hand: ranked 4 contracts, picked LNX and VSC"))
        << said.toStdString();

    moveTo(first + 5 * 60'000);
    runTask(controller->rebalanceNow());
    runTask(controller->rebalanceNow());
    moveTo(first + 10 * 60'000);
    const QString refused = rebalanceWith([](RebalanceNowDialog& d) { return d.confirmButton(); });
    // The floor lets the fourth through once the first leaves the hour.
    const QString retry =
        i18n::Fmt::current().time(QDateTime::fromMSecsSinceEpoch(first + 3'600'000).toLocalTime());
    EXPECT_EQ(refused,
              "You rebalanced by hand 3 times in the last hour. Try again at " + retry + ".");
    EXPECT_EQ(bot().manualRebalances.size(), 3u);
}

}  // namespace pm::app::strategy::bot_actions_floor_test
