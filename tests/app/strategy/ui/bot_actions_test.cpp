#include "app/strategy/ui/bot_actions.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <memory>

#include "api/generated/records.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/detach.h"
#include "core/errors.h"
#include "support/run_task.h"
#include "support/widget_probes.h"

namespace pm::app::strategy {
namespace {

class BotActions : public ::testing::Test {
  protected:
    BotActions() {
        window->resize(800, 600);
        context = &terminal::WindowContext::install(window.get(),
                                                    {.timers = &clock, .styleWindow = false});
        window->show();
    }

    QString snackBarText() {
        const terminal::SnackBar* bar = terminal::currentSnackBar(context->overlays());
        return bar ? bar->text() : QString();
    }

    StopBotDialog* openDialog() {
        pm::test::settle();
        return window->findChild<StopBotDialog*>();
    }

    core::FakeClock clock;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    terminal::WindowContext* context = nullptr;
};

TEST_F(BotActions, AFailureBecomesTheSnackBarAndNeverEscapes) {
    pm::test::runTask(runBotAction(window.get(), []() -> QCoro::Task<void> {
        throw core::TimeoutError("slow");
        co_return;
    }));
    EXPECT_EQ(snackBarText(), "That didn't go through. Try again.");

    pm::test::runTask(runBotAction(window.get(), []() -> QCoro::Task<void> {
        api::StrategyRefusedException refusal;
        refusal.code = api::StrategyRefusal::notRunning;
        throw refusal;
        co_return;
    }));
    EXPECT_EQ(snackBarText(), "The bot isn't running.");

    terminal::clearSnackBars(context->overlays());
    pm::test::runTask(runBotAction(window.get(), []() -> QCoro::Task<void> { co_return; }));
    EXPECT_EQ(snackBarText(), "");
}

TEST_F(BotActions, EachStopChoiceStopsWithItAndCancelCallsNothing) {
    struct Case {
        const char* name;
        std::function<QAbstractButton*(StopBotDialog&)> press;
        std::optional<bool> stoppedWith;
    };
    const std::vector<Case> cases = {
        {"close", [](StopBotDialog& d) { return d.closeChoice(); }, true},
        {"hand over", [](StopBotDialog& d) { return d.handOverChoice(); }, false},
        {"cancel", [](StopBotDialog& d) { return d.cancelButton(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<bool> stoppedWith;
        bool done = false;
        // The coroutine reads its captures after the first suspension: the lambda must outlive it.
        const auto ask = [&]() -> QCoro::Task<void> {
            co_await confirmStop(window.get(), [&](bool closePositions) -> QCoro::Task<void> {
                stoppedWith = closePositions;
                co_return;
            });
            done = true;
        };
        core::detach(ask(), QStringLiteral("stop"));
        StopBotDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr) << c.name;
        EXPECT_LE(dialog->maximumWidth(), StopBotDialog::kMaxWidth);
        QTest::mouseClick(c.press(*dialog), Qt::LeftButton);
        pm::test::settle();
        EXPECT_TRUE(done) << c.name;
        EXPECT_EQ(stoppedWith, c.stoppedWith) << c.name;
        EXPECT_EQ(window->findChild<StopBotDialog*>(), nullptr) << c.name;
    }
}

TEST_F(BotActions, ADialogClosedWithEscapeStopsNothing) {
    bool stopped = false;
    bool done = false;
    const auto ask = [&]() -> QCoro::Task<void> {
        co_await confirmStop(window.get(), [&](bool) -> QCoro::Task<void> {
            stopped = true;
            co_return;
        });
        done = true;
    };
    core::detach(ask(), QStringLiteral("stop"));
    StopBotDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    pm::test::settle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(stopped);
}

}  // namespace
}  // namespace pm::app::strategy
