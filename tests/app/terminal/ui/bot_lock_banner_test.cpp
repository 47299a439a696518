// The bot lock banner offscreen over a symbol desk on the local floor server.

#include "app/terminal/ui/ticket/bot_lock_banner.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/terminal/desk_floor_fixture.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "support/widget_probes.h"

namespace pm::app::strategy {
namespace bot_lock_banner_test {

using test::processEventsUntil;
using test::runTask;

// Saved and started in the last test, so that the server has a running bot to pause.
const QString kStrategy =
    QStringLiteral("strategy \"s\"\nuniverse all\nscore close\npick top 3\nrebalance hourly\n");

// Shows the banner in a plain window and counts the feed's error messages, so a test can tell one
// toast from two.
class BotLockBannerView : public test::DeskOnTheFloor {
  protected:
    // The base class goes first because the feed and the desk come from it. The context's timers
    // run on the desk's clock.
    void SetUp() override {
        DeskOnTheFloor::SetUp();
        context = &terminal::WindowContext::install(&window, {.timers = &deskClock});
        // Stands in for the window's error handling: it counts the message, then shows it as a
        // toast that the test can look up.
        feed->orders().onError = [this](const QString& message) {
            ++toasts;
            terminal::showToast(&window, message, terminal::ToastKind::error);
        };
        new QVBoxLayout(&window);
        window.resize(320, 200);
    }
    // The handler captures this fixture, so it is cleared before the feed goes down. The banner
    // was built on the desk and must be deleted while that still exists.
    void TearDown() override {
        feed->orders().onError = nullptr;
        delete banner;
        DeskOnTheFloor::TearDown();
    }

    // Replaces any earlier banner, so pointers from a previous call are invalid afterwards. The
    // first call deletes null, which does nothing.
    BotLockBanner* show(bool touch) {
        delete banner;
        banner = new BotLockBanner(*desk, QStringLiteral("CLD"), touch, &window);
        window.layout()->addWidget(banner);
        window.show();
        test::drainEvents();
        return banner;
    }

    QWidget window;
    terminal::WindowContext* context = nullptr;
    BotLockBanner* banner = nullptr;
    int toasts = 0;
};

TEST_F(BotLockBannerView, ManagedOrPausedTextsAndTheButtonsHeight) {
    for (const bool touch : {true, false}) {
        SCOPED_TRACE(touch);
        // The previous pass ended paused, so the state is put back before the banner is built.
        feed->botPaused.set(false);
        BotLockBanner* view = show(touch);
        EXPECT_EQ(view->objectName(), "bot-lock-banner");
        EXPECT_EQ(view->title(), "Managed by your bot");
        EXPECT_EQ(
            view->detail(),
            "The position and orders in CLD are your bot's. Orders by hand are refused here.");
        QPushButton* button = view->findChild<QPushButton*>("bot-pause");
        ASSERT_EQ(button, view->pauseButton());
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->text(), "Pause bot");
        EXPECT_FALSE(button->icon().isNull()) << "the pause glyph";
        EXPECT_EQ(button->height(), touch ? 44 : 32);
        EXPECT_GT(button->width(), view->width() * 3 / 4) << "full width";

        // No events are processed after this, so the visible banner must follow the value at once.
        feed->botPaused.set(true);
        EXPECT_EQ(view->title(), "Bot paused");
        EXPECT_EQ(view->detail(),
                  "Paused, it keeps its positions and stops. Stop it on the Bot page to take "
                  "them over.");
        EXPECT_FALSE(button->isVisible()) << "no button while paused";
    }
    // The symbol changes while the paused text, which names no contract, is showing. The new name
    // must appear once the managed text returns.
    banner->setSymbol(QStringLiteral("GLD"));
    feed->botPaused.set(false);
    EXPECT_TRUE(banner->detail().contains(u"GLD"));
}

// The full-width button keeps its glyph beside its label in the middle, in either direction.
TEST_F(BotLockBannerView, ThePauseGlyphStandsBesideItsLabelInTheMiddle) {
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft);
        // The direction is set before the banner is built, so the button is laid out in it from
        // the start.
        terminal::WindowContext::followDirection(window, rightToLeft);
        QPushButton* button = show(false)->pauseButton();
        // Positions inside the button mean something only once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(pm::test::iconBesideLabelInTheMiddle(*button));
    }
    terminal::WindowContext::followDirection(window, false);
}

TEST_F(BotLockBannerView, ARefusedPauseShowsTheFeedsToastOnceAndTheButtonAgain) {
    BotLockBanner* view = show(false);
    QPushButton* button = view->pauseButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // The answer needs the event loop, so right after the click the banner must already be in its
    // waiting state.
    EXPECT_TRUE(view->pausing());
    EXPECT_EQ(button->text(), "Pausing…");
    EXPECT_FALSE(button->isEnabled());
    // The disabled button ignores this click; a second request would show up below as a second
    // toast.
    QTest::mouseClick(button, Qt::LeftButton);  // cannot be pressed again

    // No bot runs: the floor refuses the pause.
    ASSERT_TRUE(processEventsUntil([&] { return !view->pausing(); }));
    EXPECT_EQ(button->text(), "Pause bot");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(toasts, 1);
    auto* toast = context->overlays().currentToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_FALSE(toast->text().isEmpty());
    // A refused request must leave the paused state alone, so the banner returns to its managed
    // text.
    EXPECT_FALSE(feed->botPaused.value());
    EXPECT_EQ(view->title(), "Managed by your bot");
}

TEST_F(BotLockBannerView, APauseThatWorksShowsThePausedTextsWithoutAButton) {
    // The strategy must be stored before it can be started, and a bot must run before the pause
    // can succeed.
    runTask(client.strategy.save(api::StrategySaveRequest{.text = kStrategy}));
    runTask(client.strategy.start());
    BotLockBanner* view = show(true);
    QTest::mouseClick(view->pauseButton(), Qt::LeftButton);
    // Waits for the request to end; the paused value is then checked apart from it.
    ASSERT_TRUE(processEventsUntil([&] { return !view->pausing(); }));
    EXPECT_TRUE(feed->botPaused.value());
    EXPECT_EQ(view->title(), "Bot paused");
    EXPECT_FALSE(view->pauseButton()->isVisible());
    EXPECT_EQ(toasts, 0);
    // Asks the server as well, so the banner can't pass by changing its own texts alone.
    EXPECT_EQ(runTask(client.strategy.status()).state, "paused");
}

}  // namespace bot_lock_banner_test
}  // namespace pm::app::strategy
